// The Windows console behind the console seam: keys come in as console
// input records; the screen goes out as the terminal renderer's sequences
// where the console reads them (Windows 10 and later), else the changed
// cells with WriteConsoleOutputW.
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "console/closing_wait.h"
#include "console/conio.h"
#include "console/cp437.h"
#include "console/device.h"
#include "console/key_codes.h"
#include "console/render.h"
#include "console/terminal.h"
#include "console/video.h"

namespace {

using namespace pc_keyboard;

HANDLE in = INVALID_HANDLE_VALUE;
HANDLE out = INVALID_HANDLE_VALUE;
DWORD saved_in_mode = 0;
DWORD saved_out_mode = 0;
CONSOLE_CURSOR_INFO saved_cursor;
WORD saved_attributes = 0;
bool started = false;
bool restored = false;

// The control handler runs on a thread of its own; it and the program's
// thread take turns at the console.
CRITICAL_SECTION console_lock;

// Where the emulated screen sits: the top left of the visible window.
SMALL_RECT window;
bool too_small = false;
bool size_note_up = false;

// What the console shows, as far as this device has drawn it.
unsigned char shown[SCREEN_BYTES];
bool shown_known = false;
int shown_x = -1;
int shown_y = -1;
int shown_shape = -1;

CHAR_INFO row_cells[SCREEN_COLS];

// Where the console reads VT sequences, the screen is drawn as on a
// terminal: the cells' colours sent as colours (a pseudo-console takes the
// attributes' light grey on black for its own default colours), the
// cursor hidden once for an update, and the console given back with its
// default colours.
bool reads_vt = false;
TermView vt_view;
char vt_bytes[RENDER_BUFFER_BYTES];
wchar_t vt_text[RENDER_BUFFER_BYTES];
constexpr RenderMode VT_MODE = {.truecolor = true};
constexpr DWORD VT_OUTPUT_MODE =
    ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;

// Keys translated and not yet handed out; refilled only when empty.
constexpr int QUEUE_SIZE = 1024;
int key_queue[QUEUE_SIZE];
int queue_head = 0;
int queue_tail = 0;

constexpr int RECORDS_PER_READ = 64;
INPUT_RECORD records[RECORDS_PER_READ];

// The console's cursor sizes (percent of the cell) for the PC's shapes.
constexpr DWORD NORMAL_CURSOR_SIZE = 25;
constexpr DWORD SOLID_CURSOR_SIZE = 100;

// The console has ended us (Ctrl-Break, its window closed, a log-off):
// the status Windows gives a program stopped that way.
constexpr UINT STOPPED_STATUS = 0xC000013A;

int window_cols() { return window.Right - window.Left + 1; }
int window_rows() { return window.Bottom - window.Top + 1; }

// True if the window moved or changed size since it was last read.
bool read_window() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return false;
  const bool changed = std::memcmp(&info.srWindow, &window, sizeof window) != 0;
  window = info.srWindow;
  too_small = window_cols() < SCREEN_COLS || window_rows() < SCREEN_ROWS;
  return changed;
}

// The whole window blanked in light grey, as a terminal is cleared: a
// window larger than the screen shows nothing else beside it.
void blank_window() {
  DWORD done = 0;
  const DWORD width = static_cast<DWORD>(window_cols());
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    const COORD start{window.Left, row};
    FillConsoleOutputCharacterW(out, L' ', width, start, &done);
    FillConsoleOutputAttribute(out, 0x07, width, start, &done);
  }
}

void show_size_note() {
  blank_window();
  const COORD corner{window.Left, window.Top};
  DWORD done = 0;
  wchar_t note[5][48];
  std::swprintf(note[0], 48, L"Window too small.");
  std::swprintf(note[1], 48, L"The ballot needs %d x %d;", SCREEN_COLS, SCREEN_ROWS);
  std::swprintf(note[2], 48, L"this one is %d x %d.", window_cols(), window_rows());
  std::swprintf(note[3], 48, L"Enlarge it to go on,");
  std::swprintf(note[4], 48, L"or press Esc to quit.");
  for (SHORT i = 0; i < 5; ++i) {
    if (window.Top + i > window.Bottom) break;
    const COORD at{corner.X, static_cast<SHORT>(corner.Y + i)};
    WriteConsoleOutputCharacterW(out, note[i], static_cast<DWORD>(std::wcslen(note[i])), at, &done);
  }
  CONSOLE_CURSOR_INFO hidden{saved_cursor.dwSize, FALSE};
  SetConsoleCursorInfo(out, &hidden);
  size_note_up = true;
  shown_known = false;
  shown_shape = -1;
  shown_x = -1;
}

bool row_changed(int row) {
  const std::size_t at = static_cast<std::size_t>(2 * row * SCREEN_COLS);
  return !shown_known || std::memcmp(screenaddr + at, shown + at, 2 * SCREEN_COLS) != 0;
}

// A console that draws on a terminal (wine's, a pseudo-console's) hides
// and shows its cursor around every write while the cursor is visible:
// hidden once for the whole update instead, and shown where the update
// leaves it.
void hide_cursor_for_update() {
  if (shown_shape == NOCURSOR) return;
  CONSOLE_CURSOR_INFO hidden{saved_cursor.dwSize, FALSE};
  SetConsoleCursorInfo(out, &hidden);
  shown_shape = -1;
}

// One row's changed span, as one write.
void draw_row(int row) {
  const unsigned char* next = screenaddr + 2 * row * SCREEN_COLS;
  const unsigned char* was = shown + 2 * row * SCREEN_COLS;
  int first = 0;
  int last = SCREEN_COLS - 1;
  if (shown_known) {
    while (first < SCREEN_COLS && std::memcmp(next + 2 * first, was + 2 * first, 2) == 0) ++first;
    if (first == SCREEN_COLS) return;
    while (std::memcmp(next + 2 * last, was + 2 * last, 2) == 0) --last;
  }
  const int n = last - first + 1;
  for (int i = 0; i < n; ++i) {
    // Every glyph of code page 437 is in the Basic Multilingual Plane; the
    // attribute bits are the CGA's, as the console's are.
    row_cells[i].Char.UnicodeChar = static_cast<WCHAR>(cp437_to_unicode(next[2 * (first + i)]));
    row_cells[i].Attributes = next[2 * (first + i) + 1];
  }
  SMALL_RECT target{static_cast<SHORT>(window.Left + first), static_cast<SHORT>(window.Top + row),
                    static_cast<SHORT>(window.Left + last), static_cast<SHORT>(window.Top + row)};
  WriteConsoleOutputW(out, row_cells, COORD{static_cast<SHORT>(n), 1}, COORD{0, 0}, &target);
  std::memcpy(shown + 2 * (row * SCREEN_COLS + first), next + 2 * first,
              static_cast<std::size_t>(2 * n));
}

void place_cursor(int x, int y, int shape) {
  if (shape != shown_shape) {
    CONSOLE_CURSOR_INFO c{shape == SOLIDCURSOR ? SOLID_CURSOR_SIZE : NORMAL_CURSOR_SIZE,
                          shape != NOCURSOR};
    SetConsoleCursorInfo(out, &c);
    shown_shape = shape;
  }
  if (x != shown_x || y != shown_y) {
    const COORD at{static_cast<SHORT>(window.Left + x - 1), static_cast<SHORT>(window.Top + y - 1)};
    SetConsoleCursorPosition(out, at);
    shown_x = x;
    shown_y = y;
  }
}

void write_vt(const char* bytes, std::size_t n) {
  if (n == 0) return;
  const int wide = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(n), vt_text,
                                       static_cast<int>(RENDER_BUFFER_BYTES));
  DWORD written = 0;
  WriteConsoleW(out, vt_text, static_cast<DWORD>(wide), &written, nullptr);
}

// Whether the console acts on the sequences rather than passing them on
// as text (wine's console hands them to its terminal and counts them as
// characters): a move to column 4 must put its cursor there.
bool console_reads_vt() {
  if (!SetConsoleMode(out, VT_OUTPUT_MODE)) return false;
  CONSOLE_SCREEN_BUFFER_INFO before, after;
  if (!GetConsoleScreenBufferInfo(out, &before)) return false;
  SetConsoleCursorPosition(out, COORD{0, before.dwCursorPosition.Y});
  DWORD written = 0;
  WriteConsoleW(out, L"\x1b[4G", 4, &written, nullptr);
  const bool moved = GetConsoleScreenBufferInfo(out, &after) && after.dwCursorPosition.X == 3 &&
                     after.dwCursorPosition.Y == before.dwCursorPosition.Y;
  SetConsoleCursorPosition(out, before.dwCursorPosition);
  if (!moved) SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT);
  return moved;
}

void present_vt() {
  // The sequences place everything relative to the visible window.
  if (read_window()) {
    vt_view.known = false;
    size_note_up = false;
  }
  std::size_t n = 0;
  if (too_small) {
    if (size_note_up) return;
    n = render_too_small(&vt_view, window_cols(), window_rows(), &VT_MODE, vt_bytes);
    size_note_up = true;
  } else {
    const ScreenState next{screenaddr,           console.x,     console.y,
                           console.cursor_shape, console.bells, &screen_damage};
    console.bells = 0;
    n = render_update(&vt_view, &next, &VT_MODE, vt_bytes);
    damage_clear(&screen_damage);
  }
  write_vt(vt_bytes, n);
}

void present_locked() {
  if (!started || restored) return;
  if (reads_vt) {
    present_vt();
    return;
  }
  // A window resized or scrolled away repaints at its new place; the
  // console doesn't report every such change as an event.
  if (read_window()) {
    shown_known = false;
    size_note_up = false;
  }
  if (too_small) {
    if (!size_note_up) show_size_note();
    return;
  }
  bool changed = false;
  for (int row = 0; row < SCREEN_ROWS && !changed; ++row) changed = row_changed(row);
  if (changed) hide_cursor_for_update();
  if (!shown_known) blank_window();
  for (int row = 0; row < SCREEN_ROWS; ++row) draw_row(row);
  shown_known = true;
  for (; console.bells > 0; --console.bells) {
    DWORD written = 0;
    WriteConsoleW(out, L"\a", 1, &written, nullptr);
  }
  place_cursor(console.x, console.y, console.cursor_shape);
}

// Gives the console back: modes, colours, cursor. Safe to call twice.
void restore_console(bool present_first) {
  if (!started || restored) return;
  if (present_first) present_locked();
  restored = true;
  if (reads_vt) {
    const ScreenState last{screenaddr, console.x, console.y, console.cursor_shape, 0, nullptr};
    write_vt(vt_bytes, render_restore(&vt_view, &last, &VT_MODE, vt_bytes));
  } else if (!too_small) {
    const COORD at{static_cast<SHORT>(window.Left + console.x - 1),
                   static_cast<SHORT>(window.Top + console.y - 1)};
    SetConsoleCursorPosition(out, at);
  }
  SetConsoleTextAttribute(out, saved_attributes);
  SetConsoleCursorInfo(out, &saved_cursor);
  SetConsoleMode(in, saved_in_mode);
  SetConsoleMode(out, saved_out_mode);
}

void restore_at_exit() {
  EnterCriticalSection(&console_lock);
  restore_console(true);
  LeaveCriticalSection(&console_lock);
}

// In place of the stop signals: whatever the console asks, the run ends
// here with the console given back.
BOOL WINAPI on_control(DWORD) {
  EnterCriticalSection(&console_lock);
  restore_console(false);
  ExitProcess(STOPPED_STATUS);
}

struct VirtualKey {
  WORD vk;
  Key key;
};

// The keys the console names by virtual key; everything else is text.
constexpr VirtualKey VIRTUAL_KEYS[] = {
    {VK_HOME, HOME},    {VK_UP, UP},          {VK_PRIOR, PGUP},    {VK_LEFT, LEFT},
    {VK_CLEAR, CENTRE}, {VK_RIGHT, RIGHT},    {VK_END, END},       {VK_DOWN, DOWN},
    {VK_NEXT, PGDN},    {VK_INSERT, INS},     {VK_DELETE, DEL},    {VK_F1, F1},
    {VK_F2, F2},        {VK_F3, F3},          {VK_F4, F4},         {VK_F5, F5},
    {VK_F6, F6},        {VK_F7, F7},          {VK_F8, F8},         {VK_F9, F9},
    {VK_F10, F10},      {VK_F11, F11},        {VK_F12, F12},       {VK_RETURN, ENTER},
    {VK_TAB, TAB},      {VK_BACK, BACKSPACE}, {VK_ESCAPE, ESCAPE},
};

// Ctrl-Space and Ctrl-@ give the NUL key, 0 then 3, as on the PC.
constexpr int NUL_KEY = E + k::CTRL_AT;

constexpr DWORD CTRL_KEYS = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD ALT_KEYS = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// Ctrl wins over Alt, as on the PC.
Column column_of(DWORD state) {
  if (state & CTRL_KEYS) return WITH_CTRL;
  if (state & ALT_KEYS) return WITH_ALT;
  if (state & SHIFT_PRESSED) return WITH_SHIFT;
  return UNMODIFIED;
}

// A character as the PC would have it. A glyph whose code is a control
// code would act as that key, so it is dropped with those code page 437
// lacks.
int typed_code(wchar_t u) {
  const int c = unicode_to_cp437(static_cast<char32_t>(u));
  return c >= 0x20 ? c : 0;
}

// The PC code of one key press, or 0 for one a PC keyboard would not give.
int translate(const KEY_EVENT_RECORD& k) {
  const DWORD state = k.dwControlKeyState;
  for (const VirtualKey& v : VIRTUAL_KEYS) {
    if (v.vk == k.wVirtualKeyCode) return key_code(v.key, column_of(state));
  }
  const wchar_t u = k.uChar.UnicodeChar;
  if (u == 0) return 0;  // a modifier alone, or a key without a character
  // Ctrl and Alt together with a character is AltGr typing it.
  const bool alt_gr = (state & CTRL_KEYS) && (state & ALT_KEYS);
  if ((state & CTRL_KEYS) && !alt_gr) {
    if (u == L' ' || u == L'@' || u == 0x00) return NUL_KEY;
    return u < 0x20 ? u : 0;
  }
  if ((state & ALT_KEYS) && !alt_gr) return 0;
  return typed_code(u);
}

void queue_push(int key) {
  const int next = (queue_tail + 1) % QUEUE_SIZE;
  if (next == queue_head) return;
  key_queue[queue_tail] = key;
  queue_tail = next;
}

void take_key(int code) {
  if (code == 0) return;
  if (too_small) {
    // The voter can't see the screen: typing goes nowhere, Esc quits.
    if (code == k::ESC) std::exit(0);
    return;
  }
  queue_push(code);
}

void read_input() {
  DWORD n = 0;
  if (!ReadConsoleInputW(in, records, RECORDS_PER_READ, &n)) {
    // The console has gone away, as a terminal can.
    std::exit(EXIT_TERMINAL_LOST);
  }
  for (DWORD i = 0; i < n; ++i) {
    const INPUT_RECORD& r = records[i];
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    if (r.EventType == KEY_EVENT && k.bKeyDown) {
      const int code = translate(k);
      const int repeats = k.wRepeatCount > 0 ? k.wRepeatCount : 1;
      for (int j = 0; j < repeats; ++j) take_key(code);
    } else if (r.EventType == KEY_EVENT && k.wVirtualKeyCode == VK_MENU &&
               k.uChar.UnicodeChar != 0) {
      // A character typed as Alt and its number on the keypad comes with
      // the release of Alt.
      take_key(typed_code(k.uChar.UnicodeChar));
    } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      // Keys typed before the resize are taken at the size they were typed at.
      device_present();
    }
  }
}

}  // namespace

void terminal_start() {
  in = GetStdHandle(STD_INPUT_HANDLE);
  out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleMode(in, &saved_in_mode) || !GetConsoleMode(out, &saved_out_mode) ||
      !GetConsoleScreenBufferInfo(out, &info) || !GetConsoleCursorInfo(out, &saved_cursor)) {
    std::fprintf(stderr, "ballot: needs a console window on standard input and output\n");
    std::exit(EXIT_NO_TERMINAL);
  }
  saved_attributes = info.wAttributes;
  InitializeCriticalSection(&console_lock);
  // Keys one by one, unechoed, Ctrl-C a key like any other; resizes as
  // events. Quick edit is left as the voter set it.
  SetConsoleMode(in, ENABLE_WINDOW_INPUT);
  // Processed output only sounds the bell where the cells are written
  // directly.
  read_window();
  reads_vt = console_reads_vt();
  term_view_reset(&vt_view);
  started = true;
  std::atexit(restore_at_exit);
  SetConsoleCtrlHandler(on_control, TRUE);
}

void device_present() {
  EnterCriticalSection(&console_lock);
  present_locked();
  LeaveCriticalSection(&console_lock);
}

int device_read_key() {
  for (;;) {
    if (queue_head != queue_tail) {
      const int key = key_queue[queue_head];
      queue_head = (queue_head + 1) % QUEUE_SIZE;
      return key;
    }
    read_input();
  }
}

void closing_wait() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  // Keys typed ahead would close the window before the notice is read.
  queue_head = queue_tail;
  FlushConsoleInputBuffer(in);
  // Under the notice, in its colour, so the voter knows what closes it.
  cputs(CLOSING_PROMPT);
  device_present();
  device_read_key();
}
