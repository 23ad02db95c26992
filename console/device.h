// The seam between the emulated console and whatever shows it.
//
// The program links the real terminal (console/terminal.cpp); the tests
// link a scripted device. The console calls nothing else outside itself.
#pragma once

// A key as the device delivers it: a plain code 1-255, or an extended key
// as EXTENDED_KEY + its second code (0 + code, in DOS terms).
constexpr int EXTENDED_KEY = 0x100;

// Brings the display up to date with the emulated screen, the cursor
// position, its shape and any pending bell.
void device_present();

// Blocks until the voter presses a key and returns it. Does not return
// when the run must end (the input is gone, a signal to stop arrived).
int device_read_key();
