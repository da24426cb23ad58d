// The session's entry in the runtime directory, read by menuctl sessions, and the forced log-out
// that menuctl logout asks for there (runstate.cpp has the directory's layout).
#pragma once

#include <string>

// Publishes the entry for the session on terminal tty from the SSH client's address remote
// (empty: none), when the directory is there and sound, and starts the once-a-second tick that
// keeps it current and looks for a log-out request. Nothing without --run-dir's directory; an
// unsound directory or an entry that cannot be made is logged (run_state_failed).
void RUN_STATE_START(const std::string& tty, const std::string& remote);
// Rewrites the entry when what it says has changed.
void RUN_STATE_UPDATE();
// Removes the entry (the exit procedure).
void RUN_STATE_END();
// The item being run, for the entry: its description, program and pid (0: none).
void RUN_STATE_ITEM(const std::string& description, const std::string& program, int pid);
