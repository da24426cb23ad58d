// The seccomp filter of an item's tree and the child's side of its set-up. The filter, built
// once per start before the fork (it names this process), sends to the supervisor every program
// start and every mapping of a file as executable, and refuses outright what would reach around
// the supervisor: tracing or reading another process (ptrace, process_vm_*, pidfd_getfd),
// signals to the supervisor or its process group (a stopped supervisor answers nothing, but it
// must not be stopped to be traced), namespaces and mounts (the supervisor resolves names in its
// own view of the file system, which a process of the tree must share), SysV memory mapped as
// executable, the personality that makes every readable mapping executable. Only x86-64 and aarch64 calls are allowed at all: an i386 or x32 call is killed,
// since its numbers mean other calls.
//
// Raw BPF and <linux/seccomp.h> rather than libseccomp: the filter is a few dozen instructions,
// and the library would be one more run-time dependency of every session for it.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "os/contain.h"

namespace os {
namespace internal {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
constexpr unsigned kX32Bit = 0x40000000u;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
constexpr unsigned kX32Bit = 0;
#else
#error "containment: the system call numbers of this architecture are not known"
#endif

constexpr unsigned kNotify = SECCOMP_RET_USER_NOTIF;
constexpr unsigned kAllow = SECCOMP_RET_ALLOW;
constexpr unsigned kKill = SECCOMP_RET_KILL_PROCESS;
constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | EPERM;
// clone3's flags are in memory the filter cannot read: C libraries fall back to clone.
constexpr unsigned kNoSuchCall = SECCOMP_RET_ERRNO | ENOSYS;
constexpr unsigned kNamespaces = CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET |
                                 CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWCGROUP;

#ifndef SHM_EXEC
#define SHM_EXEC 0100000
#endif

// The calls that never reach the kernel from the tree.
const long kRefused[] = {
    SYS_ptrace, SYS_process_vm_readv, SYS_process_vm_writev, SYS_pidfd_getfd,
    SYS_pidfd_send_signal, SYS_mount, SYS_umount2, SYS_unshare, SYS_setns, SYS_pivot_root,
    SYS_chroot, SYS_open_tree, SYS_move_mount, SYS_fsopen, SYS_fsconfig, SYS_fsmount, SYS_fspick,
    SYS_mount_setattr, SYS_kexec_load, SYS_init_module, SYS_finit_module, SYS_bpf,
    SYS_perf_event_open, SYS_userfaultfd};
// The calls whose first argument names a process or group that must not be the supervisor's.
const long kSignalling[] = {SYS_kill, SYS_tkill, SYS_tgkill, SYS_rt_sigqueueinfo,
                            SYS_rt_tgsigqueueinfo, SYS_pidfd_open};

// A filter program with named jump targets: each jump names a label, resolved once the
// program is whole (BPF jumps go forward only, at most 255 instructions).
class Program {
 public:
  void load_arch() { stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)); }
  void load_nr() { stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)); }
  // The low 32 bits of argument i (the kernel reads an int or a mode there).
  void load_arg(int i) {
    stmt(BPF_LD | BPF_W | BPF_ABS,
         static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * i + kLowWord));
  }
  void ret(unsigned action) { stmt(BPF_RET | BPF_K, action); }
  // Goes to label when the loaded word equals value (when_true) or does not.
  void jump_eq(unsigned value, const char* label) { jump(BPF_JEQ, value, label, true); }
  void jump_ne(unsigned value, const char* label) { jump(BPF_JEQ, value, label, false); }
  void jump_ge(unsigned value, const char* label) { jump(BPF_JGE, value, label, true); }
  void jump_any_bit(unsigned bits, const char* label) { jump(BPF_JSET, bits, label, true); }
  void jump_no_bit(unsigned bits, const char* label) { jump(BPF_JSET, bits, label, false); }
  void label(const char* name) { labels_.push_back({name, code_.size()}); }
  // At label: to target when argument arg holds any of bits, else allowed.
  void bits_go_to(const char* at, int arg, unsigned bits, const char* target) {
    label(at);
    load_arg(arg);
    jump_any_bit(bits, target);
    ret(SECCOMP_RET_ALLOW);
  }
  // The program with every jump resolved; empty when a label is missing or too far.
  std::vector<sock_filter> done() {
    for (const Fixup& f : fixups_) {
      size_t at = 0;
      bool found = false;
      for (const Label& l : labels_)
        if (l.name == f.label) at = l.at, found = true;
      if (!found || at <= f.at || at - f.at - 1 > 255) return {};
      const unsigned char off = static_cast<unsigned char>(at - f.at - 1);
      if (f.when_true) code_[f.at].jt = off;
      else code_[f.at].jf = off;
    }
    return code_;
  }

 private:
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  static constexpr unsigned kLowWord = 0;
#else
  static constexpr unsigned kLowWord = 4;
#endif
  struct Label {
    std::string name;
    size_t at;
  };
  struct Fixup {
    size_t at;
    std::string label;
    bool when_true;
  };
  void stmt(unsigned short code, unsigned k) { code_.push_back(BPF_STMT(code, k)); }
  void jump(unsigned short op, unsigned k, const char* label, bool when_true) {
    fixups_.push_back({code_.size(), label, when_true});
    code_.push_back(BPF_JUMP(BPF_JMP | op | BPF_K, k, 0, 0));
  }
  std::vector<sock_filter> code_;
  std::vector<Label> labels_;
  std::vector<Fixup> fixups_;
};

// The message that carries the listener: one int of data (iov), one descriptor (control).
msghdr descriptor_message(iovec& iov, char* control, size_t size) {
  msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = size;
  return msg;
}

std::vector<sock_filter> g_filter;
bool g_drop_trace_right = false;

}  // namespace

void prepare_filter() {
  const unsigned self = static_cast<unsigned>(::getpid());
  const unsigned group = static_cast<unsigned>(-::getpgrp());
  Program p;
  p.load_arch();
  p.jump_ne(kArch, "kill");
  p.load_nr();
  if (kX32Bit) p.jump_ge(kX32Bit, "kill");
  p.jump_eq(SYS_execve, "notify");
  p.jump_eq(SYS_execveat, "notify");
  p.jump_eq(SYS_mmap, "mmap");
  p.jump_eq(SYS_mprotect, "mprotect");
  p.jump_eq(SYS_pkey_mprotect, "mprotect");
  p.jump_eq(SYS_shmat, "shmat");
  p.jump_eq(SYS_clone, "clone");
  p.jump_eq(SYS_personality, "personality");
  p.jump_eq(SYS_clone3, "nosuchcall");
  for (long nr : kRefused) p.jump_eq(static_cast<unsigned>(nr), "refuse");
  for (long nr : kSignalling) p.jump_eq(static_cast<unsigned>(nr), "signal");
  p.ret(kAllow);
  // A file mapped executable goes to the supervisor; an anonymous mapping (fd -1) does not.
  p.label("mmap");
  p.load_arg(2);
  p.jump_no_bit(PROT_EXEC, "allow");
  p.load_arg(4);
  p.jump_eq(0xffffffffu, "allow");
  p.ret(kNotify);
  p.bits_go_to("mprotect", 2, PROT_EXEC, "notify");
  p.bits_go_to("shmat", 2, SHM_EXEC, "refuse");
  p.bits_go_to("clone", 0, kNamespaces, "refuse");
  // READ_IMPLIES_EXEC would make every readable mapping executable, past the mmap check; asking
  // (0xffffffff) is let through.
  p.label("personality");
  p.load_arg(0);
  p.jump_eq(0xffffffffu, "allow");
  p.jump_any_bit(READ_IMPLIES_EXEC, "refuse");
  p.ret(kAllow);
  // kill(-1) reaches every process of the account, the supervisor too.
  p.label("signal");
  p.load_arg(0);
  p.jump_eq(self, "refuse");
  p.jump_eq(group, "refuse");
  p.jump_eq(0xffffffffu, "refuse");
  p.label("allow");
  p.ret(kAllow);
  p.label("notify");
  p.ret(kNotify);
  p.label("refuse");
  p.ret(kRefuse);
  p.label("nosuchcall");
  p.ret(kNoSuchCall);
  p.label("kill");
  p.ret(kKill);
  g_filter = p.done();
  // The supervisor's memory and descriptors are its own while it supervises: not dumpable, no
  // process of its account may trace it, open its /proc/PID/mem or take its descriptors.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // A tree of root would pass that by its right to trace any process.
  g_drop_trace_right = ::geteuid() == 0;
}

int contain_child(int sock) {
  if (g_filter.empty()) return EINVAL;
  const sock_fprog prog = {static_cast<unsigned short>(g_filter.size()), g_filter.data()};
  // The tree's processes are read by the supervisor; the fork took over its not dumpable state.
  if (::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) return errno;
  if (g_drop_trace_right && ::prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0) != 0) return errno;
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  const long fd = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER,
                            &prog);
  if (fd < 0) return errno;
  int zero = 0;
  iovec iov = {&zero, sizeof zero};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  std::memset(control, 0, sizeof control);
  msghdr msg = descriptor_message(iov, control, sizeof control);
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  const int listener = static_cast<int>(fd);
  std::memcpy(CMSG_DATA(c), &listener, sizeof listener);
  const ssize_t sent = ::sendmsg(sock, &msg, MSG_NOSIGNAL);
  const int e = errno;
  // The tree must never hold its own listener: whoever held it could answer for itself.
  ::close(listener);
  return sent < 0 ? e : 0;
}

int receive_listener(int sock, int& err) {
  int value = 0;
  iovec iov = {&value, sizeof value};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr msg = descriptor_message(iov, control, sizeof control);
  ssize_t n;
  do {
    n = ::recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  err = n < 0 ? errno : (n == sizeof value && value != 0 ? value : EPROTO);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n > 0 && c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      err = 0;
      return fd;
    }
  }
  return -1;
}

}  // namespace internal
}  // namespace os
