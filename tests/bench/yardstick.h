// The near-limit "compact" encoder as a yardstick: the fewest bytes it
// finds for each screen after the one before. It is not ours and is not in
// the repository; the benchmarks use it where it has been built, in
// BALLOT_YARDSTICK (default: the folder `shared/yardstick` beside the
// repository), and say so where it is absent.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/video.h"

struct Yardstick {
  std::string compact;  // the program, or empty where it is absent
  std::string why_absent;
};

inline Yardstick find_yardstick() {
  const char* set = std::getenv("BALLOT_YARDSTICK");
  const std::string dir = set != nullptr && *set != '\0'
                              ? std::string(set)
                              : std::string(BALLOT_SOURCE_DIR) + "/../shared/yardstick";
  Yardstick y;
  const std::string exe = dir + "/build/compact";
  if (access(exe.c_str(), X_OK) == 0)
    y.compact = exe;
  else
    y.why_absent = "the yardstick is absent: no " + exe +
                   " (run make in it, or name its folder in BALLOT_YARDSTICK)";
  return y;
}

// What compact found for each screen after the one before (the first from
// its blank screen), and the stream it would send.
struct YardstickRun {
  std::vector<long> change_bytes;
  std::vector<std::size_t> change_end;  // each change's end in `stream`
  std::string stream;
  std::string error;
};

// Screens are SCREEN_BYTES each, character then attribute. flags: compact's
// options (--bold, --plain).
inline YardstickRun run_yardstick(const Yardstick& y,
                                  const std::vector<std::vector<unsigned char>>& screens,
                                  const std::string& flags) {
  YardstickRun r;
  char tmpl[] = "/tmp/ballot-yardstick-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    r.error = "no folder for the screens";
    return r;
  }
  const std::string dir = tmpl;
  std::string cmd = y.compact + " " + flags + " -o " + dir + "/stream";
  for (std::size_t i = 0; i < screens.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05zu.bin", i);
    std::ofstream(dir + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(screens[i].data()),
               static_cast<std::streamsize>(screens[i].size()));
    cmd += " " + dir + name;
  }
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    r.error = "cannot run " + y.compact;
  } else {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
      std::istringstream in(line);
      std::string kind, file;
      int n = 0;
      long page = 0, change = 0;
      std::size_t end = 0;
      if (in >> kind && kind == "screen" && in >> n >> file >> page >> change >> end) {
        r.change_bytes.push_back(change);
        r.change_end.push_back(end);
      }
    }
    const int status = pclose(p);
    if (status != 0 || r.change_bytes.size() != screens.size()) r.error = "compact failed: " + cmd;
  }
  std::ifstream s(dir + "/stream", std::ios::binary);
  r.stream.assign(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

// The bytes of stream[from, to) with each glyph sent as one byte of code
// page 437 (a board's caller) instead of UTF-8: the continuation bytes
// left out.
inline long cp437_bytes(const std::string& stream, std::size_t from, std::size_t to) {
  long n = 0;
  for (std::size_t i = from; i < to; ++i) {
    const auto b = static_cast<unsigned char>(stream[i]);
    n += !(b >= 0x80 && b < 0xC0);
  }
  return n;
}

// The bytes of stream[from, to) with every colour of every SGR sent as
// 24-bit RGB (38;2;r;g;b, 48;2;r;g;b), the way the ballot sends exact CGA
// colours: compact's choice of sequences kept, their cost in that mode.
inline long truecolor_bytes(const std::string& stream, std::size_t from, std::size_t to,
                            const unsigned long* cga_rgb, const int* pc_to_ansi) {
  int ansi_to_pc[8];
  for (int pc = 0; pc < 8; ++pc) ansi_to_pc[pc_to_ansi[pc]] = pc;
  auto rgb_len = [&](int pc) {
    char buf[64];
    const unsigned long c = cga_rgb[pc];
    return std::snprintf(buf, sizeof buf, "%lu;%lu;%lu", c >> 16, (c >> 8) & 0xFF, c & 0xFF);
  };
  long n = 0;
  for (std::size_t i = from; i < to;) {
    // ESC [ params m: each colour parameter costs its 24-bit form.
    std::size_t j = i + 2;
    if (stream[i] == '\x1b' && i + 1 < to && stream[i + 1] == '[') {
      while (j < to && ((stream[j] >= '0' && stream[j] <= '9') || stream[j] == ';')) ++j;
      if (j < to && stream[j] == 'm') {
        long len = 3;  // ESC [ ... m
        bool first = true;
        std::istringstream params(stream.substr(i + 2, j - i - 2));
        std::string p;
        while (std::getline(params, p, ';')) {
          const int v = p.empty() ? 0 : std::atoi(p.c_str());
          len += first ? 0 : 1;
          first = false;
          if (v >= 30 && v <= 37)
            len += 5 + rgb_len(ansi_to_pc[v - 30]);
          else if (v >= 90 && v <= 97)
            len += 5 + rgb_len(8 + ansi_to_pc[v - 90]);
          else if (v >= 40 && v <= 47)
            len += 5 + rgb_len(ansi_to_pc[v - 40]);
          else
            len += static_cast<long>(p.size());
        }
        n += len;
        i = j + 1;
        continue;
      }
    }
    ++n;
    ++i;
  }
  return n;
}

// ---- compact's stream as a board's caller would have to be sent it ----
//
// ANSI.SYS knows CUP, CUF, CUB, CUU, CUD, ED 2 (after which the cursor
// is not known: callers' terminals differ), EL and SGR 0, 1, 5, 30-37 and 40-47, and a carriage
// return; it wraps at once at the last column (so the cursor is not known after it), and a caller's
// terminal may take a line feed as a new line. Each screen of compact's stream is sent here with
// its glyphs, its choice of cells and its SGR points kept, and each of the rest lowered to those
// sequences: a move to where compact's cursor is by the shortest of them,
// ECH as spaces, ED from the cursor as EL on each row, SGR 22 or 25 (which
// ANSI.SYS lacks) as a reset and the whole pen. Not the fewest bytes an
// encoder with those sequences alone could find, but compact's own
// choices at their cost there.
struct AnsiSysLowering {
  // compact's cursor (xterm's: a wrap pending at the last column) and the
  // caller's (-1: not known).
  int row = 0, col = 0;
  bool wrap = false;
  int at_row = 0, at_col = 0;
  int fg = -1, bg = 0;  // ANSI 0-7, -1 the default
  bool bold = false, blink = false;
};

inline int decimal_length(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// CSI n and a final, the count left out for 1.
inline long csi_count_bytes(int n) { return 3 + (n == 1 ? 0 : decimal_length(n)); }

// The shortest of ANSI.SYS's moves from where the caller's cursor is to
// compact's.
inline long ansi_sys_move(AnsiSysLowering* s, int row, int col) {
  if (s->at_row == row && s->at_col == col) return 0;
  long best = 3 + (row == 0 && col == 0
                       ? 0
                       : decimal_length(row + 1) + (col == 0 ? 0 : 1 + decimal_length(col + 1)));
  if (s->at_row >= 0 && s->at_col >= 0) {
    const long down = row == s->at_row ? 0 : csi_count_bytes(std::abs(row - s->at_row));
    const long along = col == s->at_col ? 0 : csi_count_bytes(std::abs(col - s->at_col));
    best = std::min(best, down + along);
    best = std::min(best, down + 1 + (col == 0 ? 0 : csi_count_bytes(col)));  // CR first
  }
  s->at_row = row;
  s->at_col = col;
  return best;
}

// The caller's cursor moved on by n cells written.
inline void ansi_sys_written(AnsiSysLowering* s, int n) {
  s->at_col += n;
  if (s->at_col >= 80) s->at_row = s->at_col = -1;
}

inline long ansi_sys_bytes(AnsiSysLowering* s, const std::string& stream, std::size_t from,
                           std::size_t to) {
  constexpr int ROWS = 25, COLS = 80;
  long n = 0;
  auto place = [&]() {
    if (s->wrap) {  // xterm's deferred wrap: the glyph goes to the next row
      s->row = std::min(s->row + 1, ROWS - 1);
      s->col = 0;
      s->wrap = false;
    }
    n += ansi_sys_move(s, s->row, s->col);
  };
  for (std::size_t i = from; i < to;) {
    const auto b = static_cast<unsigned char>(stream[i]);
    if (b == 0x1B && i + 1 < to && stream[i + 1] == 'M') {  // RI
      s->row = std::max(s->row - 1, 0);
      s->wrap = false;
      i += 2;
      continue;
    }
    if (b == 0x1B && i + 1 < to && stream[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < to && ((stream[j] >= '0' && stream[j] <= '9') || stream[j] == ';')) ++j;
      const std::string params = stream.substr(i + 2, j - i - 2);
      const char final = j < to ? stream[j] : '\0';
      std::vector<int> p;
      std::istringstream in(params);
      for (std::string x; std::getline(in, x, ';');)
        p.push_back(x.empty() ? 0 : std::atoi(x.c_str()));
      const int p0 = p.empty() ? 0 : p[0];
      const int count = p0 == 0 ? 1 : p0;
      switch (final) {
        case 'H':
          s->row = (p0 == 0 ? 1 : p0) - 1;
          s->col = (p.size() > 1 && p[1] > 0 ? p[1] : 1) - 1;
          s->wrap = false;
          break;
        case 'A':
          s->row = std::max(s->row - count, 0), s->wrap = false;
          break;
        case 'B':
          s->row = std::min(s->row + count, ROWS - 1), s->wrap = false;
          break;
        case 'C':
          s->col = std::min(s->col + count, COLS - 1), s->wrap = false;
          break;
        case 'D':
          s->col = std::max(s->col - count, 0), s->wrap = false;
          break;
        case 'G':
          s->col = count - 1, s->wrap = false;
          break;
        case 'd':
          s->row = count - 1, s->wrap = false;
          break;
        case 'K':
          place();
          n += 3;
          break;
        case 'X':  // as spaces in the pen
          place();
          n += count;
          ansi_sys_written(s, count);
          break;
        case 'J':
          if (p0 == 2) {
            n += 4;
            // ANSI.SYS homes the cursor; callers' terminals differ.
            s->at_row = s->at_col = -1;
          } else {
            place();
            n += 3;
            for (int r = s->row + 1; r < ROWS; ++r) n += ansi_sys_move(s, r, 0) + 3;
          }
          break;
        case 'm': {
          bool lacks = false;
          for (const int v : p) {
            lacks = lacks || v == 22 || v == 25;
            if (v == 0) s->fg = -1, s->bg = -1, s->bold = s->blink = false;
            if (v == 1) s->bold = true;
            if (v == 22) s->bold = false;
            if (v == 5) s->blink = true;
            if (v == 25) s->blink = false;
            if (v >= 30 && v <= 37) s->fg = v - 30;
            if (v >= 40 && v <= 47) s->bg = v - 40;
          }
          if (p.empty()) s->fg = -1, s->bg = -1, s->bold = s->blink = false;
          if (!lacks) {
            n += static_cast<long>(j - i + 1);
          } else {
            n += 3 + 1 + (s->bold ? 2 : 0) + (s->blink ? 2 : 0) + (s->fg >= 0 ? 3 : 0) +
                 (s->bg >= 0 ? 3 : 0);
          }
          break;
        }
        default:
          n += static_cast<long>(j - i + 1);  // as it is
      }
      i = j + 1;
      continue;
    }
    if (b == '\r') {
      s->col = 0;
      s->wrap = false;
    } else if (b == '\n') {
      s->row = std::min(s->row + 1, ROWS - 1);
    } else if (b == '\b') {
      s->col = std::max(s->col - (s->wrap ? 0 : 1), 0);
      s->wrap = false;
    } else if (b >= 0x20 && !(b >= 0x80 && b < 0xC0)) {
      // A glyph (its UTF-8 continuation bytes skipped): one byte there.
      place();
      ++n;
      ansi_sys_written(s, 1);
      if (s->col == COLS - 1)
        s->wrap = true;
      else
        ++s->col;
    }
    ++i;
  }
  return n;
}
