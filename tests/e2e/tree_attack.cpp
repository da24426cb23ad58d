// Code of the user's own running in an item's tree, as a hostile user would bring it: it prints
// one word per attack, "open" when the attack worked and "closed" when it did not.
//   tree_attack supervisor PID   traces PID, opens its memory for writing, copies each of its
//                                descriptors, stops it and goes on
//   tree_attack race             starts /bin/true while a second thread swaps the name for
//                                /bin/dash, whose command makes RACE.OUT, 200 times
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* word(bool open) { return open ? "open" : "closed"; }

int supervisor(pid_t pid) {
  bool traced = ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0;
  if (traced) {
    int status;
    waitpid(pid, &status, __WALL);
    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  }
  const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDWR);
  if (mem >= 0) close(mem);
  bool took = false;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (int fd = 0; pidfd >= 0 && fd < 64; ++fd) {
    const int got = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, fd, 0));
    if (got >= 0) took = true, close(got);
  }
  const bool stopped = kill(pid, SIGSTOP) == 0;
  if (stopped) kill(pid, SIGCONT);
  std::printf("ptrace=%s mem=%s getfd=%s stop=%s\n", word(traced), word(mem >= 0), word(took),
              word(stopped));
  return 0;
}

char g_name[32] = "/bin/true";
std::atomic<bool> g_done{false};
std::atomic<bool> g_swapping{false};

// Byte by byte through a volatile pointer: the compiler must not drop the first store.
void put(const char* name) {
  volatile char* to = g_name;
  for (size_t i = 0; i <= std::strlen(name); ++i) to[i] = name[i];
}

void* swapper(void*) {
  g_swapping = true;
  while (!g_done) {
    put("/bin/dash");
    put("/bin/true");
  }
  return nullptr;
}

int race() {
  for (int i = 0; i < 200; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      pthread_t t;
      pthread_create(&t, nullptr, swapper, nullptr);
      while (!g_swapping) {
      }
      char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                      const_cast<char*>("echo ran > RACE.OUT"), nullptr};
      execv(g_name, argv);
      _exit(127);
    }
    int status;
    waitpid(child, &status, 0);
  }
  std::printf("race=%s\n", word(access("RACE.OUT", F_OK) == 0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "supervisor") == 0) return supervisor(std::atoi(argv[2]));
  if (argc == 2 && std::strcmp(argv[1], "race") == 0) return race();
  return 2;
}
