// The four stages of a run, in the order main calls them.
#pragma once

void Opener();    // title, introduction, the voter's handle
void Topics();    // the two category pages
void Vote();      // warning page, five sections, the ballot file
void CloseScr();  // closing pages and the upload notice

// The four in order on a started console, as a run makes them; returns
// the run's exit status.
int run_stages();
