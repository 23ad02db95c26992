#include "app/stages.h"

void Topics() {}
