// A request from outside to end the program: SIGINT (Ctrl-C), SIGTERM, or SIGHUP (the terminal
// went away). The signal handler only notes the signal and pokes a pipe. The dialog framework
// looks at the note at every step of a long command and then ends the dialog the way its close
// box would, so the close handling runs and the port is released; hosts wait on the pipe so
// that an idle window, or a script waiting for its next line, hears the request as well.
#pragma once

namespace qb {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; false when that cannot be done.
bool InstallQuitSignalHandlers();
// Async-signal-safe: notes nSignal (the first one counts) and wakes whoever waits on QuitFd.
void RequestQuit(int nSignal);
// The signal that asked the program to end, or 0.
int QuitSignal();
// Readable once a quit has been requested; -1 until the handlers are installed.
int QuitFd();
// "SIGINT", "SIGTERM", "SIGHUP" or "a signal".
const char* QuitSignalName(int nSignal);
// Forgets a request (for tests that raise one and go on in the same process).
void ClearQuitRequest();

}  // namespace qb
