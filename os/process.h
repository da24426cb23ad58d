// Processes as /proc and the process calls show them: this process's own file, ids and groups,
// another process's start and owner, the holder of a lock, random names, and the hand-over of
// this process to another program (a login shell's last step).
#pragma once

#include <string>
#include <vector>

namespace os {

// The path of the program file this process runs (/proc/self/exe); empty when it cannot be read.
std::string own_program_path();
// Fields 4 (the parent) and 22 (the start time, in clock ticks since boot) of /proc/PID/stat;
// pid 0 asks for this process. False when there is no such process. A pid taken again by
// another process gives another start.
struct ProcessStat {
  long parent = 0;
  unsigned long long start = 0;
};
bool process_stat(long pid, ProcessStat& st);
// The start time as text; empty when there is no such process.
std::string process_start(long pid);
// The owner of process pid; false when there is no such process.
bool process_owner(long pid, unsigned& uid);
// Whether process pid runs the program file at path (the same file, by device and inode, as
// /proc/PID/exe leads to): Yes, No, or Unknown where this process may not look (another
// account's process, seen by an account without the right to trace it) or path is not there.
enum class Runs { Yes, No, Unknown };
Runs process_runs(long pid, const std::string& path);
// The command name the kernel keeps for process pid (field 2 of /proc/PID/stat, 15 bytes at
// most, set by the program's file name); empty when there is no such process.
std::string process_name(long pid);
// SIGHUP to process pid; false when it could not be sent.
bool hang_up(long pid);
// The process holding a flock(2) lock on the file or directory at path (read from /proc/locks:
// the lock itself does not say), and its owner; false when no lock on it is listed. uid_known
// is false when the holder is gone by the time its owner is asked.
struct LockHolder {
  long pid = 0;
  unsigned uid = 0;
  bool uid_known = false;
};
bool lock_holder(const std::string& path, LockHolder& holder);

// The effective user id, and whether gid is the effective group or one of the supplementary
// groups of this process.
unsigned effective_uid();
bool in_own_groups(unsigned gid);

// n random bytes from the kernel (getrandom(2)); false when it gives fewer.
bool random_bytes(void* buf, size_t n);
// Ends this process as a hang-up does: SIGHUP to itself, taken by the handlers as usual.
void hang_up_self();

// Whether fd is a terminal.
bool is_terminal(int fd);
// The absolute path of path with every link and "." and ".." resolved; empty when it names
// nothing.
std::string canonical_path(const std::string& path);
// Replaces this process by the program at path with exactly these arguments (args[0] its name)
// and environment. Returns only when that fails, with the system's reason.
std::string replace_process(const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& env);

}  // namespace os
