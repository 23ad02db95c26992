#include "common/version.h"

const char* ballot_version() { return BALLOT_VERSION; }

const char* ballot_copyright() { return "Copyright (C) 2026 the SUNBURN poll organisers"; }

const char* ballot_licence() { return "License MIT: <https://opensource.org/license/mit>"; }
