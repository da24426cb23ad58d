// menuctl recordings: the recordings of programs started from menus (toolkit/asciicast.h),
// listed, printed and played back. Only root, the group of the recording folder (the
// administrator group) and the folder's owner may read them; the folder's permissions say the
// same, the check here gives the reason in words. The files are untrusted: a line that is not
// an asciicast event is reported with its number, never acted on.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "menuctl/menuctl.h"
#include "os/account.h"
#include "os/entries.h"
#include "os/os.h"
#include "os/process.h"
#include "os/recording.h"
#include "toolkit/asciicast.h"

namespace menuctl {

namespace {

using json = nlohmann::json;

constexpr size_t kChunk = 1 << 20;
constexpr size_t kMaxLine = 64 << 20;  // an event line longer than this is damage, not an event

std::string GroupOf(unsigned gid) {
  const std::string name = os::group_name(gid);
  return name.empty() ? std::to_string(gid) : name;
}

// The folder, if this account may read it.
int OpenFolder(const std::string& path, os::HeldDir& d) {
  std::string why;
  const int rc = os::hold_dir(path, d, &why);
  os::PathInfo there;
  const bool known = os::path_info(path, there, true);
  const bool allowed = known && (os::effective_uid() == 0 || os::in_own_groups(there.gid) ||
                                 os::effective_uid() == there.uid);
  if (known && (rc == 5 || !allowed)) {
    std::fprintf(stderr, "menuctl: %s: only root and the group %s may see the recordings\n", path.c_str(),
                 GroupOf(there.gid).c_str());
    if (rc == 0) os::release_dir(d);
    return kFailed;
  }
  if (rc == 2 || !known) {
    std::fprintf(stderr, "menuctl: %s does not exist: nothing has been recorded\n", path.c_str());
    return kFailed;
  }
  if (rc != 0) {
    std::fprintf(stderr, "menuctl: %s: %s\n", path.c_str(), why.c_str());
    return kFailed;
  }
  return kOk;
}

// Reads the recording a line at a time, in pieces, whatever its size.
class Lines {
 public:
  explicit Lines(const std::string& path) : path_(path) {}
  bool next(std::string& line) {
    for (;;) {
      const size_t nl = buf_.find('\n', at_);
      if (nl != std::string::npos) {
        line = buf_.substr(at_, nl - at_);
        at_ = nl + 1;
        ++number_;
        return true;
      }
      if (buf_.size() - at_ > kMaxLine) return false;
      const std::string more = os::read_file_part(path_, offset_, kChunk);
      if (more.empty()) {
        if (at_ >= buf_.size()) return false;
        line = buf_.substr(at_);  // a last line without its newline
        at_ = buf_.size();
        ++number_;
        return true;
      }
      offset_ += static_cast<long long>(more.size());
      buf_ = buf_.substr(at_) + more;
      at_ = 0;
    }
  }
  int number() const { return number_; }

 private:
  std::string path_, buf_;
  size_t at_ = 0;
  long long offset_ = 0;
  int number_ = 0;
};

struct Event {
  double at = 0;
  std::string kind, text;
};

bool ParseEvent(const std::string& line, Event& e) {
  const json j = json::parse(line, nullptr, false);
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_string() || !j[2].is_string()) return false;
  e.at = j[0].get<double>();
  e.kind = j[1].get<std::string>();
  e.text = j[2].get<std::string>();
  return e.at >= 0;
}

struct Listed {
  std::string name, start, account, user, menu, item;
  double duration = 0;
  long long size = 0;
};

// The header and the time of the last event (read from the file's end).
bool Describe(const std::string& path, const std::string& name, Listed& l) {
  cast::NameParts parts;
  if (!cast::parse_recording_name(name, parts)) return false;
  l.name = name;
  l.start = parts.date;
  l.account = parts.account;
  l.user = parts.user;
  l.size = os::file_size(path);
  if (l.size < 0) return false;
  const std::string head = os::read_file_part(path, 0, 64 * 1024);
  const json h = json::parse(head.substr(0, head.find('\n')), nullptr, false);
  if (!h.is_object() || !h.contains("version") || h["version"] != 2) return false;
  if (h.contains("title") && h["title"].is_string()) {
    const std::string title = h["title"].get<std::string>();
    const size_t colon = title.find(": ");
    l.menu = title.substr(0, colon);
    if (colon != std::string::npos) l.item = title.substr(colon + 2);
  }
  const long long from = std::max(0LL, l.size - 64 * 1024);
  const std::string tail = os::read_file_part(path, from, 64 * 1024);
  size_t end = tail.size();
  while (end > 0) {
    const size_t begin = tail.rfind('\n', end - 1);
    const std::string line = tail.substr(begin == std::string::npos ? 0 : begin + 1,
                                         end - (begin == std::string::npos ? 0 : begin + 1));
    Event e;
    if (!line.empty() && ParseEvent(line, e)) {
      l.duration = e.at;
      break;
    }
    if (begin == std::string::npos) break;
    end = begin;
  }
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The path of the recording NAME in the folder, once the caller may read it.
int Find(const std::string& dir, const std::string& name, std::string& path) {
  cast::NameParts parts;
  if (!cast::parse_recording_name(name, parts)) {
    std::fprintf(stderr, "menuctl: %s is not the name of a recording\n", name.c_str());
    return kBadArgs;
  }
  os::HeldDir d;
  const int rc = OpenFolder(dir, d);
  if (rc != kOk) return rc;
  os::PathInfo info;
  const bool there = os::entry_info(d, name, info) && info.regular;
  os::release_dir(d);
  if (!there) {
    std::fprintf(stderr, "menuctl: %s: no such recording in %s\n", name.c_str(), dir.c_str());
    return kFailed;
  }
  path = dir + "/" + name;
  return kOk;
}

// Every event of the recording in turn to use; kFailed at a damaged line, reported.
template <typename Use>
int EachEvent(const std::string& path, const std::string& name, Use use) {
  Lines lines(path);
  std::string line;
  if (!lines.next(line) || !json::parse(line, nullptr, false).is_object()) {
    std::fprintf(stderr, "menuctl: %s: not an asciicast v2 recording (line 1)\n", name.c_str());
    return kFailed;
  }
  while (lines.next(line)) {
    Event e;
    if (!ParseEvent(line, e)) {
      std::fprintf(stderr, "\nmenuctl: %s: line %d is not an asciicast event\n", name.c_str(), lines.number());
      return kFailed;
    }
    if (!use(e)) return kOk;
  }
  return kOk;
}

void Write(const std::string& s) { os::write_all(1, s.data(), s.size()); }

}  // namespace

int RecordingsList(const RecordingQuery& q) {
  const std::string form = "0000-00-00 00:00:00";
  bool date_ok = q.since.size() >= 10 && q.since.size() <= form.size();
  for (size_t i = 0; date_ok && i < q.since.size(); ++i)
    date_ok = form[i] == '0' ? q.since[i] >= '0' && q.since[i] <= '9' : q.since[i] == form[i] || (i == 10 && q.since[i] == 'T');
  if (!q.since.empty() && !date_ok) {
    std::fprintf(stderr, "menuctl: --since needs a date YYYY-MM-DD (and HH:MM:SS), not \"%s\"\n", q.since.c_str());
    return kBadArgs;
  }
  std::string since = q.since;
  if (since.size() > 10) since[10] = ' ';
  os::HeldDir d;
  int rc = OpenFolder(q.dir, d);
  if (rc != kOk) return rc;
  std::vector<std::string> names;
  std::string why;
  const bool listed = os::list_entries(d, names, why);
  os::release_dir(d);
  if (!listed) {
    std::fprintf(stderr, "menuctl: %s: %s\n", q.dir.c_str(), why.c_str());
    return kFailed;
  }
  std::sort(names.rbegin(), names.rend());  // the names begin with their start: newest first
  std::vector<Listed> found;
  for (const std::string& name : names) {
    cast::NameParts parts;
    if (!cast::parse_recording_name(name, parts)) continue;
    if (!since.empty() && parts.date.compare(0, since.size(), since) < 0) continue;
    if (!q.user.empty() && Upper(parts.user) != cast::name_part(Upper(q.user))) continue;
    if (!q.account.empty() && parts.account != cast::name_part(q.account)) continue;
    Listed l;
    if (!Describe(q.dir + "/" + name, name, l)) {
      std::fprintf(stderr, "menuctl: %s: not an asciicast v2 recording\n", name.c_str());
      rc = kFailed;
      continue;
    }
    found.push_back(l);
  }
  if (q.json) {
    json out = {{"recordings", json::array()}};
    for (const Listed& l : found)
      out["recordings"].push_back({{"name", l.name}, {"start", l.start}, {"duration", l.duration},
                                   {"account", l.account}, {"user", l.user}, {"menu", l.menu},
                                   {"item", l.item}, {"size", l.size}});
    Write(out.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
    return rc;
  }
  std::printf("%-19s  %9s  %-12s  %-8s  %-12s  %-24s  %10s  %s\n", "START (UTC)", "DURATION", "ACCOUNT", "USER",
              "MENU", "ITEM", "SIZE", "NAME");
  for (const Listed& l : found)
    std::printf("%-19s  %8.1fs  %-12s  %-8s  %-12s  %-24s  %10lld  %s\n", l.start.c_str(), l.duration,
                l.account.c_str(), l.user.c_str(), l.menu.c_str(), l.item.c_str(), l.size, l.name.c_str());
  std::fflush(stdout);
  return rc;
}

int RecordingCat(const std::string& dir, const std::string& name) {
  std::string path;
  const int rc = Find(dir, name, path);
  if (rc != kOk) return rc;
  return EachEvent(path, name, [](const Event& e) {
    if (e.kind == "o") Write(e.text);
    return true;
  });
}

int RecordingPlay(const std::string& dir, const std::string& name, double speed) {
  if (!(speed > 0 && speed <= 1000)) {
    std::fprintf(stderr, "menuctl: --speed needs a number above 0, at most 1000\n");
    return kBadArgs;
  }
  std::string path;
  const int rc = Find(dir, name, path);
  if (rc != kOk) return rc;
  const bool keys = os::is_terminal(0) && os::tty_save(0);
  if (keys) os::tty_raw(0);
  int cols = 80, rows = 25;
  os::tty_size(1, cols, rows);
  // The keys on the last row, drawn again after each piece of output (which may cover it).
  const std::string hint = "\x1b" "7\x1b[" + std::to_string(rows) + ";1H\x1b[0;7m Space: pause  q: quit \x1b[0m\x1b[K\x1b" "8";
  bool quit = false, paused = false;
  double shown = 0;
  auto key = [&](int ms) {
    if (!keys) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const long long left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (!paused && left <= 0) return;
      if (!os::key_within(paused ? 1000 : static_cast<int>(left))) continue;
      char c[16];
      const long n = os::read_input(0, c, sizeof c);
      for (long i = 0; i < n; ++i) {
        if (c[i] == 'q' || c[i] == 'Q' || c[i] == 3) quit = true;
        if (c[i] == ' ') paused = !paused;
      }
      if (quit) return;
    }
  };
  const int result = EachEvent(path, name, [&](const Event& e) {
    if (e.at > shown) key(static_cast<int>((e.at - shown) * 1000 / speed));
    shown = std::max(shown, e.at);
    if (quit) return false;
    if (e.kind == "o") Write(e.text + (keys ? hint : std::string()));
    return true;
  });
  if (keys) {
    Write("\x1b[0m\r\n");
    os::tty_normal(0);
  }
  return result;
}

}  // namespace menuctl
