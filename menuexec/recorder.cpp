// menurecord: the recorder of a program started from a menu. menuexec starts it for each program
// it records, with a socket as its standard input and output (os/relay.h has the frames), and it
// writes the program's asciicast v2 file (toolkit/asciicast.h).
//
// The package installs it set-user-id to the recordings' own system account: it then becomes
// that account wholly before anything else, so that the menu user who started it can neither
// signal, trace nor stop it, nor read or change its files; it writes only to the package's
// folder, under a name whose account part is the account that started it, and takes the
// retention from /etc/menushell.conf, never from its caller. Run by its caller's own account (a
// build tree: menuexec --record-dir DIR), --dir and --keep-days say the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/cmdline.h"
#include "os/account.h"
#include "os/os.h"
#include "os/recording.h"
#include "os/relay.h"
#include "toolkit/asciicast.h"

#ifndef MENU_RECORD_DIR
#define MENU_RECORD_DIR "/var/log/menushell/recordings"
#endif

namespace {

const char kHelp[] =
    "Usage: menurecord [--dir DIR] [--keep-days N] NAME WIDTH HEIGHT TERM TITLE\n"
    "Writes the asciicast v2 recording NAME of a program started from a menu, from the frames\n"
    "menuexec sends on standard input. Started by menuexec, not by hand.\n"
    "  --dir DIR        the recording folder (not when installed set-user-id)\n"
    "  --keep-days N    first remove recordings older than N days (likewise)\n";

const char kConfig[] = "/etc/menushell.conf";
// Output frames that come within this time of an event's first join it: a program that writes a
// byte at a time still makes a file of about its own size.
constexpr unsigned long long kJoinUsec = 10000;
constexpr size_t kJoinBytes = 16 * 1024;

[[noreturn]] void stop(const std::string& reason) {
  os::send_line(1, reason);
  std::exit(1);
}

// record_keep_days at the top of the configuration (before its first section), 0 when unset.
int configured_keep_days() {
  const std::string text = os::read_file_part(kConfig, 0, 1 << 20);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line[first] == '[') break;
    if (line.compare(first, 16, "record_keep_days") != 0) continue;
    const size_t eq = line.find('=', first + 16);
    if (eq == std::string::npos || line.find_first_not_of(" \t", first + 16) != eq) continue;
    return std::atoi(line.c_str() + eq + 1);
  }
  return 0;
}

struct Pending {
  char kind = 0;
  unsigned long long usec = 0;
  size_t raw = 0;
  std::string text;
};

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  void put(const std::string& line) {
    const std::string why = os::write_recording(fd_, line);
    if (!why.empty()) stop(why);
  }
  void flush() {
    if (pending_.kind == 0) return;
    put(cast::event_line(pending_.usec, pending_.kind, pending_.text));
    pending_ = Pending();
  }
  void take(const os::RecordFrame& f, const std::string& data) {
    if (f.kind != 'o' && f.kind != 'i' && f.kind != 'r') stop("bad_frame");
    if (pending_.kind != 0 &&
        (f.kind != pending_.kind || f.kind == 'r' || f.usec - pending_.usec > kJoinUsec || pending_.raw > kJoinBytes))
      flush();
    if (pending_.kind == 0) {
      pending_.kind = f.kind;
      pending_.usec = f.usec;
    }
    pending_.raw += data.size();
    cast::append_text(pending_.text, data.data(), data.size(), f.kind == 'o' ? &carry_o_ : f.kind == 'i' ? &carry_i_ : nullptr);
  }
  bool waiting() const { return pending_.kind != 0; }
  // A sequence cut off at the stream's end is a byte that is not UTF-8.
  void end() {
    flush();
    for (std::string* carry : {&carry_o_, &carry_i_}) {
      if (carry->empty()) continue;
      Pending last;
      cast::append_text(last.text, carry->data(), carry->size(), nullptr);
      put(cast::event_line(last_usec_, carry == &carry_o_ ? 'o' : 'i', last.text));
    }
  }
  unsigned long long last_usec_ = 0;

 private:
  int fd_;
  Pending pending_;
  std::string carry_o_, carry_i_;
};

int positive(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && end && *end == '\0' && v > 0 && v < 100000 ? static_cast<int>(v) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = MENU_RECORD_DIR;
  int keep_days = 0;
  bool dir_given = false, keep_given = false;
  const std::vector<char*> rest = cmdline::parse(
      "menurecord", kHelp, argc, argv, {{"dir", true}, {"keep-days", true}},
      [&](int which, const std::string& value) -> std::string {
        if (which == 0) {
          dir = value;
          dir_given = true;
        } else {
          keep_days = positive(value);
          if (keep_days == 0) return "--keep-days needs a number of days, not \"" + value + "\"";
          keep_given = true;
        }
        return std::string();
      });
  if (rest.size() != 5) cmdline::refuse("menurecord", "NAME WIDTH HEIGHT TERM TITLE");
  const std::string name = rest[0];
  cast::Header h;
  h.width = positive(rest[1]);
  h.height = positive(rest[2]);
  h.term = rest[3];
  h.title = rest[4];
  cast::NameParts parts;
  if (!cast::parse_recording_name(name, parts) || h.width == 0 || h.height == 0) stop("bad_arguments");

  if (os::running_set_id()) {
    std::string why;
    if (dir_given || keep_given) stop("options_refused");
    if (!os::become_owner(why)) stop("privileges");
    const os::Account who = os::account_of(os::starting_uid());
    // The account in the name is the one that started the recorder: no one records under
    // another's name.
    if (!who.found || cast::name_part(who.name) != parts.account) stop("account_mismatch");
    keep_days = configured_keep_days();
  }

  std::string why;
  const int folder = os::open_recording_dir(dir, why);
  if (folder < 0) stop(why);
  os::remove_old_recordings(folder, keep_days);
  const int fd = os::create_recording(folder, name, why);
  if (fd < 0) stop(why);
  h.timestamp = os::unix_seconds();
  Writer w(fd);
  w.put(cast::header_line(h));
  if (!os::send_line(1, "ok")) stop("caller_gone");

  os::RecordFrame f;
  std::string data;
  for (;;) {
    if (w.waiting() && os::wait_readable(0, static_cast<int>(kJoinUsec / 1000)) == 0) w.flush();
    const int r = os::read_frame(0, f, data);
    if (r == 0) break;
    if (r < 0) stop("bad_frame");
    w.last_usec_ = f.usec;
    w.take(f, data);
  }
  w.end();
  why = os::close_recording(fd);
  if (!why.empty()) stop(why);
  return 0;
}
