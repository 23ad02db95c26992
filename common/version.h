// The program's version, from the build's project version.
#pragma once

const char* ballot_version();
