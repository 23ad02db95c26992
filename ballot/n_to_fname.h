// Turns the voter's handle into the ballot file name.
#pragma once

// Rewrites the handle in `filename` (the Name buffer) in place: its first
// eight characters, each one outside vfchar made "_", then ".DAT". Clears
// the screen.
void n_to_fname(unsigned char* filename);
