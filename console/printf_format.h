// The compiler's printf format check, against the formats of the C library
// the program links: MinGW's own printf (the C99 one the Windows build
// asks for) is not the archetype GCC calls "printf" there.
#pragma once

#include <cstdio>

#ifdef __MINGW_PRINTF_FORMAT
#define PRINTF_FORMAT(format_arg, first_arg) \
  __attribute__((format(__MINGW_PRINTF_FORMAT, format_arg, first_arg)))
#else
#define PRINTF_FORMAT(format_arg, first_arg) __attribute__((format(printf, format_arg, first_arg)))
#endif
