#include "console/closing_wait.h"

// A terminal outlives the program: what it showed last stays on it.
void closing_wait() {}
