#include "app/stages.h"

void CloseScr() {}
