#include "app/stages.h"

void Opener() {}
