// Turns the voter's handle into the ballot file name.
#pragma once

// Rewrites the handle in `filename` (the Name buffer) in place: its first
// eight characters, each one outside vfchar made "_", then ".DAT"; on
// Windows a reserved device name then gets "_" after its stem. Clears the
// screen.
void n_to_fname(unsigned char* filename);
