// Shared inside the operating system layer (os/*.cpp): the errno translation, the
// failure seam and the I/O counters. Nothing outside this layer includes it.
#pragma once

#include "os/os.h"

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
// The descriptor is about to be closed: its mapping goes.
void unmap(int fd);
// Async-signal-safe, from the SIGBUS handler: when addr lies in the mapped read under way, that
// read is abandoned (it then reads by a system call); otherwise it returns.
void catch_mapped_fault(const void* addr);
// Installs the SIGBUS handler alone (a program that maps files but never asks for the rest).
void guard_mapped_faults();
// While on, SIGCHLD pokes the wake descriptor (a wait for a started program sleeps on it).
void watch_child_ends(bool on);

}  // namespace internal
}  // namespace os
