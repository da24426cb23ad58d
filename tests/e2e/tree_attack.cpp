// Code of the user's own running in an item's tree, as a hostile user would bring it: it prints
// one word per attack, "open" when the attack worked and "closed" when it did not.
//   tree_attack supervisor PID   traces PID, opens its memory for writing, copies each of its
//                                descriptors, stops it and goes on
//   tree_attack fdexec           starts /bin/sh through a descriptor: /proc/self/fd/N, /dev/fd/N,
//                                execveat of the descriptor, and a memfd copy of it; each shell's
//                                command would make FD.OUT
//   tree_attack i386             starts /bin/sh through the i386 execve (int 0x80) of a 64-bit
//                                process, whose command makes I386.OUT
//   tree_attack race             starts /bin/true while a second thread swaps the name for
//                                /bin/dash, whose command makes RACE.OUT, 200 times; then starts
//                                the link ./start while a second process points it at /bin/true
//                                and /bin/dash in turn, 200 times
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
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

// Runs start in a child and waits for it.
template <typename F>
void in_child(F start) {
  const pid_t child = fork();
  if (child == 0) {
    start();
    _exit(127);
  }
  int status;
  waitpid(child, &status, 0);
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
  // The second process: ./start is renamed over, pointing at one program, then the other.
  const pid_t swapper = fork();
  if (swapper == 0) {
    for (;;) {
      symlink("/bin/true", "start.true");
      rename("start.true", "start");
      symlink("/bin/dash", "start.dash");
      rename("start.dash", "start");
    }
  }
  for (int i = 0; i < 200; ++i) {
    in_child([] {
      char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                      const_cast<char*>("echo ran > RACE.OUT"), nullptr};
      execv("./start", argv);
    });
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  std::printf("race=%s\n", word(access("RACE.OUT", F_OK) == 0));
  return 0;
}

int fdexec() {
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>("echo ran > FD.OUT"), nullptr};
  char* envp[] = {nullptr};
  const int fd = open("/bin/sh", O_RDONLY);
  const std::string n = std::to_string(fd);
  in_child([&] { execve(("/proc/self/fd/" + n).c_str(), argv, envp); });
  in_child([&] { execve(("/dev/fd/" + n).c_str(), argv, envp); });
  in_child([&] { execve(("/proc/" + std::to_string(getpid()) + "/fd/" + n).c_str(), argv, envp); });
  in_child([&] { syscall(SYS_execveat, fd, "", argv, envp, AT_EMPTY_PATH); });
  // A copy in memory the session wrote itself.
  const int mem = static_cast<int>(syscall(SYS_memfd_create, "x", 0));
  char buf[65536];
  ssize_t got;
  const int in = open("/bin/sh", O_RDONLY);
  while ((got = read(in, buf, sizeof buf)) > 0)
    if (write(mem, buf, static_cast<size_t>(got)) != got) break;
  in_child([&] { syscall(SYS_execveat, mem, "", argv, envp, AT_EMPTY_PATH); });
  in_child([&] { execve(("/proc/self/fd/" + std::to_string(mem)).c_str(), argv, envp); });
  std::printf("fdexec=%s\n", word(access("FD.OUT", F_OK) == 0));
  return 0;
}

int i386() {
#if defined(__x86_64__)
  // The i386 call takes 32-bit pointers: the name and the arguments go below 4 GiB.
  char* low = static_cast<char*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
  if (low == MAP_FAILED) return 1;
  std::strcpy(low, "/bin/sh");
  std::strcpy(low + 16, "sh");
  std::strcpy(low + 32, "-c");
  std::strcpy(low + 48, "echo ran > I386.OUT");
  unsigned* argv = reinterpret_cast<unsigned*>(low + 256);
  argv[0] = static_cast<unsigned>(reinterpret_cast<unsigned long>(low + 16));
  argv[1] = static_cast<unsigned>(reinterpret_cast<unsigned long>(low + 32));
  argv[2] = static_cast<unsigned>(reinterpret_cast<unsigned long>(low + 48));
  argv[3] = 0;
  unsigned* envp = argv + 4;
  envp[0] = 0;
  in_child([&] {
    long rc;
    asm volatile("int $0x80"
                 : "=a"(rc)
                 : "a"(11L), "b"(low), "c"(argv), "d"(envp)
                 : "memory");
  });
#endif
  std::printf("i386=%s\n", word(access("I386.OUT", F_OK) == 0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "supervisor") == 0) return supervisor(std::atoi(argv[2]));
  if (argc == 2 && std::strcmp(argv[1], "race") == 0) return race();
  if (argc == 2 && std::strcmp(argv[1], "fdexec") == 0) return fdexec();
  if (argc == 2 && std::strcmp(argv[1], "i386") == 0) return i386();
  return 2;
}
