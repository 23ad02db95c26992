// The SAUCE record that art files carry at their end: its layout and the
// codes this system writes and reads. Shared by the writer, the reader and
// the tests, so each value has one home.
//
// A file with SAUCE is: its content, the end-of-file byte, optionally a
// comment block ("COMNT" and 64 bytes per line), then the 128-byte record.
// Numbers are little-endian; text fields are code page 437, padded with
// blanks.
#pragma once

#include <cstddef>

namespace sauce {

constexpr unsigned char END_OF_FILE = 0x1A;

constexpr std::size_t RECORD_SIZE = 128;
constexpr char ID[] = "SAUCE";  // then the version, "00"
constexpr char VERSION[] = "00";
constexpr std::size_t ID_SIZE = 5;
constexpr std::size_t VERSION_SIZE = 2;  // at ID_SIZE

constexpr char COMMENT_ID[] = "COMNT";
constexpr std::size_t COMMENT_ID_SIZE = 5;
constexpr std::size_t COMMENT_LINE_SIZE = 64;
constexpr int COMMENT_LINES_MAX = 255;

// Field offsets and sizes within the record.
constexpr std::size_t TITLE = 7, TITLE_SIZE = 35;
constexpr std::size_t AUTHOR = 42, AUTHOR_SIZE = 20;
constexpr std::size_t GROUP = 62, GROUP_SIZE = 20;
constexpr std::size_t DATE = 82, DATE_SIZE = 8;  // CCYYMMDD
constexpr std::size_t FILE_SIZE = 90;            // 4 bytes: the content's length
constexpr std::size_t DATA_TYPE = 94;
constexpr std::size_t FILE_TYPE = 95;
constexpr std::size_t TINFO1 = 96;  // 2 bytes each
constexpr std::size_t TINFO2 = 98;
constexpr std::size_t TINFO3 = 100;
constexpr std::size_t TINFO4 = 102;
constexpr std::size_t COMMENTS = 104;  // count of comment lines
constexpr std::size_t FLAGS = 105;
constexpr std::size_t TINFOS = 106, TINFOS_SIZE = 22;  // font name, NUL-padded

// Data types and file types.
constexpr unsigned char DATA_NONE = 0;  // says nothing of what the file is
constexpr unsigned char DATA_CHARACTER = 1;
constexpr unsigned char FILE_ANSI = 1;
constexpr unsigned char DATA_BINARY_TEXT = 5;  // its file type is the width / 2
constexpr unsigned char DATA_XBIN = 6;
constexpr unsigned char FILE_XBIN = 0;

// Flags of character and binary text files.
constexpr unsigned char FLAG_ICE_COLOURS = 0x01;  // bit 7 of an attribute: bright paper, not blink

// The font the pages are drawn in, and the names that mean the same font.
constexpr char FONT_VGA[] = "IBM VGA";
constexpr const char* SAME_FONT[] = {"IBM VGA", "IBM VGA 437"};

}  // namespace sauce
