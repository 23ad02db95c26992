#include "ballot/save_votes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ballot/ballot_format.h"
#include "ballot/file_replacement.h"
#include "ballot/name.h"
#include "ballot/save_outcome.h"
#include "console/conio.h"
#include "screen/color_prn.h"
#include "spool/spool.h"

namespace {

constexpr const char* OPEN_FAILED = "|15C|07ou|08ld not open ";
constexpr const char* WRITING = "|15W|06r|08iting to ";
constexpr const char* WRITE_FAILED = "|15C|07ou|08ld not write ";
constexpr const char* DONE = "|15D|07o|08ne";
constexpr const char* PRESS_A_KEY = "|15P|07r|08ess a |07k|15ey..";
constexpr const char* RETRY_HINT = "|15R|07 t|08ries again, any other |07k|15ey goes on";

// The colour of a message's next-to-last letter of the name; the last one
// is always white, as the message ends.
constexpr const char* FAILURE_SHADE = "|07";
constexpr const char* WRITING_SHADE = "|06";

// Room for the longest lead, a name of NAME_SIZE - 1 bytes, two colour
// codes and the dots.
constexpr int MESSAGE_SIZE = 64;

// `lead` and then the name, its last two letters shaded from `shade` up to
// white like the ".DAT" the messages have always shown, then "...". A name
// never holds a bar, so it can't inject colour codes.
void print_about_file(const char* lead, const char* name, const char* shade) {
  char message[MESSAGE_SIZE];
  const int length = static_cast<int>(std::strlen(name));
  const int plain = length >= 2 ? length - 2 : 0;
  const char* next_to_last = length >= 2 ? name + length - 2 : "";
  const char* last = length >= 1 ? name + length - 1 : "";
  std::snprintf(message, sizeof message, "%s%.*s%s%.1s|15%s...", lead, plain, name,
                length >= 2 ? shade : "", next_to_last, last);
  color_prn(message);
}

void press_a_key() {
  cprintf("\r\n");
  color_prn(PRESS_A_KEY);
  getch();
}

bool write_ballot(FileReplacement* file, const VoteStruct* const* records) {
  if (!replacement_write(file, BALLOT_MAGIC, sizeof BALLOT_MAGIC)) return false;
  for (int i = 0; i < BALLOT_RECORD_COUNT; ++i) {
    if (!replacement_write(file, records[i], sizeof(VoteStruct))) return false;
  }
  return true;
}

void record_outcome(SaveResult result, int error) {
  save_outcome.result = result;
  std::snprintf(save_outcome.reason, sizeof save_outcome.reason, "%s",
                result == SaveResult::SAVED ? "" : std::strerror(error));
}

// In the current directory, replacing an earlier ballot of that name.
SaveResult save_here(const char* name, const VoteStruct* const* records, int* error) {
  FileReplacement file;
  if (!replacement_open(&file, name)) {
    *error = file.error;
    return SaveResult::NOT_OPENED;
  }
  if (write_ballot(&file, records) && replacement_commit(&file)) return SaveResult::SAVED;
  *error = file.error;
  replacement_discard(&file);
  return SaveResult::NOT_WRITTEN;
}

// In the spool, whole and beside its receipt, under a name of its own.
SaveResult save_in_spool(const char* name, const VoteStruct* const* records, int* error) {
  static unsigned char file[BALLOT_FILE_SIZE];
  std::memcpy(file, BALLOT_MAGIC, sizeof BALLOT_MAGIC);
  for (int i = 0; i < BALLOT_RECORD_COUNT; ++i)
    std::memcpy(file + sizeof BALLOT_MAGIC + i * sizeof(VoteStruct), records[i],
                sizeof(VoteStruct));
  const SaveResult result = spool_save(file, sizeof file, name);
  *error = errno;
  return result;
}

// One attempt, with its messages. A failure is left on the screen, for the
// voter's answer to it.
bool try_save(const char* name, const VoteStruct* const* records) {
  clrscr();
  cprintf("\r\n\r\n\r\n\r\n\r\n");

  int error = 0;
  const SaveResult result =
      spool_active() ? save_in_spool(name, records, &error) : save_here(name, records, &error);
  record_outcome(result, error);
  if (result == SaveResult::NOT_OPENED) {
    print_about_file(OPEN_FAILED, name, FAILURE_SHADE);
    return false;
  }
  print_about_file(WRITING, name, WRITING_SHADE);
  cprintf("\r\n");
  if (result == SaveResult::NOT_WRITTEN) {
    print_about_file(WRITE_FAILED, name, FAILURE_SHADE);
    return false;
  }
  color_prn(DONE);
  return true;
}

bool wants_another_try(int key) { return key == 'R' || key == 'r'; }

}  // namespace

void SaveVotes(const VoteStruct* vga, const VoteStruct* rip, const VoteStruct* lit,
               const VoteStruct* asc, const VoteStruct* jerk, const VoteStruct* stud,
               const VoteStruct* ansi1, const VoteStruct* ansi2, const VoteStruct* alltime,
               const VoteStruct* bots) {
  const VoteStruct* const records[BALLOT_RECORD_COUNT] = {vga,  rip,   lit,   asc,     jerk,
                                                          stud, ansi1, ansi2, alltime, bots};
  // Name may fill its buffer; the copy is always terminated.
  char name[NAME_SIZE + 1] = {};
  std::memcpy(name, Name, NAME_SIZE);

  // The answers are still here after a failure, so the voter may make room
  // (or ask the sysop to) and try again, as often as needed.
  while (!try_save(name, records)) {
    cprintf("\r\n");
    color_prn(RETRY_HINT);
    cprintf("\r\n");
    color_prn(PRESS_A_KEY);
    if (!wants_another_try(getch())) return;
  }
  press_a_key();
  clrscr();
}
