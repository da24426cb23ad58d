// Shared inside the operating system layer (os/*.cpp): the errno translation, the
// failure seam and the I/O counters. Nothing outside this layer includes it.
#pragma once

#include "os/os.h"

struct pollfd;

namespace os {
namespace internal {

// What the failing call was doing, for the errnos whose DOS number depends on it (EIO is a read
// error on a read and a write error on a write) and for errnos DOS has no word for.
enum class Doing { Open, Read, Write, Other };

// The DOS error number for errno value err.
int dos_error(int err, Doing doing);

// False for a name that cannot mean a file: empty, or holding a zero byte (the system call
// would see only the part before it, another file than the one named).
bool usable_name(const std::string& name);

// Counts one operation of that kind and tells whether the failure seam makes this one fail.
bool seam_fails(Op op);
// The counter of system calls made for record files (reads, writes, commits, mapping steps).
long& io_calls();

// A record of a mapped file copied from its mapping (mapped.cpp): false when the record lies
// outside it, and the read is then done by a system call.
bool mapped_read(RecFile& f, void* buf);
bool peek(RecFile& f, uint32_t rec_no, void* buf);
// A file just made at path takes the group of its directory where the directory's set-group-id
// bit has not given it already and the writer may give it (os_durable.cpp).
void give_directory_group(int fd, const std::string& path);

// The descriptor is about to be closed: its mapping goes.
void unmap(int fd);
// Async-signal-safe, from the SIGBUS handler: when addr lies in the mapped read under way, that
// read is abandoned (it then reads by a system call); otherwise it returns.
void catch_mapped_fault(const void* addr);
// Installs the SIGBUS handler alone (a program that maps files but never asks for the rest).
void guard_mapped_faults();
// While on, SIGCHLD pokes the wake descriptor (a wait for a started program sleeps on it).
void watch_child_ends(bool on);

// The relay of a started program (relay.cpp). relay_prepare opens its terminal before the fork
// (0, or the DOS number); relay_child makes it the child's controlling terminal, in a session of
// its own; relay_begin starts the relay in the parent and relay_finish ends it; relay_abandon
// closes it when the start failed. relay_poll is poll(2) that relays meanwhile, and
// relay_end_signal the signal the program is to be ended with (the idle timeout, a failed
// recording), 0 for none.
bool relay_wanted();
int relay_prepare();
void relay_child();
void relay_begin();
void relay_abandon();
int relay_poll(struct pollfd* fds, int n, int ms);
int relay_end_signal();
void relay_finish();

}  // namespace internal
}  // namespace os
