#include "ballot/save_votes.h"

#include <cstdio>
#include <cstring>

#include "ballot/file_replacement.h"
#include "ballot/name.h"
#include "console/conio.h"
#include "screen/color_prn.h"
#include "spool/spool.h"

namespace {

constexpr char MAGIC[4] = {'M', 'I', 'R', 'Q'};
constexpr int RECORD_COUNT = 10;

constexpr const char* OPEN_FAILED = "|15C|07ou|08ld not open ";
constexpr const char* WRITING = "|15W|06r|08iting to ";
constexpr const char* WRITE_FAILED = "|15C|07ou|08ld not write ";
constexpr const char* DONE = "|15D|07o|08ne";
constexpr const char* PRESS_A_KEY = "|15P|07r|08ess a |07k|15ey..";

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
  if (!replacement_write(file, MAGIC, sizeof MAGIC)) return false;
  for (int i = 0; i < RECORD_COUNT; ++i) {
    if (!replacement_write(file, records[i], sizeof(VoteStruct))) return false;
  }
  return true;
}

enum Outcome { NOT_OPENED, NOT_WRITTEN, SAVED };

// In the current directory, replacing an earlier ballot of that name.
Outcome save_here(const VoteStruct* const* records, const char* name) {
  FileReplacement file;
  if (!replacement_open(&file, name)) return NOT_OPENED;
  if (write_ballot(&file, records) && replacement_commit(&file)) return SAVED;
  replacement_discard(&file);
  return NOT_WRITTEN;
}

constexpr std::size_t FILE_SIZE = sizeof MAGIC + RECORD_COUNT * sizeof(VoteStruct);

// In the spool, whole and beside its receipt, under a name of its own.
Outcome save_in_spool(const VoteStruct* const* records, const char* name) {
  static unsigned char file[FILE_SIZE];
  std::memcpy(file, MAGIC, sizeof MAGIC);
  for (int i = 0; i < RECORD_COUNT; ++i)
    std::memcpy(file + sizeof MAGIC + i * sizeof(VoteStruct), records[i], sizeof(VoteStruct));
  switch (spool_save(file, sizeof file, name)) {
    case SPOOL_SAVED: return SAVED;
    case SPOOL_NOT_CREATED: return NOT_OPENED;
    case SPOOL_NOT_WRITTEN: break;
  }
  return NOT_WRITTEN;
}

}  // namespace

void SaveVotes(const VoteStruct* vga, const VoteStruct* rip, const VoteStruct* lit,
               const VoteStruct* asc, const VoteStruct* jerk, const VoteStruct* stud,
               const VoteStruct* ansi1, const VoteStruct* ansi2, const VoteStruct* alltime,
               const VoteStruct* bots) {
  const VoteStruct* const records[RECORD_COUNT] = {vga,  rip,   lit,   asc,     jerk,
                                                   stud, ansi1, ansi2, alltime, bots};
  // Name may fill its buffer; the copy is always terminated.
  char name[NAME_SIZE + 1] = {};
  std::memcpy(name, Name, NAME_SIZE);

  clrscr();
  cprintf("\r\n\r\n\r\n\r\n\r\n");

  const Outcome outcome = spool_active() ? save_in_spool(records, name) : save_here(records, name);
  if (outcome == NOT_OPENED) {
    print_about_file(OPEN_FAILED, name, FAILURE_SHADE);
    press_a_key();
    return;
  }
  print_about_file(WRITING, name, WRITING_SHADE);
  cprintf("\r\n");
  if (outcome == NOT_WRITTEN) {
    print_about_file(WRITE_FAILED, name, FAILURE_SHADE);
    press_a_key();
    return;
  }
  color_prn(DONE);
  press_a_key();
  clrscr();
}
