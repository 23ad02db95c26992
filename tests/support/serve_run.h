// Running web/serve as a sysop would, on a free loopback port, with a
// fresh ballot directory; and voters that talk to it over WebSockets and
// read their screen through a real terminal emulator.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/vterm_screen.h"
#include "tests/support/ws_client.h"

struct ServeRun {
  pid_t pid = -1;
  int port = 0;
  int log_fd = -1;
  std::string log;  // everything serve wrote to standard error so far
  std::string dir;  // the ballot directory, removed by serve_stop
  ~ServeRun();
};

// Starts serve_exe with the settings text (written to a file beside the
// ballots); ballot_settings_text is the ballot's own settings file.
bool serve_start(ServeRun* s, const char* serve_exe, const std::string& settings_text,
                 const std::string& ballot_settings_text);
// Waits for a line of the log holding text.
bool serve_wait_log(ServeRun* s, const std::string& text, int timeout_ms);
// The processes serve has started that are still there.
std::vector<pid_t> serve_children(const ServeRun* s);
bool serve_wait_no_children(const ServeRun* s, int timeout_ms);
// The file descriptors serve holds open.
int serve_open_files(const ServeRun* s);
// Files in the ballot directory other than the settings.
std::vector<std::string> serve_ballot_files(const ServeRun* s);
std::string serve_read(const ServeRun* s, const std::string& name);
void serve_stop(ServeRun* s);

std::string serve_origin(const ServeRun* s);

// A voter: a WebSocket and the terminal its bytes are shown on. The
// terminal's replies go back over the socket, as the browser's would.
struct WebVoter {
  WsClient ws;
  VtScreen screen;
  WebVoter();
  ~WebVoter();
};

bool voter_connect(WebVoter* v, const ServeRun* s, std::vector<std::string> headers = {});
void voter_pump(WebVoter* v, int ms);
// Pumps for the whole time, however much arrives.
void voter_pump_for(WebVoter* v, int ms);
bool voter_wait_text(WebVoter* v, const char* text, int timeout_ms);
bool voter_wait_closed(WebVoter* v, int timeout_ms);
