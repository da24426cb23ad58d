// The relay of a started program: the program gets a pseudo-terminal of its own whose master
// this process copies to and from the user's terminal, so that the keys typed into it can count
// against the idle timeout and everything it shows and is typed into it can go to a recorder.
// Without a plan (no recording, no idle limit) a program keeps the user's terminal directly.
//
// The recorder is a process of its own reached over a stream socket; this side sends it frames,
// each a RecordFrame head and then `length` bytes:
//   kind 'o'  what the program wrote to its terminal, raw
//   kind 'i'  keys typed into the program, raw
//   kind 'r'  the terminal's new size, the text "WxH"
// with `usec` the microseconds since the program started. The recorder answers once with a
// line: "ok" when its file is made, else the reason it cannot record; later a line of its own
// is the reason it stopped. Its end, or a send that fails, ends the program as a hang-up does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct RecordFrame {
  char kind = 'o';
  char pad[3] = {0, 0, 0};
  uint32_t length = 0;
  uint64_t usec = 0;
};
static_assert(sizeof(RecordFrame) == 16, "the frame head is 16 bytes on the wire");

struct RelayPlan {
  bool on = false;
  long long idle_ms = 0;  // no key typed into the program for that long ends it; 0: no limit
  int recorder = -1;      // the recorder's socket; -1: not recorded
};
// The plan of the next exec_program; it holds for one start only.
void set_relay_plan(const RelayPlan& plan);

// Why the relay ended the last program, if it did.
enum class RelayEnd { None, Idle, RecordingFailed };
RelayEnd relay_end();
std::string relay_failure();  // the reason of RecordingFailed

// Starts the recorder at path with args (args[0] its name) on a socket of its own as its
// standard input and output, and an environment holding only PATH, and waits up to 5 seconds
// for its first answer. True with the socket and its pid when it said "ok"; otherwise why not
// (the recorder's own reason, or "recorder_ended"), and the recorder has been waited for.
bool start_recorder(const std::string& path, const std::vector<std::string>& args, int& sock,
                    long& pid, std::string& why);
// After the program: tells the recorder that nothing more comes and waits for its end; empty
// when it finished its file, else the reason it gave or "recorder_ended".
std::string finish_recorder(int sock, long pid);

// The recorder's side. Reads one frame from fd: 1 with it, 0 at the end of the stream, -1 for
// a stream that is not frames (a frame longer than kMaxFrame, a head cut short).
constexpr uint32_t kMaxFrame = 1u << 20;
int read_frame(int fd, RecordFrame& head, std::string& data);
// One line to the other side of the socket (the answer above); false when it is gone.
bool send_line(int fd, const std::string& line);

}  // namespace os
