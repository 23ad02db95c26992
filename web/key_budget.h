// How many bytes of keys a connection may send a second. No one types
// faster; a paste or a flood past it is cut, never the connection, and
// never inside a character or a key's escape sequence.
#pragma once

#include <cstddef>

struct KeyBudget {
  double left = 0;  // bytes that may pass now
  long long at_ms = -1;
};

// How much of the len bytes at keys may pass at now_ms, per_second
// allowing, and takes it from the budget.
std::size_t key_budget_take(KeyBudget* b, int per_second, const char* keys, std::size_t len,
                            long long now_ms);

// The longest start of the len bytes at keys, of at most want bytes, that
// ends between two keys.
std::size_t whole_keys(const char* keys, std::size_t want, std::size_t len);
