// Who is voting, as far as the host can tell, for the receipt: under SSH
// the login (ssh_user), the key it used (ssh_key, where sshd's
// ExposeAuthInfo names the record in SSH_USER_AUTH) and the caller's
// address (remote, from SSH_CONNECTION); BALLOT_REMOTE, set by a bridge
// that starts the ballot for a caller from elsewhere, gives the address
// instead.
#pragma once

// Reads the environment into the receipt. Values that can't be read are
// left out.
void record_caller_origin();
