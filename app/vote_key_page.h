// The vote key page, before the handle, when the spool takes vote keys.
#pragma once

// The tries a voter has to type a key on the list.
constexpr int VOTE_KEY_TRIES = 3;

// Asks for a key until one is on the list, and records its digest in the
// receipt; after VOTE_KEY_TRIES wrong keys, says so and ends the run with
// EXIT_VOTE_KEY_REFUSED. Esc ends the run as in any field.
void vote_key_page();
