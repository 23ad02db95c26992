// Whole runs of build/ballot under faults from the voter's side and the
// terminal's: storms of bytes at every stage, a terminal made too small in
// the middle of a field, stop signals, the terminal going away. Whatever
// comes, the run must go on or end cleanly, leave a ballot file only when
// the ballot was complete (and then exactly right), and give the terminal
// back as it found it.
//
// Randomness comes from fixed seeds, printed with every failure; setting
// FAULTS_SEED shifts them all, to explore further storms and points.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ballot_e2e.h"

namespace {

unsigned seed_shift() {
  const char* s = std::getenv("FAULTS_SEED");
  return s == nullptr ? 0u : static_cast<unsigned>(std::strtoul(s, nullptr, 10));
}

long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// ---- The run as a list of steps, each ended by keys of its own ----

enum class Kind { PAGE, HANDLE, TOPICS, FIELD, SAVED };

struct Step {
  Kind kind;
  std::string page;  // the page shown; for a field, its form
  int section;       // 1-5, for a field
  int field;         // 0-4 the left column top down, 5-9 the right
};

std::vector<Step> make_steps() {
  std::vector<Step> s = {{Kind::PAGE, "OPEN", 0, 0},      {Kind::PAGE, "INTRO", 0, 0},
                         {Kind::HANDLE, "", 0, 0},        {Kind::TOPICS, "TOPICS1", 0, 0},
                         {Kind::TOPICS, "TOPICS2", 0, 0}, {Kind::PAGE, "DISCLAIMER", 0, 0}};
  for (int section = 1; section <= 5; ++section) {
    const std::string n = "_" + std::to_string(section);
    s.push_back({Kind::PAGE, n + "A", 0, 0});
    for (int f = 0; f < 10; ++f) s.push_back({Kind::FIELD, n + "B", section, f});
  }
  s.push_back({Kind::SAVED, "", 0, 0});
  for (const char* p : {"MEMLIST", "THANKS", "CLOSE"}) s.push_back({Kind::PAGE, p, 0, 0});
  return s;
}

const std::vector<Step> STEPS = make_steps();
const int END = static_cast<int>(STEPS.size());  // the upload notice: the run is over
constexpr int HANDLE_STEP = 2;
const int SAVED_STEP = END - 4;

int page_step(const char* name) {
  for (int i = 0; i < END; ++i)
    if (STEPS[i].page == name && STEPS[i].kind != Kind::FIELD) return i;
  std::abort();
}

int field_step(int section, int field) {
  return page_step(("_" + std::to_string(section) + "A").c_str()) + 1 + field;
}

std::string describe(int step) {
  if (step < 0) return "no known screen";
  if (step >= END) return "the upload notice";
  const Step& s = STEPS[step];
  switch (s.kind) {
    case Kind::HANDLE:
      return "the handle field";
    case Kind::SAVED:
      return "the save message";
    case Kind::FIELD:
      return "section " + std::to_string(s.section) + " field " + std::to_string(s.field);
    default:
      return "page " + s.page;
  }
}

// What the driver types into a field: known, so the file can be checked.
std::string answer(int section, int field) {
  return "Pick " + std::to_string(field + 1) + " of section " + std::to_string(section);
}

// Ctrl-X first: whatever a storm left in the field goes.
std::string keys_of(int step) {
  const Step& s = STEPS[step];
  switch (s.kind) {
    case Kind::HANDLE:
      return "\x18joe\r";
    case Kind::TOPICS:
      return "\r";
    case Kind::FIELD:
      return "\x18" + answer(s.section, s.field) + "\r";
    default:
      return " ";
  }
}

std::string keys_between(int from, int to) {
  std::string k;
  for (int i = from; i < to; ++i) k += keys_of(i);
  return k;
}

// ---- Telling from the terminal where the run stands ----

const Cells& cells_of(const std::string& page_name) {
  static std::map<std::string, Cells> cache;
  auto it = cache.find(page_name);
  if (it == cache.end()) it = cache.emplace(page_name, page_cells(page_name.c_str())).first;
  return it->second;
}

bool in_a_field(int row, int col) {
  return row >= 6 && row <= 10 && ((col >= 6 && col < 37) || (col >= 46 && col < 77));
}

// The form, whatever its fields hold.
bool shows_form(const VtScreen& s, const Cells& c) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) {
      if (in_a_field(row, col)) continue;
      const unsigned char ch = c[2 * (row * SCREEN_COLS + col)];
      const int attr = c[2 * (row * SCREEN_COLS + col) + 1];
      const VtCell v = vt_cell(&s, row, col);
      if (v.ch != (ch == 0 ? U' ' : cp437_to_unicode(ch)) ||
          !shows_pc_colour(v.bg, (attr >> 4) & 7, XTERM_16))
        return false;
    }
  return true;
}

// The step whose keys the program waits for, END once the notice shows,
// -1 for a screen that belongs to no step.
int recognize(const VtScreen& s) {
  if (vt_find_text(&s, "Now upload ")) return END;
  if (vt_find_text(&s, "Press a key..")) return SAVED_STEP;
  if (vt_find_text(&s, "Enter your handle:")) return HANDLE_STEP;
  for (int i = 0; i < END; ++i)
    if ((STEPS[i].kind == Kind::PAGE || STEPS[i].kind == Kind::TOPICS) &&
        shows(s, cells_of(STEPS[i].page)))
      return i;
  int row = -1, col = -1;
  vt_cursor(&s, &row, &col);
  if (!s.cursor_visible || row < 6 || row > 10) return -1;
  for (int section = 1; section <= 5; ++section)
    if (shows_form(s, cells_of("_" + std::to_string(section) + "B")))
      return field_step(section, (col < 40 ? 0 : 5) + row - 6);
  return -1;
}

::testing::AssertionResult reach(PtyRun* run, int step) {
  if (pty_wait_until(
          run, [&](const VtScreen& s) { return recognize(s) == step; }, E2E_WAIT_MS))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited for " << describe(step) << ", the terminal shows "
                                       << describe(recognize(run->screen)) << "\n"
                                       << pty_dump(run);
}

// Ended, but not yet reaped: the harness still learns how.
bool child_ended(const PtyRun* run) {
  if (run->reaped || run->pid <= 0) return true;
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(run->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == run->pid;
}

// Bytes typed that the program has not read yet, as its side of the pty
// holds them.
int input_queued(const PtyRun* run) {
  const char* slave = ptsname(run->master);
  const int fd = slave == nullptr ? -1 : open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int n = -1;
  if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
  close(fd);
  return n;
}

// Waits until the program has read everything sent and drawn what it did,
// or has ended. Keys that change nothing draw nothing, so quiet alone
// does not tell.
bool settle(PtyRun* run) {
  constexpr int QUIET_MS = 100;
  const long long deadline = now_ms() + E2E_WAIT_MS;
  int empty_in_a_row = 0;
  while (now_ms() < deadline) {
    if (!pty_wait_quiet(run, QUIET_MS, static_cast<int>(deadline - now_ms()))) return false;
    if (child_ended(run)) return true;
    empty_in_a_row = input_queued(run) == 0 ? empty_in_a_row + 1 : 0;
    if (empty_in_a_row == 2) return true;
  }
  return false;
}

// ---- The ballot file and the directory it lands in ----

std::vector<std::string> entries(const TempDir& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.path.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The run's own files, everything else listed: a ballot, and no leftover
// temporary file.
std::vector<std::string> ballots_in(const TempDir& dir) {
  std::vector<std::string> rest;
  for (const std::string& n : entries(dir))
    if (n != "upload.conf" && n != "modes.before") rest.push_back(n);
  return rest;
}

using Answers = std::vector<std::optional<std::string>>;  // 50, in file order; unset: unknown text

Answers driver_answers() {
  Answers a;
  for (int section = 1; section <= 5; ++section)
    for (int f = 0; f < 10; ++f) a.push_back(answer(section, f));
  return a;
}

// The layout always; the text of the fields whose answer is known.
::testing::AssertionResult ballot_is(const std::string& bytes, const Answers& answers) {
  constexpr std::size_t FIELD = 81;
  if (bytes.size() != 4 + answers.size() * FIELD)
    return ::testing::AssertionFailure() << "the ballot has " << bytes.size() << " bytes";
  if (bytes.compare(0, 4, "MIRQ") != 0) return ::testing::AssertionFailure() << "no magic";
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string f = bytes.substr(4 + i * FIELD, FIELD);
    const std::size_t nul = f.find('\0');
    const std::string text = f.substr(0, nul);
    const std::string where = "field " + std::to_string(i) + " (\"" + text + "\")";
    if (nul == std::string::npos || nul > 31)
      return ::testing::AssertionFailure() << where << " is too long";
    if (f.find_first_not_of('\0', nul) != std::string::npos)
      return ::testing::AssertionFailure() << where << " has bytes after its end";
    for (const char ch : text)
      if (static_cast<unsigned char>(ch) < 0x20)
        return ::testing::AssertionFailure() << where << " holds a control code";
    if (answers[i] && text != *answers[i])
      return ::testing::AssertionFailure() << where << " should hold \"" << *answers[i] << "\"";
  }
  return ::testing::AssertionSuccess();
}

// ---- Storms: what a terminal, a line noise or a careless paste sends ----
//
// Never an Esc key: every ESC byte starts a sequence, whole or cut off,
// and has a byte other than ESC right behind it (a cut-off sequence that
// meets a pause is dropped; a lone ESC that meets one is the Esc key).
// No sequence ends in Enter or Esc but the Enter tokens counted in.

std::mt19937 rng_for(unsigned seed) {
  std::seed_seq seq{seed, seed_shift()};
  return std::mt19937(seq);
}

int uniform(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

const std::string& pick(std::mt19937& rng, const std::vector<std::string>& from) {
  return from[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(from.size()) - 1))];
}

const std::vector<std::string> ENTERS = {"\r", "\x1bOM", "\x1b[13u"};

const std::vector<std::string> UTF8_CHARS = {
    "\xc3\xa9",     "\xc3\xb1",     "\xc2\xa0",
    "\xe2\x96\x91", "\xe2\x95\x90", "\xe2\x98\xba",      // é ñ nbsp ░ ═ ☺
    "\xe2\x82\xac", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",  // € 中 😀, not on a PC
};

const std::vector<std::string> BAD_UTF8 = {
    "\x80",
    "\xbf\xbf",
    "\xc3",
    "\xe2\x94",
    "\xf0\x9f\x98",  // stray continuations, cut-off characters
    "\xc0\xaf",
    "\xc1\xbf",
    "\xe0\x80\xaf",  // overlong
    "\xed\xa0\x80",
    "\xf4\x90\x80\x80",  // a surrogate, past U+10FFFF
    "\xf8\x88\x80\x80\x80",
    "\xfe\xff",  // never in UTF-8
};

const std::vector<std::string> WHOLE_SEQUENCES = {
    KEY_UP,          KEY_DOWN,       KEY_LEFT,      KEY_RIGHT,     KEY_HOME,      KEY_END,
    KEY_INS,         KEY_DEL,        KEY_PGUP,      KEY_PGDN,      KEY_F1,        KEY_F5,
    "\x1b[1;5C",     "\x1b[3;2~",    "\x1b[1~",     "\x1b[4~",     "\x1b[24;7~",  "\x1bOA",
    "\x1bOp",        "\x1b[[A",      "\x1b[2^",     "\x1b[a",      "\x1b[Z",      "\x1b[E",
    "\x1b[12;40R",   "\x1b[?62;22c", "\x1b[I",      "\x1b[O",     // replies and focus reports
    "\x1b[<0;10;5M", "\x1b[M !!",    "\x1b[200~",   "\x1b[201~",  // mouse reports, paste brackets
    "\x1b[97u",      "\x1b[97;5u",   "\x1b[120;5u", "\x1b[233;2u", "\x1b[57399u", "\x1b[57417;3u",
    "\x1b[97;1:3u",  "\x1b[127u",    "\x1b[?1u",  // the keyboard protocol, its reply
};

const std::vector<std::string> CUT_OFF = {"\x1b[",  "\x1b[1;", "\x1b[12",  "\x1bO",
                                          "\x1b[?", "\x1b[[",  "\x1b[1;5", "\x1b[200"};

char printable(std::mt19937& rng) { return static_cast<char>(uniform(rng, 0x20, 0x7E)); }

// C0 controls but Esc and Enter; the ones a cooked terminal would act on
// (Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-\) among them.
char control(std::mt19937& rng) {
  for (;;) {
    const char c = static_cast<char>(uniform(rng, 0x00, 0x1F));
    if (c != '\x1b' && c != '\r') return c;
  }
}

std::string random_csi(std::mt19937& rng) {
  std::string s = "\x1b[";
  if (uniform(rng, 0, 3) == 0) s += static_cast<char>(uniform(rng, '<', '?'));
  for (int n = uniform(rng, 0, 8); n > 0; --n) s += "0123456789;:"[uniform(rng, 0, 11)];
  if (uniform(rng, 0, 4) == 0) s += static_cast<char>(uniform(rng, 0x20, 0x2F));
  // 'u' and '~' finals are left to the known ones: "27u" would be Esc.
  char final;
  do final = static_cast<char>(uniform(rng, 0x40, 0x7E));
  while (final == 'u' || final == '~');
  return s + final;
}

std::string random_ss3(std::mt19937& rng) {
  std::string s = "\x1bO";
  if (uniform(rng, 0, 2) == 0) s += static_cast<char>(uniform(rng, '1', '9'));
  char final;
  do final = static_cast<char>(uniform(rng, 0x40, 0x7E));
  while (final == 'M');  // keypad Enter
  return s + final;
}

std::string token(std::mt19937& rng) {
  switch (uniform(rng, 0, 10)) {
    case 0: {
      std::string s;
      for (int n = uniform(rng, 1, 20); n > 0; --n) s += printable(rng);
      return s;
    }
    case 1:
      return pick(rng, UTF8_CHARS);
    case 2:
      return pick(rng, BAD_UTF8);
    case 3:
      return std::string(1, control(rng));
    case 4:
      return "\x7f";
    case 5:
      return pick(rng, WHOLE_SEQUENCES);
    case 6:
      return random_csi(rng);
    case 7:
      return random_ss3(rng);
    case 8: {  // Alt and a key: Esc with a byte behind it
      char c;
      do c = uniform(rng, 0, 1) ? printable(rng) : control(rng);
      while (c == '[' || c == 'O' || c == '\x1b');
      return std::string("\x1b") + c;
    }
    case 9: {  // past the decoder's buffer
      std::string s = "\x1b[";
      for (int n = uniform(rng, 70, 200); n > 0; --n) s += "0123456789;"[uniform(rng, 0, 10)];
      return s + (uniform(rng, 0, 1) ? 'A' : 'm');
    }
    default:  // cut off by a byte that cannot go on with it
      return pick(rng, CUT_OFF) +
             (uniform(rng, 0, 1) ? std::string(1, control(rng)) : pick(rng, UTF8_CHARS));
  }
}

// A long paste: words and letters, code page 437 or not.
std::string paste(std::mt19937& rng, int bytes) {
  std::string s;
  while (static_cast<int>(s.size()) < bytes)
    s += uniform(rng, 0, 5) ? std::string(1, printable(rng)) : pick(rng, UTF8_CHARS);
  return s;
}

std::string make_storm(std::mt19937& rng, int enters) {
  std::vector<std::string> tokens;
  for (int n = uniform(rng, 200, 350); n > 0; --n) tokens.push_back(token(rng));
  auto insert_at_random = [&](const std::string& t) {
    tokens.insert(tokens.begin() + uniform(rng, 0, static_cast<int>(tokens.size())), t);
  };
  insert_at_random(paste(rng, uniform(rng, 1500, 3000)));
  for (int i = 0; i < enters; ++i) insert_at_random(pick(rng, ENTERS));
  // The last byte meets the pause after the storm: a cut-off sequence may
  // end it, a lone ESC may not.
  tokens.push_back(pick(rng, CUT_OFF));
  std::string storm;
  for (const std::string& t : tokens) storm += t;
  return storm;
}

bool every_esc_is_followed(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\x1b' && (i + 1 == s.size() || s[i + 1] == '\x1b')) return false;
  return true;
}

// ---- 1. Storms at every stage ----

struct StormCase {
  const char* where;
  int step;
  unsigned seed;
  int enters;  // Enter keys in the storm, to carry it on through the run
};

void PrintTo(const StormCase& c, std::ostream* os) { *os << c.where; }

class StormAtEveryStage : public ::testing::TestWithParam<StormCase> {};

TEST_P(StormAtEveryStage, LeavesTheRunWorkingAndTheBallotWhole) {
  const StormCase& c = GetParam();
  SCOPED_TRACE(std::string("storm at ") + c.where + ", seed " + std::to_string(c.seed) + "/" +
               std::to_string(seed_shift()));
  std::mt19937 rng = rng_for(c.seed);
  const std::string storm = make_storm(rng, c.enters);
  ASSERT_TRUE(every_esc_is_followed(storm));

  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_ballot(&run, dir)) << run.error;
  ASSERT_TRUE(reach(&run, 0));
  pty_send(&run, keys_between(0, c.step));
  ASSERT_TRUE(reach(&run, c.step));

  pty_send(&run, storm, E2E_WAIT_MS);  // the storm may end the run before it is all sent
  ASSERT_TRUE(settle(&run)) << "still busy after the storm\n" << pty_dump(&run);
  int after = END;
  if (!child_ended(&run)) {
    after = recognize(run.screen);
    ASSERT_GE(after, c.step) << "the storm left the run at " << describe(after) << "\n"
                             << pty_dump(&run);
    if (c.enters == 0 && STEPS[c.step].kind == Kind::FIELD) {
      EXPECT_EQ(after, c.step) << "left the field without Enter";
    }
    // Still answering: the keys of where it stands take it on at once.
    if (after < END) {
      pty_send(&run, keys_of(after));
      ASSERT_TRUE(reach(&run, after + 1));
      pty_send(&run, keys_between(after + 1, END));
    }
  }
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited && e.code == 0)
      << "exited " << e.exited << " code " << e.code << " signal " << e.signal;
  // A storm that outlasts the run is echoed by the terminal, back in its
  // own modes, over the notice; the ballot file tells the end then.
  if (after < END) {
    EXPECT_TRUE(vt_find_text(&run.screen, "Now upload ")) << "the run ended early\n"
                                                          << pty_dump(&run);
    EXPECT_TRUE(run.screen.cursor_visible);
  }
  EXPECT_EQ(run.err_text, "");

  // Known: what the driver typed, before the storm and after it.
  Answers answers = driver_answers();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const int step = field_step(static_cast<int>(i) / 10 + 1, static_cast<int>(i) % 10);
    if (step >= c.step && step < after) answers[i].reset();
  }
  const std::vector<std::string> ballots = ballots_in(dir);
  ASSERT_EQ(ballots.size(), 1u) << ::testing::PrintToString(entries(dir));
  if (c.step > HANDLE_STEP || after <= HANDLE_STEP) {
    EXPECT_EQ(ballots[0], "joe.DAT");
  }
  EXPECT_LE(ballots[0].size(), 12u);
  EXPECT_TRUE(ballot_is(dir.read(ballots[0]), answers));
}

const StormCase STORM_CASES[] = {
    {"the title page", 0, 101, 2},
    {"the introduction page", 1, 102, 4},
    {"the handle field", HANDLE_STEP, 103, 1},
    {"the category pages", page_step("TOPICS1"), 104, 1},
    {"the warning page", page_step("DISCLAIMER"), 105, 3},
    {"a section introduction", page_step("_3A"), 106, 2},
    {"a form field", field_step(2, 3), 107, 0},
    {"a form field, on to the end", field_step(5, 2), 108, 30},
    {"the save message", SAVED_STEP, 109, 0},
    {"a closing page", page_step("THANKS"), 110, 0},
};

std::string storm_case_name(const ::testing::TestParamInfo<StormCase>& info) {
  std::string n;
  for (const char* p = info.param.where; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
  return n;
}

INSTANTIATE_TEST_SUITE_P(Faults, StormAtEveryStage, ::testing::ValuesIn(STORM_CASES),
                         storm_case_name);

// ---- 2. Too small, then large again, in the middle of a field ----

// A form with the answers so far, and the text of the field being typed.
Cells form_cells(int section, int fields_done, const std::string& typing) {
  Cells c = page_cells(("_" + std::to_string(section) + "B").c_str());
  for (int f = 0; f <= fields_done && f < 10; ++f) {
    const std::string text = f < fields_done ? answer(section, f) : typing;
    put_text(&c, 6 + f % 5, f < 5 ? 6 : 46, text, 8);
  }
  return c;
}

// From the title page to a field of a form, and half a name typed into it,
// the cursor after it: the point a fault strikes in the middle of things.
constexpr const char* HALF_A_NAME = "Half a na";

::testing::AssertionResult half_a_name_in(PtyRun* run, int section, int field, Cells* shown,
                                          int* row, int* col) {
  if (::testing::AssertionResult r = reach(run, 0); !r) return r;
  pty_send(run, keys_between(0, field_step(section, field)) + HALF_A_NAME);
  *shown = form_cells(section, field, HALF_A_NAME);
  *row = 6 + field % 5;
  *col = (field < 5 ? 6 : 46) + static_cast<int>(std::strlen(HALF_A_NAME));
  return wait_shows_at(run, *shown, *row, *col, "typing");
}

TEST(Faults, TooSmallThenLargeAgainInTheMiddleOfAField) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_ballot(&run, dir)) << run.error;
  const int step = field_step(2, 6);
  Cells typed;
  int row, col;
  ASSERT_TRUE(half_a_name_in(&run, 2, 6, &typed, &row, &col));

  const struct { int cols, rows; } small[] = {{60, 20}, {80, 24}, {79, 25}};
  for (const auto& size : small) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    pty_resize(&run, size.cols, size.rows);
    const std::string note =
        "this one is " + std::to_string(size.cols) + " x " + std::to_string(size.rows) + ".";
    ASSERT_TRUE(pty_wait_text(&run, note.c_str(), E2E_WAIT_MS)) << pty_dump(&run);
    EXPECT_FALSE(run.screen.cursor_visible);
    // Unseen, these would clear the field, edit it and leave it.
    pty_send(&run, std::string("XYZ\x7f\x18") + KEY_HOME + "q\r");
    ASSERT_TRUE(settle(&run)) << pty_dump(&run);
    pty_resize(&run, 80, 25);
    ASSERT_TRUE(wait_shows_at(&run, typed, row, col, "repainted"));
  }
  pty_send(&run, "me\r");
  ASSERT_TRUE(reach(&run, step + 1));
  pty_send(&run, keys_between(step + 1, END));
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited && e.code == 0);
  Answers answers = driver_answers();
  answers[16] = "Half a name";
  EXPECT_TRUE(ballot_is(dir.read("joe.DAT"), answers));
  EXPECT_EQ(run.err_text, "");
}

// ---- 3. Stop signals at seeded points ----

// The ballot started through a program that sets something up and then
// execs it, so the pid and the way it ends are the ballot's own.
bool start_through(PtyRun* run, const TempDir& dir, const char* path,
                   std::vector<std::string> args) {
  dir.write("upload.conf", TEST_SETTINGS);
  PtyOptions opt;
  opt.path = path;
  opt.args = std::move(args);
  opt.cwd = dir.path.c_str();
  opt.pipe_stderr = true;
  opt.env = {"BALLOT_UPLOAD=" + dir.file("upload.conf"), "ESCDELAY=50"};
  return pty_start(run, opt);
}

// A shell notes the terminal's modes first.
bool start_noting_modes(PtyRun* run, const TempDir& dir) {
  return start_through(run, dir, "/bin/sh", {"-c", "stty -g > modes.before && exec " BALLOT_EXE});
}

// SIGHUP blocked, so that only the failing reads tell the terminal is gone.
bool start_deaf_to_hangup(PtyRun* run, const TempDir& dir) {
  return start_through(
      run, dir, "/usr/bin/perl",
      {"-MPOSIX", "-e",
       "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGHUP)) or die; exec @ARGV or die", BALLOT_EXE});
}

// The modes of the program's terminal now, as stty writes them.
std::string modes_now(const PtyRun* run) {
  const char* slave = ptsname(run->master);
  if (slave == nullptr) return "no terminal";
  FILE* p = popen(("stty -g -F " + std::string(slave) + " 2>&1").c_str(), "r");
  if (p == nullptr) return "no stty";
  std::string out;
  char buf[256];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

struct Point {
  int step;
  std::string typed;  // keys into the step, not ending it
  bool busy;          // sent and struck at once, without waiting for the program
};

// Spread over the run, one in each stretch of it.
std::vector<Point> seeded_points(unsigned seed, int count) {
  std::mt19937 rng = rng_for(seed);
  std::vector<Point> points;
  for (int i = 0; i < count; ++i) {
    Point p{uniform(rng, i * END / count, (i + 1) * END / count - 1), "", i % 4 >= 2};
    const Kind k = STEPS[p.step].kind;
    if (k == Kind::FIELD || k == Kind::HANDLE) {
      for (int n = uniform(rng, 0, 6); n > 0; --n) p.typed += printable(rng);
      if (uniform(rng, 0, 1)) p.typed += std::string(KEY_HOME) + KEY_INS + "i";  // block cursor on
    }
    points.push_back(p);
  }
  return points;
}

// A ballot is there once its save has shown; it must then be whole.
void expect_ballot_rule(const TempDir& dir, const Point& p) {
  const std::vector<std::string> ballots = ballots_in(dir);
  const bool saved = p.step >= SAVED_STEP && !p.busy;
  if (p.step < SAVED_STEP) {
    EXPECT_TRUE(ballots.empty()) << ::testing::PrintToString(ballots);
  } else if (saved || !ballots.empty()) {
    ASSERT_EQ(ballots, std::vector<std::string>{"joe.DAT"});
    EXPECT_TRUE(ballot_is(dir.read("joe.DAT"), driver_answers()));
  }
}

TEST(Faults, StopSignalsAtSeededPointsEndTheRunAndRestoreTheTerminal) {
  constexpr unsigned SEED = 301;
  const std::vector<Point> points = seeded_points(SEED, 8);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const int sig = i % 2 == 0 ? SIGTERM : SIGHUP;
    SCOPED_TRACE(std::string(strsignal(sig)) + (p.busy ? " while busy" : "") + " at " +
                 describe(p.step) + " after \"" + p.typed + "\", seed " + std::to_string(SEED) +
                 "/" + std::to_string(seed_shift()) + " point " + std::to_string(i));
    TempDir dir;
    PtyRun run;
    ASSERT_TRUE(start_noting_modes(&run, dir)) << run.error;
    ASSERT_TRUE(reach(&run, 0));
    pty_send(&run, keys_between(0, p.step) + p.typed);
    if (!p.busy) {
      ASSERT_TRUE(reach(&run, p.step));
      ASSERT_TRUE(settle(&run));
    }
    ASSERT_TRUE(pty_signal(&run, sig));
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_FALSE(e.killed_at_timeout);
    EXPECT_TRUE(e.signaled && e.signal == sig)
        << "exited " << e.exited << " code " << e.code << " signal " << e.signal;
    EXPECT_EQ(run.err_text, "");
    EXPECT_EQ(modes_now(&run), dir.read("modes.before"));
    EXPECT_TRUE(run.screen.cursor_visible);
    EXPECT_EQ(run.screen.cursor_shape, VT_CURSOR_BLOCK);
    expect_ballot_rule(dir, p);
  }
}

// Bytes the program has written that the terminal has not read.
int output_queued(const PtyRun* run) {
  int n = -1;
  if (ioctl(run->master, FIONREAD, &n) != 0) n = -1;
  return n;
}

// A terminal that has stopped taking output (a stalled connection, say)
// must not hold the program past a signal to stop.
TEST(Faults, StopSignalsEndTheRunWhileTheTerminalTakesNoOutput) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    PtyRun run;
    ASSERT_TRUE(start_noting_modes(&run, dir)) << run.error;
    ASSERT_TRUE(reach(&run, 0));
    pty_send(&run, keys_between(0, page_step("TOPICS1")));
    ASSERT_TRUE(reach(&run, page_step("TOPICS1")));
    // Every turn repaints the page; nothing reads them from here on.
    std::string turns;
    for (int i = 0; i < 300; ++i) turns += std::string(KEY_DOWN) + KEY_UP;
    ASSERT_EQ(write(run.master, turns.data(), turns.size()), static_cast<ssize_t>(turns.size()));
    const long long deadline = now_ms() + E2E_WAIT_MS;
    for (int last = -1, now = 0; now_ms() < deadline; last = now) {
      poll(nullptr, 0, 200);
      now = output_queued(&run);
      if (now > 0 && now == last) break;  // the program waits for room
    }
    ASSERT_TRUE(pty_signal(&run, sig));
    const long long stop_by = now_ms() + E2E_WAIT_MS;
    while (!child_ended(&run) && now_ms() < stop_by) poll(nullptr, 0, 10);
    EXPECT_TRUE(child_ended(&run)) << "still running with its output unread";
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_TRUE(e.signaled && e.signal == sig)
        << "exited " << e.exited << " code " << e.code << " signal " << e.signal;
    EXPECT_EQ(run.err_text, "");
    EXPECT_EQ(modes_now(&run), dir.read("modes.before"));
  }
}

// ---- 4. The terminal goes away ----

// CPU time so far of a running process, in milliseconds.
long cpu_ms_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close_paren + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int field = 3; fields >> f; ++field) {
    if (field == 14) utime = std::stol(f);
    if (field == 15) {
      stime = std::stol(f);
      break;
    }
  }
  return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

long reaped_children_cpu_ms() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000L +
         (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000L;
}

TEST(Faults, TerminalGoneMidRunEndsPromptlyWithoutSpinning) {
  const Point points[] = {
      {HANDLE_STEP, "jo", false},        {page_step("TOPICS2"), "", false},
      {field_step(3, 5), "", true},      {field_step(5, 9), "almost", false},
      {page_step("MEMLIST"), "", false},  // after the save: the ballot stays
  };
  for (const bool hangup_blocked : {false, true}) {
    for (const Point& p : points) {
      SCOPED_TRACE("gone at " + describe(p.step) + (p.busy ? " while busy" : "") +
                   (hangup_blocked ? ", SIGHUP blocked" : ""));
      TempDir dir;
      PtyRun run;
      ASSERT_TRUE(hangup_blocked ? start_deaf_to_hangup(&run, dir) : start_ballot(&run, dir))
          << run.error;
      ASSERT_TRUE(reach(&run, 0));
      pty_send(&run, keys_between(0, p.step) + p.typed);
      if (!p.busy) {
        ASSERT_TRUE(reach(&run, p.step));
        ASSERT_TRUE(settle(&run));
      }
      const long cpu_before = cpu_ms_of(run.pid);
      const long children_before = reaped_children_cpu_ms();
      pty_hangup(&run);
      const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
      EXPECT_FALSE(e.killed_at_timeout);
      // The signal or the failed read, whichever comes first.
      EXPECT_TRUE((e.exited && e.code == 74) ||
                  (!hangup_blocked && e.signaled && e.signal == SIGHUP))
          << "exited " << e.exited << " code " << e.code << " signal " << e.signal;
      EXPECT_LT(reaped_children_cpu_ms() - children_before - cpu_before, 500)
          << "CPU time after the hangup";
      EXPECT_EQ(run.err_text, "");
      expect_ballot_rule(dir, p);
    }
  }
}

// ---- 5. Type-ahead across a resize ----

// A pasted ballot, and the window made too small 30 ms later: what was
// typed before the shrink is taken as typed at full size.
TEST(Faults, KeysTypedBeforeAShrinkAreKeptWhole) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_ballot(&run, dir)) << run.error;
  ASSERT_TRUE(reach(&run, 0));
  pty_send(&run, keys_between(0, END));
  pty_pump(&run, 30);
  pty_resize(&run, 60, 20);
  pty_pump(&run, 300);
  pty_resize(&run, 80, 25);
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited && e.code == 0) << pty_dump(&run);
  EXPECT_TRUE(ballot_is(dir.read("joe.DAT"), driver_answers()));
  EXPECT_EQ(run.err_text, "");
}

// ---- 6. What terminals send that is no key ----

// Replies to queries another program made, late; status strings; mouse
// reports from a mouse mode left on. One before the last key of every
// step: a byte of one that got through would show in a field, or turn a
// page early and put the run out of step.
TEST(Faults, TerminalStringsAndMouseReportsAtEveryStepLeaveNoTrace) {
  const std::string reports[] = {
      "\x1b]11;rgb:0000/0000/0000\x07",    // OSC colour reply, BEL
      "\x1b]10;rgb:aaaa/aaaa/aaaa\x1b\\",  // OSC, ST
      "\x1bP1$r0;1m\x1b\\",                // DCS status string
      "\x1b_Gi=31;OK\x1b\\",               // APC graphics reply
      "\x1b^note\x1b\\",                   // PM
      "\x1bXsos\x1b\\",                    // SOS
      "\x1b[M !!",                         // X10 mouse press
      "\x1b[M#\xa0\x30",                   // X10 release, far column
      "\x1b[<0;12;5M",                     // SGR mouse press
      "\x1b[<0;12;5m",                     // SGR release
  };
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_ballot(&run, dir)) << run.error;
  ASSERT_TRUE(reach(&run, 0));
  std::string all;
  for (int step = 0; step < END; ++step) {
    std::string keys = keys_of(step);
    const std::string& r = reports[static_cast<std::size_t>(step) % std::size(reports)];
    // In a field, in the middle of the text as well.
    if (STEPS[step].kind == Kind::FIELD) keys.insert(4, r);
    keys.insert(keys.size() - 1, r);
    all += keys;
  }
  pty_send(&run, all);
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited && e.code == 0) << pty_dump(&run);
  EXPECT_TRUE(ballot_is(dir.read("joe.DAT"), driver_answers()));
  EXPECT_EQ(ballots_in(dir), std::vector<std::string>{"joe.DAT"});
}

// ---- 7. Job control ----

// Where the terminal stands as at the end of a run: the modes the shell
// had, cursor shown, default colours, autowrap on.
void expect_terminal_given_back(PtyRun* run, const TempDir& dir) {
  EXPECT_EQ(modes_now(run), dir.read("modes.before"));
  EXPECT_TRUE(run->screen.cursor_visible);
  EXPECT_TRUE(vt_pen_is_default(&run->screen));
  EXPECT_TRUE(vt_autowrap_probe(&run->screen));
}

// A job-control shell's part: the ballot in a process group of its own in
// the foreground, so a stop really stops it (the kernel would discard
// one sent to an orphaned group). Its pid is left in ballot.pid.
bool start_as_a_job(PtyRun* run, const TempDir& dir) {
  return start_through(
      run, dir, "/usr/bin/perl",
      {"-MPOSIX", "-e",
       "system('stty -g > modes.before') == 0 or die;"
       "my $pid = fork() // die;"
       "if ($pid == 0) { $SIG{TTOU} = 'IGNORE'; setpgid(0, 0); tcsetpgrp(0, $$) or die;"
       "  $SIG{TTOU} = 'DEFAULT'; exec @ARGV or die }"
       "open(my $f, '>', 'ballot.pid') or die; print $f $pid; close $f;"
       "waitpid($pid, 0); exit($? & 127 ? 128 + ($? & 127) : $? >> 8)",
       BALLOT_EXE});
}

char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close_paren = stat.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= stat.size() ? '?'
                                                                            : stat[close_paren + 2];
}

bool wait_state(pid_t pid, char state) {
  for (const long long deadline = now_ms() + E2E_WAIT_MS; now_ms() < deadline; poll(nullptr, 0, 10))
    if (process_state(pid) == state) return true;
  return false;
}

// Stopped from outside in the middle of a field: the terminal is the
// shell's while stopped; on continuing the whole screen comes back and
// the ballot goes on where it was, to the byte.
TEST(Faults, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_as_a_job(&run, dir)) << run.error;
  const int step = field_step(3, 2);
  Cells typed;
  int row, col;
  ASSERT_TRUE(half_a_name_in(&run, 3, 2, &typed, &row, &col));
  pid_t pid = 0;
  std::ifstream(dir.file("ballot.pid")) >> pid;
  ASSERT_GT(pid, 0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("stop " + std::to_string(round + 1));
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(wait_state(pid, 'T')) << "not stopped";
    ASSERT_TRUE(settle(&run));
    expect_terminal_given_back(&run, dir);
    vt_feed(&run.screen, "\x1b[2J");  // whatever the shell showed meanwhile
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_TRUE(wait_shows_at(&run, typed, row, col, "after continuing"));
  }
  // Ctrl-Z typed is a key the field ignores, as before.
  pty_send(&run,
           "\x1a"
           "me\r");
  ASSERT_TRUE(reach(&run, step + 1));
  pty_send(&run, keys_between(step + 1, END));
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited && e.code == 0)
      << "exited " << e.exited << " code " << e.code << " signal " << e.signal;
  Answers answers = driver_answers();
  answers[22] = "Half a name";
  EXPECT_TRUE(ballot_is(dir.read("joe.DAT"), answers));
  EXPECT_EQ(run.err_text, "");
}

// ---- 8. How the terminal is left ----

// Autowrap off while the ballot runs, so the bottom-right cell can't
// scroll the screen; everything as the shell had it after the normal end
// and after Esc.
TEST(Faults, TerminalStateWhileRunningAndAfterTheEndAndEsc) {
  {
    SCOPED_TRACE("running");
    TempDir dir;
    PtyRun run;
    ASSERT_TRUE(start_ballot(&run, dir)) << run.error;
    ASSERT_TRUE(reach(&run, 0));
    ASSERT_TRUE(settle(&run));
    EXPECT_FALSE(vt_autowrap_probe(&run.screen));
  }
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "after Esc" : "after the end");
    TempDir dir;
    PtyRun run;
    ASSERT_TRUE(start_noting_modes(&run, dir)) << run.error;
    ASSERT_TRUE(reach(&run, 0));
    const int until = esc ? field_step(2, 4) : END;
    pty_send(&run, keys_between(0, until) + (esc ? "half" : ""));
    ASSERT_TRUE(reach(&run, until));
    if (esc) pty_send(&run, KEY_ESC);
    const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
    EXPECT_TRUE(e.exited && e.code == 0);
    expect_terminal_given_back(&run, dir);
  }
}

// ---- 9. Too few descriptors ----

// With the descriptors for the signal pipe and a save out of reach, the
// run would type a whole ballot it can't save: refused at start instead.
TEST(Faults, TooFewDescriptorsForTheSaveRefusedBeforeTheScreen) {
  TempDir dir;
  PtyRun run;
  ASSERT_TRUE(start_through(&run, dir, "/bin/sh", {"-c", "ulimit -n 5 && exec " BALLOT_EXE}))
      << run.error;
  const PtyExit e = pty_wait_exit(&run, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited && e.code == 1) << pty_dump(&run);
  EXPECT_EQ(run.bytes_received, 0);
  EXPECT_EQ(std::count(run.err_text.begin(), run.err_text.end(), '\n'), 1) << run.err_text;
}

}  // namespace
