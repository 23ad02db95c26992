// Door runs end to end: the ballot started as a board starts it, over a
// pseudo-terminal, plain pipes and an inherited telnet socket, its caller
// a code page 437 terminal emulator.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ballot/name.h"
#include "common/exit_status.h"
#include "console/terminal.h"
#include "door/door_start.h"
#include "spool/sha256.h"
#include "tests/e2e/ballot_e2e.h"
#include "tests/support/ansi_sys_stream.h"
#include "tests/support/board_drop_files.h"
#include "tests/support/door_caller.h"

namespace {

const std::string NUL("\0", 1);
const std::string IAC = "\xff";

const char* via_name(DoorVia v) {
  return v == VIA_PTY ? "pty" : v == VIA_PIPES ? "pipes" : "socket";
}

// What each way of calling sends for Enter.
std::string enter_of(DoorVia v) {
  return v == VIA_PTY ? "\r" : v == VIA_PIPES ? "\r\n" : "\r" + NUL;
}

std::string door32(int comm_type, int handle, const std::string& alias, int minutes,
                   int emulation = 1) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nSunrise BBS\r\n17\r\nReal Name\r\n" + alias + "\r\n30\r\n" +
         std::to_string(minutes) + "\r\n" + std::to_string(emulation) + "\r\n4\r\n";
}

std::string door_sys(const std::string& user, const std::string& alias, int minutes,
                     bool with_alias_line = true) {
  std::vector<std::string> l(with_alias_line ? 52 : 31, "");
  l[0] = "COM0:";
  l[3] = "2";
  l[9] = user;
  l[18] = std::to_string(minutes);
  l[19] = "GR";
  if (with_alias_line) l[35] = alias;
  std::string s;
  for (const std::string& x : l) s += x + "\r\n";
  return s;
}

// A board's node: the drop file and settings, a spool beside it.
struct Node {
  TempDir node, spool;
  std::string drop_path() const { return node.file("door.sys"); }
};

bool start_door(DoorCall* call, const Node& n, DoorVia via, const std::string& drop,
                std::vector<std::string> extra = {}, std::vector<std::string> env = {},
                DoorCallOptions opt = {}, const std::string& settings = TEST_SETTINGS) {
  n.node.write("door.sys", drop);
  n.node.write("upload.conf", settings);
  opt.path = BALLOT_EXE;
  opt.via = via;
  opt.cwd = n.node.path.c_str();
  opt.args = {"--door", n.drop_path(), "--ballots", n.spool.path};
  opt.args.insert(opt.args.end(), extra.begin(), extra.end());
  opt.env = env;
  opt.env.push_back("BALLOT_UPLOAD=" + n.node.file("upload.conf"));
  return door_start_call(call, opt);
}

std::string drop_for(DoorVia via, const std::string& alias, int minutes = 60) {
  // Over pipes the drop file names a telnet handle that is not ours: the
  // door falls back to standard I/O.
  if (via == VIA_SOCKET) return door32(2, DOOR_SOCKET_FD, alias, minutes);
  if (via == VIA_PIPES) return door32(2, 9, alias, minutes);
  return door32(0, 0, alias, minutes);
}

// What a code page 437 caller is sent for the glyphs its terminal would
// take as control codes (0x00-0x1F, then 0x7F): a look-alike of each,
// written out here, not taken from the renderer.
constexpr char CALLER_STAND_INS[] =
    " oO****\xF9\xDBo\xDBoodd*"  // blank, faces, suits, dot, circles, notes, sun
    "><|!PS\xDC|^v><\xC0-^v"     // pointers, arrows, pilcrow, section, bar
    "^";                         // house

char32_t caller_glyph(unsigned char ch) {
  if (ch < 0x20) return static_cast<unsigned char>(CALLER_STAND_INS[ch]);
  return ch == 0x7F ? static_cast<unsigned char>(CALLER_STAND_INS[0x20]) : ch;
}

// ANSI.SYS's eight colours as SGR numbers them, in PC order.
constexpr int CALLER_COLOUR[8] = {0 /* black */, 4 /* blue */,    2 /* green */, 6 /* cyan */,
                                  1 /* red */,   5 /* magenta */, 3 /* brown */, 7 /* grey */};

// The cells as a code page 437 caller sees them: the byte as its glyph,
// bright as bold over the eight colours; all but the bottom-right cell,
// which the door never writes.
bool door_shows(const VtScreen& s, const Cells& c, std::string* why = nullptr) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS - (row == SCREEN_ROWS - 1 ? 1 : 0); ++col) {
      const unsigned char ch = c[2 * (row * SCREEN_COLS + col)];
      const int attr = c[2 * (row * SCREEN_COLS + col) + 1];
      const VtCell v = vt_cell(&s, row, col);
      bool ok = v.ch == caller_glyph(ch) && v.bg.index == CALLER_COLOUR[(attr >> 4) & 7];
      if (ch != ' ' && ch != 0)
        ok = ok && v.fg.index == CALLER_COLOUR[attr & 7] && v.bold == ((attr & 8) != 0) &&
             v.blink == ((attr & 0x80) != 0);
      if (!ok) {
        if (why) *why = "cell " + std::to_string(row) + "," + std::to_string(col);
        return false;
      }
    }
  return true;
}

::testing::AssertionResult wait_door_shows(DoorCall* call, const Cells& c, const char* what) {
  if (door_wait_until(
          call, [&](const VtScreen& s) { return door_shows(s, c); }, E2E_WAIT_MS))
    return ::testing::AssertionSuccess();
  std::string why;
  door_shows(call->screen, c, &why);
  return ::testing::AssertionFailure() << what << ": " << why << "\n" << door_dump(call);
}

::testing::AssertionResult wait_door_page(DoorCall* call, const char* name) {
  return wait_door_shows(call, page_cells(name), name);
}

bool cursor_at(const VtScreen& s, int row, int col) {
  int r = -1, k = -1;
  vt_cursor(&s, &r, &k);
  return r == row && k == col;
}

std::vector<std::string> files_in(const TempDir& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.path.c_str());
  while (const dirent* e = d ? readdir(d) : nullptr) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The one ballot in the spool and its receipt, or "" for both when there
// is none; fails the test when the spool holds anything else.
struct SpoolBallot {
  std::string ballot, receipt;
};

SpoolBallot spool_ballot(const TempDir& spool) {
  SpoolBallot found;
  const std::vector<std::string> names = files_in(spool);
  if (names.empty()) return found;
  EXPECT_EQ(names.size(), 2u) << "the spool holds more than a ballot and its receipt";
  for (const std::string& n : names) {
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".DAT") == 0) {
      found.ballot = spool.read(n);
      const std::string stem = n.substr(0, n.size() - 4);
      EXPECT_TRUE(spool.exists(stem + ".txt")) << "no receipt beside " << n;
      found.receipt = spool.read(stem + ".txt");
    }
  }
  EXPECT_FALSE(found.ballot.empty()) << "no ballot in the spool";
  return found;
}

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The answers typed into the fifty fields, with what each stores: code
// page 437 typed as it stands, and over telnet a 0xFF sent as IAC IAC.
struct Typed {
  std::string keys, stored;
};

std::vector<Typed> answers_for(DoorVia via) {
  std::vector<Typed> a;
  for (int s = 1; s <= 5; ++s)
    for (int i = 0; i < 10; ++i) {
      const std::string t = "s" + std::to_string(s) + "f" + std::to_string(i);
      a.push_back({t, t});
    }
  a[0] = {"Caf\x82", "Caf\x82"};
  a[1] = {
      "junk\x18"
      "Real",
      "Real"};
  a[2] = {"", ""};
  // A cursor report is no key, wherever it comes.
  a[5] = {"ab\x1b[25;80Rcd", "abcd"};
  // A UTF-8 caller's letters, as a board passes them: those code page 437
  // holds become it, the rest are dropped, a byte of no whole character
  // stands as it is.
  a[6] = {
      "M\xc3\xb6tley Cr\xc3\xbc"
      "e",
      "M\x94tley Cr\x81"
      "e"};
  a[7] = {"x\xe2\x82\xacy\xc3", "xy\xc3"};
  if (via == VIA_SOCKET) {
    a[3] = {"y" + IAC + IAC + "z", "y\xffz"};
    // Negotiation in the middle of a field: taken out, refused, not typed.
    a[4] = {"ne" + IAC + "\xfb\x1f" + IAC + "\xfd\x01" + IAC + "\xfa\x18" + NUL + "vt100" + IAC +
                "\xf0" + "gotiated",
            "negotiated"};
  }
  return a;
}

// Drives the run from the title page to the save: every page awaited, the
// handle as the alias gives it, then every answer. Returns the ballot the
// spool must hold.
std::string cast_ballot(DoorCall* call, DoorVia via, bool last_enter = true) {
  const std::string enter = enter_of(via);
  std::string expected = "MIRQ";
  EXPECT_TRUE(wait_door_page(call, "OPEN"));
  door_send(call, "x");
  EXPECT_TRUE(wait_door_page(call, "INTRO"));
  door_send(call, enter);
  // The alias, cut to the field, the cursor after it, in overwrite mode.
  EXPECT_TRUE(door_wait_until(
      call,
      [&](const VtScreen& s) {
        return door_shows(s, handle_screen("Cobalt Ja")) && cursor_at(s, 12, 43);
      },
      E2E_WAIT_MS))
      << door_dump(call);
  door_send(call, std::string("\x1b[D\x1b[D") + "ck" + enter);
  EXPECT_TRUE(wait_door_page(call, "TOPICS1"));
  door_send(call, enter);
  EXPECT_TRUE(wait_door_page(call, "TOPICS2"));
  door_send(call, enter);
  EXPECT_TRUE(wait_door_page(call, "DISCLAIMER"));
  door_send(call, " ");
  const std::vector<Typed> answers = answers_for(via);
  for (int s = 1; s <= 5; ++s) {
    const std::string intro = "_" + std::to_string(s) + "A";
    const std::string form = "_" + std::to_string(s) + "B";
    EXPECT_TRUE(wait_door_page(call, intro.c_str()));
    door_send(call, " ");
    EXPECT_TRUE(door_wait_until(
        call, [&](const VtScreen& sc) { return vt_find_text(&sc, "[") && cursor_at(sc, 6, 6); },
        E2E_WAIT_MS))
        << form << "\n"
        << door_dump(call);
    for (int i = 0; i < 10; ++i) {
      const Typed& t = answers[static_cast<std::size_t>((s - 1) * 10 + i)];
      const bool last = s == 5 && i == 9;
      door_send(call, t.keys + (last && !last_enter ? "" : enter));
      expected += field(t.stored);
    }
  }
  return expected;
}

class DoorTransport : public ::testing::TestWithParam<DoorVia> {};

TEST_P(DoorTransport, CastsAWholeBallotIntoTheSpool) {
  const DoorVia via = GetParam();
  Node n;
  DoorCall call;
  ASSERT_TRUE(start_door(&call, n, via, drop_for(via, "Cobalt Jack"))) << call.error;
  const std::string expected = cast_ballot(&call, via);
  ASSERT_TRUE(door_wait_text(&call, "Press a key..", E2E_WAIT_MS)) << door_dump(&call);
  EXPECT_EQ(spool_ballot(n.spool).ballot, expected);
  door_send(&call, " ");
  for (const char* closing : {"MEMLIST", "THANKS", "CLOSE"}) {
    ASSERT_TRUE(wait_door_page(&call, closing));
    door_send(&call, " ");
  }
  // The notice stays, its receipt code on the screen, until a key: a
  // board clears the screen as soon as its door ends.
  ASSERT_TRUE(door_wait_text(&call, DOOR_HOLD_LINE, E2E_WAIT_MS)) << door_dump(&call);
  unsigned char digest[SHA256_SIZE];
  sha256(reinterpret_cast<const unsigned char*>(expected.data()), expected.size(), digest);
  char hex[SHA256_HEX_SIZE];
  sha256_hex(digest, hex);
  EXPECT_TRUE(vt_find_text(&call.screen, ("receipt code " + std::string(hex, 8)).c_str()))
      << door_dump(&call);
  door_pump(&call, 1500);
  EXPECT_FALSE(call.door_closed) << "the door ended before the caller read its notice";
  door_send(&call, "x");
  const PtyExit e = door_wait_exit(&call, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited) << door_dump(&call);
  EXPECT_EQ(e.code, 0) << door_dump(&call);
  const SpoolBallot kept = spool_ballot(n.spool);
  EXPECT_EQ(kept.ballot, expected);
  // The board's alias and node stand in the receipt beside the handle
  // as the caller left it.
  EXPECT_TRUE(has_line(kept.receipt, "handle = Cobalt ck")) << kept.receipt;
  EXPECT_TRUE(has_line(kept.receipt, "alias = Cobalt Jack")) << kept.receipt;
  EXPECT_TRUE(has_line(kept.receipt, "node = 4")) << kept.receipt;
  EXPECT_EQ(vt_row_text(&call.screen, 1), "│ Your ballot was received, under the name")
      << door_dump(&call);
  EXPECT_EQ(files_in(n.node), (std::vector<std::string>{"door.sys", "upload.conf"}));
  EXPECT_EQ(ansi_sys_violation(call.stream), "");
  EXPECT_EQ(call.err_text, "");
  if (via == VIA_SOCKET) {
    // No option offered; the two requests refused, nothing else said.
    EXPECT_EQ(call.negotiation, IAC + "\xfe\x1f" + IAC + "\xfc\x01");
    EXPECT_NE(call.raw.find("y" + IAC + IAC + "z"), std::string::npos)
        << "0xFF doubled on the way out";
    EXPECT_EQ(call.stdout_text, "");
  }
}

TEST_P(DoorTransport, AHangUpMidFieldEndsTheRunWithNothingWritten) {
  const DoorVia via = GetParam();
  Node n;
  DoorCall call;
  ASSERT_TRUE(start_door(&call, n, via, drop_for(via, "Cobalt Jack"))) << call.error;
  ASSERT_TRUE(wait_door_page(&call, "OPEN"));
  const std::string enter = enter_of(via);
  std::string keys = "  " + enter + enter + enter + " ";
  for (int s = 1; s < 3; ++s)
    keys += " " + [&] {
      std::string k;
      for (int i = 0; i < 10; ++i) k += enter;
      return k;
    }();
  keys += " " + enter + enter + enter + "half a na";
  door_send(&call, keys);
  ASSERT_TRUE(door_wait_text(&call, "half a na", E2E_WAIT_MS)) << door_dump(&call);
  door_hang_up(&call);
  const PtyExit e = door_wait_exit(&call, E2E_WAIT_MS);
  EXPECT_FALSE(e.killed_at_timeout);
  // The hang-up's signal, or the lost connection's status (74 in the
  // manual).
  EXPECT_TRUE((e.exited && e.code == 74) || (e.signaled && e.signal == SIGHUP))
      << "exited " << e.exited << " code " << e.code << " signal " << e.signal;
  EXPECT_EQ(files_in(n.spool), std::vector<std::string>{});
}

TEST_P(DoorTransport, AHangUpMidSaveLeavesAWholeBallotOrNone) {
  const DoorVia via = GetParam();
  Node n;
  DoorCall call;
  ASSERT_TRUE(start_door(&call, n, via, drop_for(via, "Cobalt Jack"))) << call.error;
  const std::string expected = cast_ballot(&call, via, false);
  door_send(&call, enter_of(via));
  door_hang_up(&call);
  const PtyExit e = door_wait_exit(&call, E2E_WAIT_MS);
  EXPECT_FALSE(e.killed_at_timeout);
  // The hang-up's signal, or the lost connection's status (74 in the
  // manual).
  EXPECT_TRUE((e.exited && e.code == 74) || (e.signaled && e.signal == SIGHUP))
      << "exited " << e.exited << " code " << e.code << " signal " << e.signal;
  // Whole with its receipt, or not there at all; no temporary file left.
  const SpoolBallot kept = spool_ballot(n.spool);
  if (!kept.ballot.empty()) {
    EXPECT_EQ(kept.ballot, expected);
  }
  for (const std::string& f : files_in(n.spool)) EXPECT_NE(f[0], '.') << "left behind: " << f;
}

INSTANTIATE_TEST_SUITE_P(Via, DoorTransport, ::testing::Values(VIA_PTY, VIA_PIPES, VIA_SOCKET),
                         [](const ::testing::TestParamInfo<DoorVia>& p) {
                           return std::string(via_name(p.param));
                         });

TEST(Door, StopSignalsEndTheRunAtOnce) {
  for (const int sig : {SIGHUP, SIGTERM}) {
    for (const DoorVia via : {VIA_PTY, VIA_PIPES, VIA_SOCKET}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " over " + via_name(via));
      Node n;
      DoorCall call;
      ASSERT_TRUE(start_door(&call, n, via, drop_for(via, "Cobalt Jack"))) << call.error;
      ASSERT_TRUE(wait_door_page(&call, "OPEN"));
      door_send(&call, " " + enter_of(via) + "abc");
      ASSERT_TRUE(door_wait_text(&call, "Cobalt Ja", E2E_WAIT_MS)) << door_dump(&call);
      kill(call.pid, sig);
      const PtyExit e = door_wait_exit(&call, E2E_WAIT_MS);
      if (via == VIA_PTY) {
        // The pseudo-terminal is cooked again, as the door found it.
        struct termios modes;
        ASSERT_TRUE(door_tty_modes(&call, &modes));
        EXPECT_TRUE((modes.c_lflag & ECHO) && (modes.c_lflag & ICANON) && (modes.c_oflag & OPOST));
      }
      EXPECT_TRUE(e.signaled) << door_dump(&call);
      EXPECT_EQ(e.signal, sig);
      EXPECT_EQ(files_in(n.spool), std::vector<std::string>{});
      EXPECT_EQ(ansi_sys_violation(call.stream), "");
      // The caller's terminal is given back: default colours, line wrap on.
      const std::string restore = "\x1b[0m\x1b[=7h";
      EXPECT_TRUE(
          call.stream.size() >= restore.size() &&
          call.stream.compare(call.stream.size() - restore.size(), restore.size(), restore) == 0);
    }
  }
}

TEST(Door, TheHandleStartsAsTheAliasOfEveryKindOfDropFile) {
  const struct {
    const char* what;
    DoorVia via;
    std::string drop;
    std::string shown;
  } cases[] = {
      {"DOOR32.SYS, under a board whose TERM is dumb", VIA_PTY, door32(0, 0, "Ann", 60), "Ann"},
      {"DOOR.SYS", VIA_PIPES, door_sys("ANN SMITH", "Annie\x82", 60), "Annie\x82"},
      {"the older DOOR.SYS", VIA_PTY, door_sys("ANN SMITH", "", 60, false), "ANN SMITH"},
      {"no alias", VIA_PIPES, door32(0, 0, "", 60), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Node n;
    DoorCall call;
    ASSERT_TRUE(start_door(&call, n, c.via, c.drop, {}, {"TERM=dumb"})) << call.error;
    door_send(&call, "  ");
    const int col = 34 + static_cast<int>(c.shown.size());
    EXPECT_TRUE(door_wait_until(
        &call,
        [&](const VtScreen& s) {
          return door_shows(s, handle_screen(c.shown)) && cursor_at(s, 12, col);
        },
        E2E_WAIT_MS))
        << door_dump(&call);
    // Overwrite mode: typing at the start replaces.
    if (!c.shown.empty()) {
      door_send(&call, "\x1b[HZ");
      std::string now = c.shown;
      now[0] = 'Z';
      EXPECT_TRUE(door_wait_until(
          &call, [&](const VtScreen& s) { return door_shows(s, handle_screen(now)); }, E2E_WAIT_MS))
          << door_dump(&call);
    }
    door_hang_up(&call);
    EXPECT_FALSE(door_wait_exit(&call, E2E_WAIT_MS).killed_at_timeout);
  }
}

TEST(Door, ABadStartIsOneLineToTheSysopAndTheCallerAndWritesNothing) {
  const struct {
    const char* what;
    DoorVia via;
    std::string drop;   // "" : no drop file at all
    const char* spool;  // nullptr: none; "": the node's spool
    std::string line;   // {drop} and {spool} stand for their paths
    int status;
    bool caller_told_why;            // else the caller hears only that the sysop must act
    const char* settings = nullptr;  // BALLOT_UPLOAD; nullptr: the node's
  } cases[] = {
      {"no drop file", VIA_PIPES, "", "",
       "ballot: cannot open the drop file {drop}: No such file or directory", 66, false},
      {"malformed", VIA_PTY, "2\r\n5\r\n", "",
       "ballot: {drop}: a DOOR32.SYS has 11 lines, this one 2", 66, false},
      {"a handle that is not a number", VIA_PIPES,
       "2\r\nsock\r\n38400\r\nB\r\n1\r\nR\r\nAnn\r\n30\r\n60\r\n1\r\n1\r\n", "",
       "ballot: {drop}: line 2 (comm handle) must be a whole number from -2147483647 to "
       "2147483647, not \"sock\"",
       66, false},
      {"no ANSI, told over the socket", VIA_SOCKET, door32(2, DOOR_SOCKET_FD, "Ann", 60, 0), "",
       "ballot: the caller's terminal has no ANSI graphics ({drop} line 10 is 0, ASCII); the "
       "ballot needs ANSI",
       66, true},
      {"no spool", VIA_PIPES, door32(0, 0, "Ann", 60), nullptr,
       "ballot: a door run needs a spool: set ballot_dir in the settings or give --ballots DIR", 66,
       false},
      {"a spool that is not there, told over the socket", VIA_SOCKET,
       door32(2, DOOR_SOCKET_FD, "Ann", 60), "/nonexistent/spool",
       "ballot: /nonexistent/spool: cannot keep ballots in this directory: No such file or "
       "directory",
       73, false},
      {"a settings file named and missing, told over the socket", VIA_SOCKET,
       door32(2, DOOR_SOCKET_FD, "Ann", 60), "",
       "ballot: /nonexistent/upload.conf: cannot read the upload settings: No such file or "
       "directory",
       EXIT_UNREADABLE_FILE, false, "/nonexistent/upload.conf"},
      {"a bad settings file", VIA_PTY, door32(0, 0, "Ann", 60), "",
       "ballot: {node}/bad.conf:1: unknown key \"colour\"", EXIT_SETTINGS_ERROR, false,
       "{node}/bad.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Node n;
    n.node.write("upload.conf", TEST_SETTINGS);
    n.node.write("bad.conf", "colour = red\n");
    if (!c.drop.empty()) n.node.write("door.sys", c.drop);
    auto with_node = [&](std::string t) {
      if (const std::size_t at = t.find("{node}"); at != std::string::npos)
        t.replace(at, 6, n.node.path);
      return t;
    };
    DoorCall call;
    DoorCallOptions opt;
    opt.path = BALLOT_EXE;
    opt.via = c.via;
    opt.cwd = n.node.path.c_str();
    opt.args = {"--door", n.drop_path()};
    if (c.spool != nullptr)
      opt.args.insert(opt.args.end(), {"--ballots", *c.spool ? c.spool : n.spool.path});
    opt.env = {"BALLOT_UPLOAD=" +
               (c.settings ? with_node(c.settings) : n.node.file("upload.conf"))};
    ASSERT_TRUE(door_start_call(&call, opt)) << call.error;
    const PtyExit e = door_wait_exit(&call, E2E_WAIT_MS);
    std::string line = with_node(c.line);
    if (const std::size_t at = line.find("{drop}"); at != std::string::npos)
      line.replace(at, 6, n.drop_path());
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, c.status);
    EXPECT_EQ(call.err_text, line + "\n");
    // The caller reads one line on its own connection, naming no path of
    // the sysop's; a pty not yet in raw mode adds its own CR.
    const std::string told = c.caller_told_why ? line : std::string(DOOR_NOT_SET_UP);
    EXPECT_EQ(call.stream, told + (c.via == VIA_PTY ? "\r\r\n" : "\r\n"));
    EXPECT_EQ(files_in(n.spool), std::vector<std::string>{});
  }
}

TEST(Door, TimeUpAtTheStartEndsTheRunAsAHangUpDoes) {
  Node n;
  DoorCall call;
  ASSERT_TRUE(start_door(&call, n, VIA_PIPES, door32(0, 0, "Ann", 0))) << call.error;
  const PtyExit e = door_wait_exit(&call, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(files_in(n.spool), std::vector<std::string>{});
  EXPECT_EQ(ansi_sys_violation(call.stream), "");
}

// A minute from the start: warned at once, then cut off in the middle of
// a field a minute later, nothing written.
TEST(Door, TheLastMinuteIsWarnedOfAndThenTheRunEnds) {
  Node n;
  DoorCall call;
  ASSERT_TRUE(start_door(&call, n, VIA_PTY, door32(0, 0, "Ann", 1))) << call.error;
  Cells warned = page_cells("OPEN");
  put_text(&warned, 24, 0, std::string(79, ' '), 0x4F);
  const std::string warning = "1 minute left on the board: finish your ballot now";
  put_text(&warned, 24, static_cast<int>(79 - warning.size()) / 2, warning, 0x4F);
  ASSERT_TRUE(wait_door_shows(&call, warned, "the warning"));
  EXPECT_EQ(call.screen.bells, 1);
  door_send(&call, "x");
  ASSERT_TRUE(wait_door_page(&call, "INTRO"));
  door_send(&call, " abc");
  ASSERT_TRUE(door_wait_text(&call, "[Annabc...]", E2E_WAIT_MS)) << door_dump(&call);
  // Said on the screen before the run ends.
  EXPECT_TRUE(door_wait_text(&call, "Your time on the board is up: back to the board", 70000))
      << door_dump(&call);
  const PtyExit e = door_wait_exit(&call, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(call.screen.bells, 1);
  EXPECT_EQ(files_in(n.spool), std::vector<std::string>{});
  EXPECT_EQ(ansi_sys_violation(call.stream), "");
}

// A board's pseudo-terminal of 80 x 24 is its guess, not the caller's
// screen: the caller's own answer decides, and a caller that never
// answers has the PC's 80 x 25.
TEST(Door, TheCallersOwnScreenSizeDecidesNotThePseudoTerminals) {
  const struct {
    const char* what;
    int caller_rows;
    bool answers;
    bool casts;  // else the too-small note
  } cases[] = {
      {"a caller of 25 rows", 25, true, true},
      {"a caller that never answers", 25, false, true},
      {"a caller of 24 rows", 24, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Node n;
    DoorCall call;
    DoorCallOptions opt;
    opt.pty_rows = 24;
    opt.caller_rows = c.caller_rows;
    opt.caller_answers = c.answers;
    ASSERT_TRUE(start_door(&call, n, VIA_PTY, drop_for(VIA_PTY, "Cobalt Jack"), {}, {}, opt))
        << call.error;
    if (!c.casts) {
      EXPECT_TRUE(door_wait_text(&call, "Terminal too small.", E2E_WAIT_MS)) << door_dump(&call);
      EXPECT_TRUE(door_wait_text(&call, "this one is 80 x 24.", E2E_WAIT_MS)) << door_dump(&call);
      door_hang_up(&call);
      EXPECT_FALSE(door_wait_exit(&call, E2E_WAIT_MS).killed_at_timeout);
      continue;
    }
    const std::string expected = cast_ballot(&call, VIA_PTY);
    ASSERT_TRUE(door_wait_text(&call, "Press a key..", E2E_WAIT_MS)) << door_dump(&call);
    EXPECT_EQ(spool_ballot(n.spool).ballot, expected);
    door_hang_up(&call);
    EXPECT_FALSE(door_wait_exit(&call, E2E_WAIT_MS).killed_at_timeout);
  }
}

// The idle limit, here of seconds: warned halfway, put back by a key, and
// then the run ends with a line saying why, nothing saved.
TEST(Door, AnIdleCallerIsWarnedAndThenTheDoorCloses) {
  Node n;
  DoorCall call;
  const std::string settings = std::string(TEST_SETTINGS) + "idle_seconds = 4\n";
  ASSERT_TRUE(start_door(&call, n, VIA_PIPES, drop_for(VIA_PIPES, "Ann"), {}, {}, {}, settings))
      << call.error;
  const std::string warning = "No key for a while: the door closes in 2 seconds";
  ASSERT_TRUE(door_wait_text(&call, warning.c_str(), E2E_WAIT_MS)) << door_dump(&call);
  EXPECT_EQ(call.screen.bells, 1);
  door_send(&call, "x");  // a key: the warning goes, the wait starts again
  ASSERT_TRUE(wait_door_page(&call, "INTRO"));
  const auto key_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(door_wait_text(&call, warning.c_str(), E2E_WAIT_MS)) << door_dump(&call);
  EXPECT_TRUE(door_wait_text(&call, "No key for 4 seconds: back to the board", E2E_WAIT_MS))
      << door_dump(&call);
  EXPECT_GE(std::chrono::steady_clock::now() - key_at, std::chrono::seconds(4));
  const PtyExit e = door_wait_exit(&call, E2E_WAIT_MS);
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(call.screen.bells, 2);
  EXPECT_EQ(files_in(n.spool), std::vector<std::string>{});
  EXPECT_EQ(ansi_sys_violation(call.stream), "");
}

// With a spool nothing of the upload settings is needed: a door and a
// plain run start where no settings file is to be found.
TEST(Door, ASpoolNeedsNoSettingsFile) {
  if (access("/etc/ballot/upload.conf", F_OK) == 0)
    GTEST_SKIP() << "/etc/ballot/upload.conf exists on this machine";
  // The program copied where no upload.conf lies beside it.
  TempDir bin, home;
  const std::string exe = bin.file("ballot");
  ASSERT_EQ(std::system(("cp '" + std::string(BALLOT_EXE) + "' '" + exe + "'").c_str()), 0);
  const std::vector<std::string> env = {"HOME=" + home.path,
                                        "XDG_CONFIG_HOME=" + home.file("config")};
  for (const bool door : {true, false}) {
    SCOPED_TRACE(door ? "a door run" : "a plain run");
    Node n;
    n.node.write("door.sys", drop_for(VIA_PIPES, "Ann"));
    DoorCall call;
    DoorCallOptions opt;
    opt.path = exe.c_str();
    opt.via = door ? VIA_PIPES : VIA_PTY;
    opt.cwd = n.node.path.c_str();
    opt.env = env;
    opt.args = {"--ballots", n.spool.path};
    if (door) opt.args.insert(opt.args.begin(), {"--door", n.drop_path()});
    ASSERT_TRUE(door_start_call(&call, opt)) << call.error;
    EXPECT_TRUE(door_wait_text(&call, "Press any key", E2E_WAIT_MS)) << door_dump(&call);
    EXPECT_EQ(call.err_text, "");
    door_hang_up(&call);
    EXPECT_FALSE(door_wait_exit(&call, E2E_WAIT_MS).killed_at_timeout);
  }
}

// Each board's drop file, as the board wrote it, starts a run over the
// link it implies, the handle field filled from its alias.
TEST(Door, EachBoardsDropFileStartsARunOverItsLink) {
  for (const BoardDropFile& b : BOARD_DROP_FILES) {
    SCOPED_TRACE(b.board);
    Node n;
    DoorCall call;
    DoorCallOptions opt;
    opt.pty_rows = b.pty_rows;
    opt.socket_fd = static_cast<int>(b.fields.handle);
    const DoorVia via = b.link == BOARD_SOCKET  ? VIA_SOCKET
                        : b.link == BOARD_PIPES ? VIA_PIPES
                                                : VIA_PTY;
    ASSERT_TRUE(start_door(&call, n, via, b.bytes, {}, {}, opt)) << call.error;
    ASSERT_TRUE(wait_door_page(&call, "OPEN"));
    door_send(&call, "x" + enter_of(via));
    const std::string shown = std::string(b.fields.alias).substr(0, HANDLE_LENGTH);
    EXPECT_TRUE(door_wait_until(
        &call, [&](const VtScreen& s) { return door_shows(s, handle_screen(shown)); }, E2E_WAIT_MS))
        << door_dump(&call);
    EXPECT_EQ(call.err_text, "");
    if (via == VIA_SOCKET) {
      EXPECT_EQ(call.stdout_text, "");
    }
    door_hang_up(&call);
    EXPECT_FALSE(door_wait_exit(&call, E2E_WAIT_MS).killed_at_timeout);
  }
}

}  // namespace
