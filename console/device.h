// The seam between the emulated console and whatever shows it.
//
// The program links the real terminal (console/terminal.cpp); the tests
// link a scripted device. The console calls nothing else outside itself.
#pragma once

// Keys as the device delivers them: a plain code 1-255, or an extended key
// as extended(second code).
#include "console/pc_keys.h"

// Brings the display up to date with the emulated screen, the cursor
// position, its shape and any pending bell.
void device_present();

// Blocks until the voter presses a key and returns it. Does not return
// when the run must end (the input is gone, a signal to stop arrived).
int device_read_key();
