// Record files read through a read-only shared mapping (os::rec_map): a record that lies inside
// the mapping is copied from it without a system call. The mapping and the descriptor show the
// same bytes, because both go through the one page cache that every process writing the file
// writes into; a file replaced by a rename stays, for both, the file that was opened. The
// mapping follows the file's growth on demand. What it buys: a look-up in a dictionary held
// open makes no system call (bench/keyed/run.sh, look-ups beside LMDB's).
//
// The mapping is made only once the file has been read kReadsBeforeMapping times by system
// calls: making it, faulting its pages in and taking it down again costs about as much as
// thirty reads, so a file opened for a few reads (a log-in: the headers, one path down the
// index, one record) is read by system calls, and one read more often than that is mapped. The
// descriptor is advised for random access, so that such a read brings in only the pages it asks
// for. The mapping is not: a file read that often is read widely (a walk, an import, many
// look-ups), and a fault of a page not in the cache then reads the pages around it as well, in
// one read from the disk, instead of one page at a time (a million users' dictionary looked up
// right after it left the cache: about twelve times as many look-ups a second).
//
// A file cut short by another program while it is mapped would fault on the next copy from
// beyond its new end: such a fault is caught, the mapping is let go, and the read is done by a
// system call, which then reports what the file holds.
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "os/os.h"
#include "os/internal.h"

namespace os {

namespace {

// One mapping per mapped descriptor; copies of a RecFile share it through the descriptor.
struct Mapping {
  int fd = -1;
  uint8_t* base = nullptr;
  size_t len = 0;  // bytes mapped: the file's size when last looked at
  int reads = 0;   // reads done by system calls while not mapped yet
};
constexpr int kMappings = 64;
Mapping mappings[kMappings];

bool mapping_on = true;

// The copy that may fault, and where a fault inside it goes back to (signals.cpp's SIGBUS
// handler offers every fault to catch_mapped_fault).
sigjmp_buf copy_jump;
const uint8_t* volatile copy_from = nullptr;
volatile size_t copy_len = 0;

Mapping* find(const RecFile& f) {
  if (f.fd < 0 || f.map_slot < 0 || f.map_slot >= kMappings) return nullptr;
  Mapping& m = mappings[f.map_slot];
  return m.fd == f.fd ? &m : nullptr;
}

void drop(Mapping& m) {
  if (m.base != nullptr) ::munmap(m.base, m.len);
  m = Mapping();
}

// Maps (or maps again) the file's current size.
bool refresh(Mapping& m) {
  struct stat st;
  ++internal::io_calls();
  if (::fstat(m.fd, &st) != 0 || st.st_size <= 0) return false;
  const size_t size = static_cast<size_t>(st.st_size);
  if (size == m.len) return true;
  void* p;
  if (m.base == nullptr) {
    p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, m.fd, 0);
  } else {
    p = ::mremap(m.base, m.len, size, MREMAP_MAYMOVE);
  }
  ++internal::io_calls();
  if (p == MAP_FAILED) {
    if (m.base != nullptr) ::munmap(m.base, m.len);
    m.base = nullptr;
    m.len = 0;
    return false;
  }
  m.base = static_cast<uint8_t*>(p);
  m.len = size;
  return true;
}

// Whether the file is to be read through its mapping now; a read of a file not mapped yet counts
// towards its mapping when count is set.
bool use_mapping(Mapping& m, bool count) {
  if (m.base != nullptr || m.reads >= kReadsBeforeMapping) return true;
  if (count) ++m.reads;
  return false;
}

}  // namespace

void set_record_mapping(bool on) { mapping_on = on; }

void rec_map(RecFile& f) {
  f.map_slot = -1;
  if (!mapping_on || f.fd < 0) return;
  for (int i = 0; i < kMappings; ++i)
    if (mappings[i].fd == f.fd) drop(mappings[i]);
  // Descriptors closed without rec_close (a program ending on a fault leaves them) give their
  // places up when every place is taken.
  bool full = true;
  for (int i = 0; i < kMappings && full; ++i) full = mappings[i].fd >= 0;
  if (full)
    for (int i = 0; i < kMappings; ++i)
      if (::fcntl(mappings[i].fd, F_GETFD) < 0) drop(mappings[i]);
  for (int i = 0; i < kMappings; ++i)
    if (mappings[i].fd < 0) {
      internal::guard_mapped_faults();
      ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_RANDOM);
      ++internal::io_calls();
      mappings[i].fd = f.fd;
      f.map_slot = i;
      return;
    }
}

namespace internal {

bool mapped_read(RecFile& f, void* buf) {
  Mapping* m = find(f);
  if (m == nullptr || !use_mapping(*m, true)) return false;
  const size_t len = static_cast<size_t>(f.rec_len);
  const size_t at = static_cast<size_t>(f.pos) * len;
  if (at + len > m->len && !(refresh(*m) && at + len <= m->len)) return false;
  const uint8_t* from = m->base + at;
  if (sigsetjmp(copy_jump, 0) != 0) {
    // The file was cut short under the mapping.
    copy_from = nullptr;
    drop(*m);
    return false;
  }
  copy_len = len;
  copy_from = from;
  std::memcpy(buf, from, len);
  copy_from = nullptr;
  return true;
}

bool peek_with(RecFile& f, uint32_t rec_no, void (*use)(const uint8_t* rec, void* ctx), void* ctx) {
  Mapping* m = find(f);
  // Not counted: the caller then reads the record, and that read counts.
  if (m == nullptr || !use_mapping(*m, false)) return false;
  const size_t len = static_cast<size_t>(f.rec_len);
  const size_t at = static_cast<size_t>(rec_no) * len;
  if (at + len > m->len && !(refresh(*m) && at + len <= m->len)) return false;
  const uint8_t* from = m->base + at;
  if (sigsetjmp(copy_jump, 0) != 0) {
    copy_from = nullptr;
    drop(*m);
    return false;
  }
  copy_len = len;
  copy_from = from;
  use(from, ctx);
  copy_from = nullptr;
  return true;
}

bool peek_run(RecFile& f, uint32_t first, int64_t (*step)(const uint8_t* rec, void* ctx), void* ctx) {
  Mapping* m = find(f);
  if (m == nullptr || !use_mapping(*m, false)) return false;
  const size_t len = static_cast<size_t>(f.rec_len);
  if (sigsetjmp(copy_jump, 0) != 0) {
    copy_from = nullptr;
    drop(*m);
    return false;
  }
  for (int64_t n = first; n >= 0;) {
    const size_t at = static_cast<size_t>(n) * len;
    if (at + len > m->len && !(refresh(*m) && at + len <= m->len)) {
      copy_from = nullptr;
      return false;
    }
    copy_len = len;
    copy_from = m->base + at;
    n = step(m->base + at, ctx);
  }
  copy_from = nullptr;
  return true;
}

bool peek(RecFile& f, uint32_t rec_no, void* buf) {
  const uint32_t pos = f.pos;
  f.pos = rec_no;
  const bool ok = mapped_read(f, buf);
  f.pos = pos;
  return ok;
}

void catch_mapped_fault(const void* addr) {
  const uint8_t* at = static_cast<const uint8_t*>(addr);
  if (copy_from != nullptr && at >= copy_from && at < copy_from + copy_len) siglongjmp(copy_jump, 1);
}

void unmap(int fd) {
  if (fd < 0) return;
  for (int i = 0; i < kMappings; ++i)
    if (mappings[i].fd == fd) drop(mappings[i]);
}

}  // namespace internal

void rec_release_pages(RecFile& f) {
  Mapping* m = find(f);
  if (m == nullptr || m->base == nullptr) return;
  // A shared mapping of a file drops its pages without writing anything: the cache has them.
  ::madvise(m->base, m->len, MADV_DONTNEED);
  ++internal::io_calls();
}

// Filled in field by field: a place returned whole and copied on stalled every read of a walk.
void rec_place(const RecFile& f, RecPlace& p) {
  const Mapping* m = find(f);
  const bool mapped = m != nullptr && m->base != nullptr && f.rec_len > 0;
  p.base = mapped ? m->base : nullptr;
  p.len = mapped ? m->len : 0;
  p.rec_len = mapped ? static_cast<size_t>(f.rec_len) : 0;
}

bool rec_peek_with(RecFile& f, uint32_t rec_no, void (*use)(const uint8_t* rec, void* ctx), void* ctx) {
  return f.map_slot >= 0 && f.rec_len > 0 && internal::peek_with(f, rec_no, use, ctx);
}

bool rec_peek_run(RecFile& f, uint32_t first, int64_t (*step)(const uint8_t* rec, void* ctx), void* ctx) {
  return f.map_slot >= 0 && f.rec_len > 0 && internal::peek_run(f, first, step, ctx);
}

bool rec_peek(RecFile& f, uint32_t rec_no, void* buf) {
  if (f.map_slot >= 0 && internal::peek(f, rec_no, buf)) return true;
  if (f.fd < 0 || f.rec_len <= 0) return false;
  const size_t len = static_cast<size_t>(f.rec_len);
  ++internal::io_calls();
  return ::pread(f.fd, buf, len, static_cast<off_t>(rec_no) * static_cast<off_t>(len)) == static_cast<ssize_t>(len);
}

}  // namespace os
