#include "common/version.h"

const char* ballot_version() { return BALLOT_VERSION; }
