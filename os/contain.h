// Containment of the programs started from a menu: in the tree of processes that an item
// starts, what the administrator wrote (the item's script and what it runs itself) may run
// anything, while a program that the user drives (a pager, an editor, man) can never start a
// shell or a command interpreter, nor a file the session can write. The kernel stops every
// execve/execveat of the tree (seccomp user notification) and this process, the supervisor,
// answers each one while it waits for the item. See contain.cpp for the rules.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace os {

// Called for each refused start: the program that asked (its executable) and the file refused.
using RefusedHook = void (*)(const std::string& program, const std::string& path);

struct Containment {
  bool on = true;
  // Programs the administrator trusts to run shells (--trust): started by trusted code, they
  // stay trusted.
  std::vector<std::string> trusted;
  RefusedHook refused = nullptr;
};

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
// The environment of a contained item: this one with the second wall's settings
// (SHELL to menunoshell, LESSSECURE=1, the pager and editor in their restricted forms).
std::vector<std::string> contained_environment();

}  // namespace internal
}  // namespace os
