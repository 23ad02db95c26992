// The characters that may stand in a ballot file name.
#pragma once

// The 78 allowed characters, then two NUL bytes.
constexpr int VFCHAR_SIZE = 80;
extern const unsigned char vfchar[VFCHAR_SIZE];
