// Processes through /proc and the process calls (see process.h).
#include "os/process.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

namespace {

// The first line of a small /proc file (one read: /proc gives such a file whole); empty when
// it cannot be read.
std::string read_proc_line(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return std::string();
  const std::string s(buf, static_cast<size_t>(n));
  return s.substr(0, s.find('\n'));
}

// Of the owner of the process: /proc/PID belongs to it.
bool proc_owner(const std::string& pid, unsigned& uid) {
  struct stat st;
  if (::stat(("/proc/" + pid).c_str(), &st) != 0) return false;
  uid = st.st_uid;
  return true;
}

}  // namespace

std::string own_program_path() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The numbers are read with std::from_chars: the C library's strtol family lies apart from the
// rest of what a session uses, and a supervised program start asks this for every process.
bool process_stat(long pid, ProcessStat& st) {
  const std::string s = read_proc_line(pid == 0 ? "/proc/self/stat" : "/proc/" + std::to_string(pid) + "/stat");
  // Fields from 3 on follow the command name in parentheses, which may hold blanks and
  // parentheses itself.
  size_t at = s.rfind(')');
  if (at == std::string::npos) return false;
  at += 2;
  for (int field = 3; field <= 22; ++field) {
    const size_t end = s.find(' ', at);
    if (end == std::string::npos) return false;
    if (field == 4) std::from_chars(s.data() + at, s.data() + end, st.parent);
    if (field == 22 && std::from_chars(s.data() + at, s.data() + end, st.start).ec != std::errc()) return false;
    at = end + 1;
  }
  return true;
}

std::string process_start(long pid) {
  ProcessStat st;
  return process_stat(pid, st) ? std::to_string(st.start) : std::string();
}

bool process_owner(long pid, unsigned& uid) { return pid > 0 && proc_owner(std::to_string(pid), uid); }

// /proc/locks has one line per lock: "N: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE START END",
// and "N: -> FLOCK ..." for a process waiting for the one above it.
bool lock_holder(const std::string& path, LockHolder& holder) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, locks)) {
    char kind[16], mode[16];
    long pid = 0;
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    const char* p = std::strchr(line, ':');
    if (!p) continue;
    if (std::strncmp(p, ": -> ", 5) == 0) p += 3;
    if (std::sscanf(p + 1, "%15s %*s %15s %ld %x:%x:%llu", kind, mode, &pid, &maj, &min, &ino) != 6) continue;
    if (std::strcmp(kind, "FLOCK") != 0 || ino != st.st_ino || makedev(maj, min) != st.st_dev) continue;
    holder.pid = pid;
    holder.uid_known = proc_owner(std::to_string(pid), holder.uid);
    found = true;
  }
  std::fclose(locks);
  return found;
}

unsigned effective_uid() { return static_cast<unsigned>(::geteuid()); }

bool in_own_groups(unsigned gid) {
  if (::getegid() == static_cast<gid_t>(gid)) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == static_cast<gid_t>(gid)) return true;
  return false;
}

bool random_bytes(void* buf, size_t n) { return ::getrandom(buf, n, 0) == static_cast<ssize_t>(n); }

void hang_up_self() { ::kill(::getpid(), SIGHUP); }

bool hang_up(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGHUP) == 0; }

Runs process_runs(long pid, const std::string& path) {
  struct stat want, got;
  if (pid <= 0 || ::stat(path.c_str(), &want) != 0) return Runs::Unknown;
  if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &got) != 0)
    return errno == ENOENT ? Runs::No : Runs::Unknown;
  return want.st_dev == got.st_dev && want.st_ino == got.st_ino ? Runs::Yes : Runs::No;
}

std::string process_name(long pid) {
  const std::string s = read_proc_line("/proc/" + std::to_string(pid) + "/stat");
  const size_t open = s.find('('), close = s.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::string();
  return s.substr(open + 1, close - open - 1);
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::string canonical_path(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string replace_process(const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  std::vector<char*> argp, envp;
  for (const std::string& a : args) argp.push_back(const_cast<char*>(a.c_str()));
  argp.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ::execve(path.c_str(), argp.data(), envp.data());
  return std::strerror(errno);
}

}  // namespace os
