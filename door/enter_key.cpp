/*
 * Folds CR LF and CR NUL into the CR, remembering a CR between calls so that a pair split across
 * two reads still folds.
 */
#include "door/enter_key.h"

bool enter_fold_keep(EnterFold* f, unsigned char b) {
  const bool second_half = f->after_cr && (b == '\n' || b == '\0');
  f->after_cr = b == '\r';
  return !second_half;
}
