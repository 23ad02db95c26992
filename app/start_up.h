// What the machine does before the program's own steps: the terminal is
// taken over and the emulated PC comes up with a blank screen.
#pragma once

void start_up();
