// What the machine does before the program's own steps: the terminal is
// taken over and the emulated PC comes up with a blank screen.
#pragma once

// A door run (door_file not null) reaches its caller as the drop file
// says instead of taking the terminal on standard I/O.
void start_up(const char* door_file);
