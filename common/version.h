// Which program this is: the build's project version, and the copyright
// and licence every program of the family is handed out under (the same
// as packaging/copyright's).
#pragma once

const char* ballot_version();
const char* ballot_copyright();
const char* ballot_licence();
