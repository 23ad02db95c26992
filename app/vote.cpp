#include "app/stages.h"

void Vote() {}
