/*
 * Hands out BALLOT_VERSION, a macro the build has to supply.
 */
#include "app/version.h"

const char* ballot_version() { return BALLOT_VERSION; }
