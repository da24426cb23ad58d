// The system log socket and the few process facts a log line carries, as the audit log needs
// them: a connection that never blocks, so that a receiver which stops reading (a stalled
// journal or syslog daemon) cannot freeze the program that logs.
#pragma once

#include <string>

namespace os {

struct LogSocket {
  int fd = -1;          // -1 when not connected
  bool stream = false;  // the receiver takes only streams: each line ends with a NUL
};
// Connects to the local socket at path, non-blocking and closed on exec: datagrams, or a stream
// where the receiver takes only streams. 0, or 2 when nothing listens there (no such socket, a
// file that is not one, a receiver gone), 5 when it may not be used.
int log_connect(LogSocket& s, const std::string& path);
enum class LogSent { Sent, Full, Broken };
// Sends one line. When the receiver's queue is full it waits up to wait_ms for room, then gives
// up (Full: nothing of the line went). A signal that comes meanwhile ends the wait at once, so
// that the program acts on it. Broken: the connection no longer carries lines (the receiver went
// away, or a stream line went only in part) and must be closed.
LogSent log_send(LogSocket& s, const std::string& line, int wait_ms);
void log_close(LogSocket& s);

// Milliseconds of a clock that only moves forward (not the wall clock, which may be set back).
long long steady_ms();
int own_pid();
// The name this process was started under, without its directory.
std::string own_name();

}  // namespace os
