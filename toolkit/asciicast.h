// The asciicast v2 format of the recordings of started programs: a header line, then one JSON
// array per event, [time, kind, text], one a line. What a program writes is any bytes; what the
// file holds is always valid JSON text: valid UTF-8 is kept, every byte that is not part of a
// valid sequence becomes U+FFFD, and every control character (C0, DEL and C1) is escaped.
#pragma once

#include <string>

namespace cast {

// Appends the bytes as the inside of a JSON string (no quotes). A sequence cut off at the end
// of the bytes is left in carry, to be put before the next bytes of the same stream; with
// carry null (or at the stream's end) it becomes U+FFFD.
void append_text(std::string& out, const char* p, size_t n, std::string* carry);

struct Header {
  int width = 80, height = 25;
  long long timestamp = 0;  // seconds since 1970 when the program started
  std::string term;         // the TERM the program got
  std::string title;        // "MENU: item"
};
std::string header_line(const Header& h);
// One event line, newline included: [seconds, "kind", "text"] with text already escaped.
std::string event_line(unsigned long long usec, char kind, const std::string& escaped);

// The name of a recording: "YYYYMMDD-HHMMSS+ACCOUNT+USERID+RANDOM.cast", the date and time in
// UTC, then the account and the user id with every character outside letters, digits, ".",
// "_" and "-" as "_" (at most 32 each), then random hex digits. "+" parts the fields, since
// account names may hold "-" and "."; every name sorts by its start.
std::string name_part(const std::string& text);
std::string recording_name(long long unix_seconds, const std::string& account, const std::string& user,
                           const std::string& random_hex);
struct NameParts {
  std::string date;  // "YYYY-MM-DD HH:MM:SS"
  std::string account, user;
};
// False for a name that is not one of these (a name the recorder refuses to make).
bool parse_recording_name(const std::string& name, NameParts& parts);

}  // namespace cast
