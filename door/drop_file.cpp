/*
 * Reads a drop file into memory, tells its kind from its first line and line count, and fills a
 * DropFile from a table of line numbers. read_drop_file handles the file and passes the text to
 * parse_drop_file, which splits it, picks a table and hands each listed line to take_field. The
 * lines are views into the text, but the alias is copied out. The first fault stops the work with
 * one message in error, and fields already taken stay in *out.
 */
#include "door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

enum FieldType { COMM_TYPE, HANDLE, ALIAS, MINUTES, EMULATION, GRAPHICS, NODE };

struct Field {
  int line;  // 1-based
  FieldType type;
  const char* what;
};

// Fields are taken in table order: comm type and handle come first, so a fault in a later field
// still leaves the caller's connection in *out for the refusal.
constexpr Field DOOR32_FIELDS[] = {
    {1, COMM_TYPE, "comm type"},  {2, HANDLE, "comm handle"},   {7, ALIAS, "alias"},
    {9, MINUTES, "minutes left"}, {10, EMULATION, "emulation"}, {11, NODE, "node"},
};
constexpr Field DOOR_SYS_FIELDS[] = {
    {4, NODE, "node"},
    {19, MINUTES, "minutes left"},
    {20, GRAPHICS, "graphics mode"},
    {36, ALIAS, "alias"},
};
// The older form stops before the alias line: the user's name stands in.
constexpr Field DOOR_SYS_OLD_FIELDS[] = {
    {4, NODE, "node"},
    {10, ALIAS, "user name"},
    {19, MINUTES, "minutes left"},
    {20, GRAPHICS, "graphics mode"},
};

constexpr int DOOR32_LINES = 11;
constexpr int DOOR_SYS_LINES = 52;
constexpr int DOOR_SYS_OLD_LINES = 31;
// Must cover the highest line number in the field tables, which is 36.
constexpr int LINES_KEPT = DOOR_SYS_LINES;

// DOOR32.SYS emulations: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGraphics;
// all but ASCII draw ANSI.
constexpr long EMULATION_ASCII = 0;
constexpr long EMULATION_MAX = 4;

// DOOR.SYS graphics modes, and whether each draws ANSI.
struct GraphicsMode {
  const char* code;
  bool ansi;
};
constexpr GraphicsMode GRAPHICS_MODES[] = {
    {"GR", true}, {"RIP", true}, {"NG", false}, {"7E", false}};

struct Bounds {
  FieldType type;
  long min, max;
};
// Both ends are allowed. A numeric field type needs a row here, since take_field uses the result
// of bounds_of without a null test.
constexpr Bounds NUMBER_BOUNDS[] = {
    {COMM_TYPE, COMM_LOCAL, COMM_TELNET},
    // A handle that is no socket of ours (ENiGMA's -1, the board's own
    // socket number) means standard I/O: only a non-number is refused.
    {HANDLE, -DROP_HANDLE_MAX, DROP_HANDLE_MAX},
    {MINUTES, 0, DROP_MINUTES_MAX},
    {EMULATION, 0, EMULATION_MAX},
    {NODE, 0, DROP_NODE_MAX},
};

// A drop file is a few hundred bytes; this is far more.
constexpr std::size_t FILE_MAX = 16 * 1024;
// The extra byte tells a file of exactly FILE_MAX bytes from a longer one.
char file_text[FILE_MAX + 1];

struct Line {
  const char* p;
  std::size_t n;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

Line trimmed(Line l) {
  while (l.n > 0 && is_blank(l.p[0])) ++l.p, --l.n;
  while (l.n > 0 && is_blank(l.p[l.n - 1])) --l.n;
  return l;
}

// A value quoted in an error line: printable ASCII only, cut short, so
// nothing from the file reaches a terminal as a control sequence.
void quote(Line l, char* out, std::size_t size) {
  constexpr std::size_t SHOWN = 40;
  std::size_t k = 0;
  // Four bytes stay free for the dots and the terminator; a value of 41 bytes shows 40 and then
  // the dots.
  for (std::size_t i = 0; i < l.n && i < SHOWN && k + 4 < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(l.p[i]);
    out[k++] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  if (l.n > SHOWN && k + 4 < size) {
    std::memcpy(out + k, "...", 3);
    k += 3;
  }
  out[k] = '\0';
}

// Splits text into lines ending in LF or CR LF; the last line may lack
// its end. Returns the number of lines, counting those past `max`.
int split_lines(const char* text, std::size_t length, Line* lines, int max) {
  // An empty line counts, with length 0, but an LF at the very end does not begin another line: A
  // LF LF B LF is three lines.
  int count = 0;
  std::size_t start = 0;
  while (start < length) {
    const void* lf = std::memchr(text + start, '\n', length - start);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : length;
    std::size_t n = end - start;
    if (n > 0 && text[start + n - 1] == '\r') --n;
    if (count < max) lines[count] = {text + start, n};
    ++count;
    start = end + 1;
  }
  return count;
}

bool parse_number(Line l, long min, long max, long* out) {
  l = trimmed(l);
  // A minus sign is taken only where the range goes below zero; elsewhere it fails as a non-digit.
  const bool negative = min < 0 && l.n > 0 && l.p[0] == '-';
  if (negative) ++l.p, --l.n;
  // Ten digits are enough for 2147483647, the widest bound. Leading zeros count, so 00000000001 is
  // refused.
  if (l.n == 0 || l.n > 10) return false;
  long v = 0;
  for (std::size_t i = 0; i < l.n; ++i) {
    if (l.p[i] < '0' || l.p[i] > '9') return false;
    v = v * 10 + (l.p[i] - '0');
  }
  if (negative) v = -v;
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

const Bounds* bounds_of(FieldType t) {
  for (const Bounds& b : NUMBER_BOUNDS)
    if (b.type == t) return &b;
  return nullptr;
}

bool same_code(Line l, const char* code) {
  const std::size_t n = std::strlen(code);
  if (l.n != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = l.p[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != code[i]) return false;
  }
  return true;
}

// "COM0:" to "COM99:", DOOR.SYS's first line.
bool is_com_port(Line l) {
  l = trimmed(l);
  if (l.n < 5 || l.n > 6 || !same_code(Line{l.p, 3}, "COM") || l.p[l.n - 1] != ':') return false;
  // Looks at what lies between COM and the colon: one digit in COM1:, two in COM12:.
  for (std::size_t i = 3; i + 1 < l.n; ++i)
    if (l.p[i] < '0' || l.p[i] > '9') return false;
  return true;
}

// Checks one line and stores its value. The alias and the graphics mode have their own rules and
// return early; the numeric types share the range check and then the switch.
bool take_field(const Field& f, Line l, const char* file_name, DropFile* out, char* error) {
  char shown[64];
  if (f.type == ALIAS) {
    const Line a = trimmed(l);
    for (std::size_t i = 0; i < a.n; ++i) {
      const unsigned char c = static_cast<unsigned char>(a.p[i]);
      // Blanks at the ends are gone by now, so a tab there passes while one inside is refused;
      // bytes from 0x80 up are kept as code page 437 characters.
      if (c < 0x20 || c == 0x7F) {
        std::snprintf(error, DROP_ERROR_MAX, "ballot: %s: line %d (%s) holds a control character",
                      file_name, f.line, f.what);
        return false;
      }
    }
    // Fits with its terminator because parse_drop_file has refused lines over DROP_LINE_MAX bytes.
    std::memcpy(out->alias, a.p, a.n);
    out->alias[a.n] = '\0';
    return true;
  }
  if (f.type == GRAPHICS) {
    const Line g = trimmed(l);
    for (const GraphicsMode& m : GRAPHICS_MODES) {
      if (!same_code(g, m.code)) continue;
      if (m.ansi) return true;
      out->no_ansi = true;
      std::snprintf(error, DROP_ERROR_MAX,
                    "ballot: the caller's terminal has no ANSI graphics (%s line %d is %s); the "
                    "ballot needs ANSI",
                    file_name, f.line, m.code);
      return false;
    }
    quote(g, shown, sizeof shown);
    std::snprintf(error, DROP_ERROR_MAX,
                  "ballot: %s: line %d (%s) must be GR, RIP, NG or 7E, not \"%s\"", file_name,
                  f.line, f.what, shown);
    return false;
  }
  // Not null here: ALIAS and GRAPHICS, the types without a row, have returned.
  const Bounds* b = bounds_of(f.type);
  long v = 0;
  if (!parse_number(l, b->min, b->max, &v)) {
    quote(trimmed(l), shown, sizeof shown);
    std::snprintf(error, DROP_ERROR_MAX,
                  "ballot: %s: line %d (%s) must be a whole number from %ld to %ld, not \"%s\"",
                  file_name, f.line, f.what, b->min, b->max, shown);
    return false;
  }
  switch (f.type) {
    case COMM_TYPE:
      out->comm_type = static_cast<int>(v);
      break;
    case HANDLE:
      out->handle = v;
      break;
    case MINUTES:
      out->minutes_left = v;
      break;
    case NODE:
      out->node = v;
      break;
    case EMULATION:
      if (v == EMULATION_ASCII) {
        out->no_ansi = true;
        std::snprintf(error, DROP_ERROR_MAX,
                      "ballot: the caller's terminal has no ANSI graphics (%s line %d is 0, "
                      "ASCII); the ballot needs ANSI",
                      file_name, f.line);
        return false;
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

bool parse_drop_file(const char* text, std::size_t length, const char* file_name, DropFile* out,
                     char* error) {
  Line lines[LINES_KEPT];
  out->no_ansi = false;
  const int count = split_lines(text, length, lines, LINES_KEPT);
  for (int i = 0; i < count && i < LINES_KEPT; ++i) {
    if (lines[i].n > static_cast<std::size_t>(DROP_LINE_MAX)) {
      std::snprintf(error, DROP_ERROR_MAX, "ballot: %s: line %d is longer than %d bytes", file_name,
                    i + 1, DROP_LINE_MAX);
      return false;
    }
  }
  const Field* fields = nullptr;
  std::size_t field_count = 0;
  long dummy = 0;
  // lines[0] is unset when the text is empty, hence the test on count.
  if (count > 0 && is_com_port(lines[0])) {
    if (count < DOOR_SYS_OLD_LINES) {
      std::snprintf(error, DROP_ERROR_MAX,
                    "ballot: %s: a DOOR.SYS has %d lines (%d in the older form), this one %d",
                    file_name, DOOR_SYS_LINES, DOOR_SYS_OLD_LINES, count);
      return false;
    }
    if (count >= DOOR_SYS_LINES) {
      out->kind = DROP_DOOR_SYS;
      fields = DOOR_SYS_FIELDS;
      field_count = std::size(DOOR_SYS_FIELDS);
    } else {
      out->kind = DROP_DOOR_SYS_OLD;
      fields = DOOR_SYS_OLD_FIELDS;
      field_count = std::size(DOOR_SYS_OLD_FIELDS);
    }
    out->comm_type = COMM_LOCAL;
    out->handle = -1;
  } else if (count > 0 && parse_number(lines[0], 0, 9, &dummy)) {
    // The first line was allowed 0 to 9 although comm types end at 2, so in a file of full length
    // a 5 gets the exact message from take_field, not the one for an unknown kind.
    if (count < DOOR32_LINES) {
      std::snprintf(error, DROP_ERROR_MAX, "ballot: %s: a DOOR32.SYS has %d lines, this one %d",
                    file_name, DOOR32_LINES, count);
      return false;
    }
    out->kind = DROP_DOOR32;
    fields = DOOR32_FIELDS;
    field_count = std::size(DOOR32_FIELDS);
  } else {
    char shown[64] = "";
    if (count > 0) quote(trimmed(lines[0]), shown, sizeof shown);
    std::snprintf(error, DROP_ERROR_MAX,
                  "ballot: %s is neither a DOOR32.SYS nor a DOOR.SYS drop file (line 1 is \"%s\")",
                  file_name, shown);
    return false;
  }
  // Keeps the alias a valid string when a fault stops the loop before its line.
  out->alias[0] = '\0';
  for (std::size_t i = 0; i < field_count; ++i) {
    const Field& f = fields[i];
    if (!take_field(f, lines[f.line - 1], file_name, out, error)) return false;
  }
  return true;
}

bool read_drop_file(const char* path, DropFile* out, char* error) {
  char shown[64];
  quote(Line{path, std::strlen(path)}, shown, sizeof shown);
  // Without O_NONBLOCK, opening a FIFO could wait for a writer before fstat has a chance to refuse
  // it; O_NOCTTY keeps a terminal device from becoming the controlling one.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::snprintf(error, DROP_ERROR_MAX, "ballot: cannot open the drop file %s: %s", shown,
                  std::strerror(errno));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    std::snprintf(error, DROP_ERROR_MAX, "ballot: the drop file %s is not a regular file", shown);
    return false;
  }
  std::size_t length = 0;
  for (;;) {
    // The size asked for is never 0, since the loop ends once length passes FILE_MAX; a 0 from
    // read is therefore the end of the file.
    const ssize_t n = read(fd, file_text + length, FILE_MAX + 1 - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno.
      const int e = errno;
      close(fd);
      std::snprintf(error, DROP_ERROR_MAX, "ballot: cannot read the drop file %s: %s", shown,
                    std::strerror(e));
      return false;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
    if (length > FILE_MAX) break;
  }
  close(fd);
  if (length > FILE_MAX) {
    std::snprintf(error, DROP_ERROR_MAX, "ballot: the drop file %s is longer than %zu bytes", shown,
                  FILE_MAX);
    return false;
  }
  return parse_drop_file(file_text, length, shown, out, error);
}
