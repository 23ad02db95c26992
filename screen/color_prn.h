// Prints a text at the console cursor, turning "|NN" into colour changes.
#pragma once

// A bar and the two characters after it give a colour number (read as atol
// reads it) that goes to textcolor; every other byte goes to putch. The
// last colour stays in force.
void color_prn(const char* color_str);
