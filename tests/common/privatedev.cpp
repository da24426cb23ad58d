// The private /dev of every test program (privatedev.h).
//
// As root the program unshares its mount namespace. Without root it needs a user namespace for
// that (its own uid and gid mapped to themselves), and enters one only when the machine has a
// log socket or a sessions directory to keep away from: inside, groups other than its own show
// as "nogroup", which tests of file ownership would notice. When neither is possible and there
// is one, the program stops before its first test rather than write to the machine's log or
// publish its sessions among the machine's.
#include "tests/common/privatedev.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testkit {

namespace {

std::string why_not;

bool write_file(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

bool fail(const char* what) {
  why_not = std::string("no private /dev: ") + what + ": " + std::strerror(errno);
  return false;
}

bool enter_namespace() {
  if (geteuid() == 0) return unshare(CLONE_NEWNS) == 0 || fail("unshare");
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return fail("unshare (user namespace)");
  return (write_file("/proc/self/setgroups", "deny") &&
          write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
          write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) ||
         fail("uid map");
}

// Each entry of the old /dev, bound at its name in the new one; the log socket left out.
void copy_entries(const std::string& old) {
  DIR* d = opendir(old.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == "log") continue;
    // The pseudo-terminal multiplexer finds its devpts beside it: the one of pts/ here.
    if (name == "ptmx") {
      if (symlink("pts/ptmx", "/dev/ptmx") != 0) continue;
      continue;
    }
    const std::string from = old + "/" + name, to = "/dev/" + name;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
      if (n > 0 && symlink(std::string(target, static_cast<size_t>(n)).c_str(), to.c_str()) != 0)
        continue;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (mkdir(to.c_str(), 0755) != 0) continue;
    } else {
      const int f = open(to.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (f < 0) continue;
      close(f);
    }
    mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
  }
  closedir(d);
}

// The sessions' runtime directory of an installed package, where menuexec publishes every
// session by default: the tests see an empty one of their own there.
constexpr char kRunDir[] = "/run/menushell";

// What of the machine's own state the tests must be kept from: its log socket, its sessions.
bool machine_has(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool enter() {
  const bool machine_log = machine_has("/dev/log"), machine_run = machine_has(kRunDir);
  if (geteuid() != 0 && !machine_log && !machine_run) {
    why_not = "no private /dev: not root, and no log socket or sessions directory to keep away from";
    return false;
  }
  if (!enter_namespace()) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("private /");
  char tmpl[] = "/tmp/olddev-XXXXXX";
  if (!mkdtemp(tmpl)) return fail("mkdtemp");
  const std::string old = tmpl;
  if (mount("/dev", old.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    rmdir(old.c_str());
    return fail("bind /dev");
  }
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") != 0) {
    umount2(old.c_str(), MNT_DETACH);
    rmdir(old.c_str());
    return fail("tmpfs /dev");
  }
  copy_entries(old);
  // Without root the machine's devpts cannot be opened through pts/ptmx (mode 000): a new
  // instance of its own, whose terminals are the test's.
  if (geteuid() != 0 &&
      mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=0620") != 0)
    return fail("devpts");
  // The entries stay bound where they are now; the old /dev's own mount point goes.
  umount2(old.c_str(), MNT_DETACH);
  rmdir(old.c_str());
  if (machine_run && mount("tmpfs", kRunDir, "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0)
    return fail("tmpfs over /run/menushell");
  return true;
}

const bool entered = [] {
  const bool ok = enter();
  struct stat st;
  if (!ok && (lstat("/dev/log", &st) == 0 || lstat(kRunDir, &st) == 0)) {
    std::fprintf(stderr, "%s; the tests would write to this machine's log (/dev/log) or sessions (%s)\n",
                 why_not.c_str(), kRunDir);
    std::exit(1);
  }
  return ok;
}();

}  // namespace

bool PrivateDev() { return entered; }
std::string PrivateDevWhy() { return why_not; }

int BindLogSocket(const std::string& path) {
  if (!entered) return -1;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const std::string fresh = path + ".new";
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", fresh.c_str());
  unlink(a.sun_path);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || chmod(a.sun_path, 0666) != 0 ||
      rename(fresh.c_str(), path.c_str()) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace testkit
