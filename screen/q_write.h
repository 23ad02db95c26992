// Writes a text with one attribute straight into the text buffer.
#pragma once

// Stores each byte of `str` and `attr` from 0-based (row, col) on, running
// on into the next row past column 79 and stopping at the end of the
// screen. Moves no cursor and leaves the console's attribute alone.
void q_write(const char* str, signed char row, signed char col, unsigned char attr);
