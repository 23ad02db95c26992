#include "ballot/vfchar.h"

// Letters, digits and the punctuation that every file system of the voters
// takes in a name; no blank, no full stop, no path separators.
const unsigned char vfchar[VFCHAR_SIZE] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_^$~!#%&-{}@`'()";
