// The real terminal behind the console: raw mode, output, keys, signals.
#pragma once

// Takes over the terminal on standard input and output: raw mode, no echo,
// no signals from keys. Without a terminal it prints one line on standard
// error and exits with status 1. Whatever ends the program afterwards
// gives the terminal back as it was found.
void terminal_start();
