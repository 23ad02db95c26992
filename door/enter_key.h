// Enter as a line protocol sends it: CR alone, CR LF or CR NUL. The byte
// after a CR is dropped when it is LF or NUL, so each is one Enter and a
// page never takes the LF for a key of its own.
#pragma once

struct EnterFold {
  bool after_cr;
};

// Whether byte b is kept as typed.
bool enter_fold_keep(EnterFold* f, unsigned char b);
