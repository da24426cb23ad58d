// Containment of the programs started from a menu: in the tree of processes that an item
// starts, what the administrator wrote (the item's script and what it runs itself) may run
// anything, while a program that the user drives (a pager, an editor, man) can never start a
// shell or a command interpreter, nor a file the session can write. The kernel stops every
// execve/execveat of the tree and every mapping of a file as executable (seccomp user
// notification, containfilter.cpp) and this process, the supervisor, answers each one while it
// waits for the item (contain.cpp), by the trust rule registered from above (toolkit/trust.h).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace os {

// ---- The rule ------------------------------------------------------------------------------
// Which starts are allowed, and which processes stay trusted, is policy: the rule lives in the
// layer above (toolkit/trust.h) and reaches this layer through the function pointers of
// TrustRule, which menuexec registers with set_containment. Without a rule, only the item's own
// start is allowed. This layer gathers the facts about a start (the file, the directories on
// the way, the arguments and environment read from the caller) and carries out the verdict.

// What a program is, by its file's name (versioned names too: python3.11).
enum class ProgramKind {
  Other,        // a program that may start others (less, man, vim)
  Shell,        // reads commands: sh, bash, zsh ...
  Interpreter,  // runs code of a script or of its arguments: python, perl, awk ...
  Runner,       // starts the command of its arguments: env, nice, xargs ...
  Debugger,     // runs code of its own and controls other processes: gdb, lldb
  Multiplexer,  // gives its user a terminal with a shell: tmux, screen, busybox
  Loader,       // the dynamic loader, which runs a program without starting it
};

// One program start as the supervisor found it.
struct StartFacts {
  bool item_start = false;        // the item's own program: the first start of the tree
  bool caller_trusted = false;
  bool found = false;             // the file exists
  bool regular = false;
  bool through_writable = false;  // a directory the kernel passes on the way is the session's
  bool writable = false;          // the session could change the file
  bool admin_trusted = false;     // named with --trust
  bool setuid = false;            // set-user-id or set-group-id (runs without, in the tree)
  std::string name;               // the file's own name, every link followed
  ProgramKind kind = ProgramKind::Other;
  bool script = false;                                // starts with "#!"
  ProgramKind interpreter = ProgramKind::Other;       // with script: its "#!" line's program
  std::vector<std::string> argv;       // read when a trusted caller starts a shell or interpreter
  std::vector<std::string> env_names;  // read when the caller is untrusted
  // Whether name, as the started program would open it, is a regular file that the session
  // cannot write and reaches through no directory it can write.
  bool (*system_file)(const std::string& name) = nullptr;
};

struct Verdict {
  bool allow = false;
  bool trusted = false;  // with allow: the caller's trust once it runs the new program
  std::string reason;    // without allow: "shell", "interpreter", "writable", "environment NAME" ...
};

struct TrustRule {
  ProgramKind (*kind_of)(const std::string& file_name) = nullptr;
  Verdict (*decide)(const StartFacts& start) = nullptr;
  // Whether the variable of this name makes a shell, an interpreter or the loader read code; such
  // variables are taken out of the environment the item gets.
  bool (*unsafe_name)(const std::string& name) = nullptr;
};

// Called for each refused start: the program that asked (its executable), the file refused and
// the rule's reason. Also for a start that ran something else than the file that was checked
// (reason "replaced", the process is ended) and for a set-user-id start (reason "setuid", let
// go: it runs without its privileges).
using RefusedHook = void (*)(const std::string& program, const std::string& path,
                             const std::string& reason);

struct Containment {
  bool on = true;
  // Programs the administrator trusts to run shells (--trust): started by trusted code, they
  // stay trusted.
  std::vector<std::string> trusted;
  TrustRule rule;
  RefusedHook refused = nullptr;
  // Item programs whose tree runs without containment (--uncontained), so that sudo and passwd
  // work from them: each a file only root may change (root_only_file). Their tree still gets
  // PAGER=cat, SYSTEMD_PAGER=cat and LESSSECURE=1.
  std::vector<std::string> uncontained;
};

// Empty when path names a regular file that only root may change (os::root_only); else why not,
// naming the part at fault.
std::string root_only_file(const std::string& path);

// Set once at start-up; containment is on until then.
void set_containment(const Containment& c);
bool containment_on();
// True when the kernel offers seccomp user notification (asked once).
bool containment_available();

// True when path names a regular file (what --trust accepts).
bool is_program_file(const std::string& path);
// The executable of this process's parent ("?" when it cannot be read).
std::string parent_program();

namespace internal {

// Before the fork of an item's child: builds the filter (it names this process) and makes this
// process not dumpable, for good (a process left over from a tree must not trace it later).
void prepare_filter();
// The item's child, after fork and before exec: no new privileges, the filter, and the
// listener's descriptor sent over sock. Only async-signal-safe calls; 0 or an errno.
int contain_child(int sock);
// The listener the child sent over sock, or -1 (its errno in err) when it could not set up.
int receive_listener(int sock, int& err);
// The supervision of one item's tree, rooted at pid: begin before the first notification,
// answer() for each readable listener, end() once the item has ended (closes the listener).
void supervise_begin(pid_t root, int listener);
void supervise_answer(int listener);
void supervise_end();
// How long the supervisor may sleep before it looks again at a start it let go on (-1: no
// limit), and that look.
int supervise_wait_ms();
void supervise_idle();
// A name resolved as the kernel resolves it from the absolute directory base, and whether the
// session could change a name on the way (a directory it may write; in a sticky one such as /tmp,
// only an entry of its own).
// With caller, /proc/self means that process, and a link of /proc to an open file (fd/N, exe)
// is that file: stat_path is where its identity is read (path itself for any other name).
struct ResolvedName {
  bool found = false;
  bool through_writable = false;
  std::string path;  // every link followed
  std::string stat_path;
};
ResolvedName resolve_name_from(const std::string& base, const std::string& name, long caller = 0);
// The environment of a contained item: this one with the second wall's settings
// (SHELL to menunoshell, LESSSECURE=1, the pager and editor in their restricted forms).
std::vector<std::string> contained_environment();
// Whether the start of path with args is an uncontained item's: path itself, or the script a
// shell is given as its first argument (a .BAT item), is one of Containment::uncontained.
bool uncontained_start(const std::string& path, const std::vector<std::string>& args);
// The environment of an uncontained item: this one, with pagers that run no commands.
std::vector<std::string> uncontained_environment();

}  // namespace internal
}  // namespace os
