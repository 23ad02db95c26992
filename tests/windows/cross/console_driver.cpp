// console_driver SCRIPT LOG PROGRAM
//
// Starts PROGRAM on this console and plays SCRIPT against it, one step a
// line, the way a voter at a Windows console would:
//
//   screen X Y SHAPE HEX  wait until the window shows these 80 x 25 cells
//                         (character and attribute bytes, code page 437,
//                         in hex) and the cursor at column X, row Y with
//                         SHAPE (0 hidden, 1 solid, 2 normal)
//   row N TEXT            wait until row N of the window begins with TEXT
//   key CODE              type one PC key: 1-255, or extended(second code)
//   alt CODE              type code page 437 character CODE as Alt and its
//                         number on the keypad
//   detach                type the next key with this driver off the
//                         console, so the program is its only process;
//                         then come back
//   running               the program must still be running a while later
//   exit CODE             the program must end with this status, the
//                         console's modes, cursor and colours as they were
//
// Failures go to LOG; the status is 0 only when every step held.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/cp437.h"
#include "console/pc_keys.h"
#include "console/printf_format.h"
#include "console/video.h"

namespace {

constexpr DWORD SCREEN_WAIT_MS = 20000;
constexpr DWORD EXIT_WAIT_MS = 20000;
constexpr DWORD STILL_RUNNING_MS = 1500;
constexpr DWORD DETACHED_MS = 2000;

std::FILE* log_file = nullptr;
HANDLE in = INVALID_HANDLE_VALUE;
HANDLE out = INVALID_HANDLE_VALUE;
PROCESS_INFORMATION child{};
int line_number = 0;

PRINTF_FORMAT(1, 2) [[noreturn]] void fail(const char* format, ...) {
  std::fprintf(log_file, "script line %d: ", line_number);
  va_list args;
  va_start(args, format);
  std::vfprintf(log_file, format, args);
  va_end(args);
  std::fputc('\n', log_file);
  std::fclose(log_file);
  if (child.hProcess != nullptr) TerminateProcess(child.hProcess, 99);
  std::exit(1);
}

void open_console() {
  in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   nullptr, OPEN_EXISTING, 0, nullptr);
  out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE)
    fail("no console (error %lu)", GetLastError());
}

// ---- Keys, as a PC keyboard's keys reach a Windows console ----

struct ExtendedKey {
  int second_code;
  WORD vk;
};

constexpr ExtendedKey EXTENDED_KEYS[] = {
    {pc_key::HOME, VK_HOME},  {pc_key::UP, VK_UP},       {pc_key::PGUP, VK_PRIOR},
    {pc_key::LEFT, VK_LEFT},  {pc_key::RIGHT, VK_RIGHT}, {pc_key::END, VK_END},
    {pc_key::DOWN, VK_DOWN},  {pc_key::PGDN, VK_NEXT},   {pc_key::INS, VK_INSERT},
    {pc_key::DEL, VK_DELETE}, {pc_key::F1, VK_F1},       {pc_key::F10, VK_F10},
};

struct KeyPress {
  WORD vk;
  wchar_t ch;
  DWORD state;
};

KeyPress press_for(int code) {
  if (code >= EXTENDED_KEY) {
    for (const ExtendedKey& k : EXTENDED_KEYS) {
      // The grey cursor keys are the console's enhanced keys.
      if (extended(k.second_code) == code)
        return {k.vk, 0, k.vk < VK_F1 ? static_cast<DWORD>(ENHANCED_KEY) : 0};
    }
    fail("no key here gives the extended code %d", code - EXTENDED_KEY);
  }
  switch (code) {
    case pc_key::BACKSPACE:
      return {VK_BACK, 8, 0};
    case pc_key::TAB:
      return {VK_TAB, 9, 0};
    case pc_key::ENTER:
      return {VK_RETURN, 13, 0};
    case pc_key::ESC:
      return {VK_ESCAPE, 27, 0};
    default:
      break;
  }
  if (code >= 1 && code <= 26)
    return {static_cast<WORD>('A' + code - 1), static_cast<wchar_t>(code), LEFT_CTRL_PRESSED};
  if (code < 0x20 || code > 0xFF) fail("no key gives the code %d", code);
  const wchar_t ch = static_cast<wchar_t>(cp437_to_unicode(static_cast<unsigned char>(code)));
  WORD vk = VK_PACKET;  // as the console delivers a character typed by other means
  DWORD state = 0;
  if (ch >= L'a' && ch <= L'z') vk = static_cast<WORD>(ch - L'a' + 'A');
  if (ch >= L'A' && ch <= L'Z') {
    vk = static_cast<WORD>(ch);
    state = SHIFT_PRESSED;
  }
  if (ch >= L'0' && ch <= L'9') vk = static_cast<WORD>(ch);
  if (ch == L' ') vk = VK_SPACE;
  return {vk, ch, state};
}

void write_records(const INPUT_RECORD* r, DWORD n) {
  DWORD written = 0;
  if (!WriteConsoleInputW(in, r, n, &written) || written != n) fail("could not type");
}

INPUT_RECORD key_record(bool down, WORD vk, wchar_t ch, DWORD state) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

void type_key(int code) {
  const KeyPress p = press_for(code);
  const INPUT_RECORD r[2] = {key_record(true, p.vk, p.ch, p.state),
                             key_record(false, p.vk, p.ch, p.state)};
  write_records(r, 2);
}

// As the console reports it: Alt held, the digits pressed and released on
// the keypad, and the character with the release of Alt.
void type_alt_code(int code) {
  if (code < 1 || code > 255) fail("no character %d", code);
  const INPUT_RECORD alt = key_record(true, VK_MENU, 0, LEFT_ALT_PRESSED);
  write_records(&alt, 1);
  const std::string digits = std::to_string(code);
  for (char d : digits) {
    const WORD vk = static_cast<WORD>(VK_NUMPAD0 + (d - '0'));
    const INPUT_RECORD press[2] = {key_record(true, vk, 0, LEFT_ALT_PRESSED),
                                   key_record(false, vk, 0, LEFT_ALT_PRESSED)};
    write_records(press, 2);
  }
  const wchar_t ch = static_cast<wchar_t>(cp437_to_unicode(static_cast<unsigned char>(code)));
  const INPUT_RECORD release = key_record(false, VK_MENU, ch, 0);
  write_records(&release, 1);
}

// ---- The screen ----

struct Expected {
  unsigned char cells[SCREEN_BYTES];
  int x, y, shape;
};

CHAR_INFO shown[SCREEN_CELLS];

// Empty when the window shows `e`, otherwise what differs.
std::string difference(const Expected& e) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return "cannot read the console";
  SMALL_RECT from{info.srWindow.Left, info.srWindow.Top,
                  static_cast<SHORT>(info.srWindow.Left + SCREEN_COLS - 1),
                  static_cast<SHORT>(info.srWindow.Top + SCREEN_ROWS - 1)};
  if (!ReadConsoleOutputW(out, shown, COORD{SCREEN_COLS, SCREEN_ROWS}, COORD{0, 0}, &from)) {
    return "cannot read the cells";
  }
  std::string why;
  int differing = 0;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    const wchar_t want_ch = static_cast<wchar_t>(cp437_to_unicode(e.cells[2 * i]));
    const int want_attr = e.cells[2 * i + 1];
    const wchar_t ch = shown[i].Char.UnicodeChar;
    const int attr = shown[i].Attributes & 0xFF;
    if (ch == want_ch && attr == want_attr) continue;
    if (++differing <= 8) {
      char line[128];
      std::snprintf(line, sizeof line, "  row %d col %d: U+%04X attr %02X, want U+%04X attr %02X\n",
                    i / SCREEN_COLS + 1, i % SCREEN_COLS + 1, static_cast<unsigned>(ch),
                    static_cast<unsigned>(attr), static_cast<unsigned>(want_ch),
                    static_cast<unsigned>(want_attr));
      why += line;
    }
  }
  if (differing > 0) why = std::to_string(differing) + " cells differ:\n" + why;
  CONSOLE_CURSOR_INFO cursor;
  GetConsoleCursorInfo(out, &cursor);
  const bool visible = cursor.bVisible != FALSE;
  if (visible != (e.shape != 0) || (visible && (cursor.dwSize > 50) != (e.shape == 1))) {
    why += "cursor shape: visible " + std::to_string(visible) + " size " +
           std::to_string(cursor.dwSize) + ", want shape " + std::to_string(e.shape) + "\n";
  }
  const int x = info.dwCursorPosition.X - info.srWindow.Left + 1;
  const int y = info.dwCursorPosition.Y - info.srWindow.Top + 1;
  if (e.shape != 0 && (x != e.x || y != e.y)) {
    why += "cursor at " + std::to_string(x) + "," + std::to_string(y) + ", want " +
           std::to_string(e.x) + "," + std::to_string(e.y) + "\n";
  }
  return why;
}

void wait_for_screen(const Expected& e) {
  const DWORD start = GetTickCount();
  std::string why;
  for (;;) {
    const bool ended = WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0;
    why = difference(e);
    if (why.empty()) return;
    if (ended) {
      DWORD code = 0;
      GetExitCodeProcess(child.hProcess, &code);
      why = "the program ended with status " + std::to_string(code) + "\n" + why;
      break;
    }
    if (GetTickCount() - start > SCREEN_WAIT_MS) break;
    Sleep(5);
  }
  fail("the screen never came:\n%s", why.c_str());
}

// Row `row` (1-based) of the window as text, its first `length` cells.
std::wstring window_row(int row, int length) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return L"";
  SMALL_RECT from{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + row - 1),
                  static_cast<SHORT>(info.srWindow.Left + length - 1),
                  static_cast<SHORT>(info.srWindow.Top + row - 1)};
  if (!ReadConsoleOutputW(out, shown, COORD{static_cast<SHORT>(length), 1}, COORD{0, 0}, &from)) {
    return L"";
  }
  std::wstring text;
  for (int i = 0; i < length; ++i) text += shown[i].Char.UnicodeChar;
  return text;
}

void wait_for_row(int row, const char* text) {
  const std::wstring want(text, text + std::strlen(text));
  const DWORD start = GetTickCount();
  while (window_row(row, static_cast<int>(want.size())) != want) {
    if (GetTickCount() - start > SCREEN_WAIT_MS) fail("row %d never began with \"%s\"", row, text);
    Sleep(5);
  }
}

bool parse_screen(const char* text, Expected* e) {
  int used = 0;
  if (std::sscanf(text, "%d %d %d %n", &e->x, &e->y, &e->shape, &used) != 3) return false;
  const char* hex = text + used;
  for (int i = 0; i < SCREEN_BYTES; ++i) {
    unsigned v = 0;
    if (std::sscanf(hex + 2 * i, "%2x", &v) != 1) return false;
    e->cells[i] = static_cast<unsigned char>(v);
  }
  return true;
}

// ---- The console as it was before the program ----

struct ConsoleModes {
  DWORD in_mode, out_mode;
  CONSOLE_CURSOR_INFO cursor;
  WORD attributes;
};

ConsoleModes current_modes() {
  ConsoleModes m{};
  GetConsoleMode(in, &m.in_mode);
  GetConsoleMode(out, &m.out_mode);
  GetConsoleCursorInfo(out, &m.cursor);
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(out, &info);
  m.attributes = info.wAttributes;
  return m;
}

ConsoleModes before;

void expect_exit(unsigned long status) {
  if (WaitForSingleObject(child.hProcess, EXIT_WAIT_MS) != WAIT_OBJECT_0)
    fail("the program did not end");
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  if (code != status) fail("the program ended with status %lu, want %lu", code, status);
  const ConsoleModes after = current_modes();
  if (after.in_mode != before.in_mode || after.out_mode != before.out_mode) {
    fail("modes left %lx/%lx, were %lx/%lx", after.in_mode, after.out_mode, before.in_mode,
         before.out_mode);
  }
  if (after.cursor.bVisible != before.cursor.bVisible ||
      after.cursor.dwSize != before.cursor.dwSize) {
    fail("cursor left visible %d size %lu", after.cursor.bVisible, after.cursor.dwSize);
  }
  if (after.attributes != before.attributes)
    fail("colours left %x, were %x", after.attributes, before.attributes);
}

// The program becomes the console's only process for one key.
void type_detached(int code) {
  SuspendThread(child.hThread);
  type_key(code);
  CloseHandle(in);
  CloseHandle(out);
  FreeConsole();
  ResumeThread(child.hThread);
  // Room for the program to take the key and reach the end of its run
  // (milliseconds of work) before this driver is back on the console.
  Sleep(DETACHED_MS);
  if (!AttachConsole(child.dwProcessId)) {
    DWORD status = 0;
    if (GetExitCodeProcess(child.hProcess, &status) && status != STILL_ACTIVE) {
      fail("the program ended with status %lu instead of waiting", status);
    }
    fail("could not attach again (error %lu)", GetLastError());
  }
  open_console();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: console_driver SCRIPT LOG PROGRAM\n");
    return 2;
  }
  log_file = std::fopen(argv[2], "w");
  std::FILE* script = std::fopen(argv[1], "r");
  if (log_file == nullptr || script == nullptr) return 2;
  open_console();
  before = current_modes();

  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (!CreateProcessA(nullptr, argv[3], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &child)) {
    fail("cannot start %s (error %lu)", argv[3], GetLastError());
  }
  static char line[2 * SCREEN_BYTES + 64];
  static Expected expected;
  bool detach_next = false;
  while (std::fgets(line, sizeof line, script) != nullptr) {
    ++line_number;
    char word[16] = {};
    int used = 0;
    if (std::sscanf(line, "%15s %n", word, &used) != 1) continue;
    const char* rest = line + used;
    if (std::strcmp(word, "screen") == 0) {
      if (!parse_screen(rest, &expected)) fail("bad screen line");
      wait_for_screen(expected);
    } else if (std::strcmp(word, "row") == 0) {
      int row = 0;
      int text_at = 0;
      if (std::sscanf(rest, "%d %n", &row, &text_at) != 1) fail("bad row line");
      std::string text = rest + text_at;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      wait_for_row(row, text.c_str());
    } else if (std::strcmp(word, "key") == 0) {
      const int code = std::atoi(rest);
      if (detach_next) {
        type_detached(code);
      } else {
        type_key(code);
      }
      detach_next = false;
    } else if (std::strcmp(word, "alt") == 0) {
      type_alt_code(std::atoi(rest));
    } else if (std::strcmp(word, "detach") == 0) {
      detach_next = true;
    } else if (std::strcmp(word, "running") == 0) {
      if (WaitForSingleObject(child.hProcess, STILL_RUNNING_MS) != WAIT_TIMEOUT)
        fail("the program did not wait");
    } else if (std::strcmp(word, "exit") == 0) {
      expect_exit(std::strtoul(rest, nullptr, 10));
    } else {
      fail("unknown step %s", word);
    }
  }
  std::fclose(log_file);
  return 0;
}
