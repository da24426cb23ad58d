// The translation of errno into DOS error numbers, and the failure seam with its I/O counters
// that tests use to make the Nth read, write, open or create fail.
#include <cerrno>

#include "os/internal.h"

namespace os {
namespace internal {

int dos_error(int err, Doing doing) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: case EEXIST: return 5;
    case EBADF: return 6;
    case ENOMEM: case EAGAIN: case E2BIG: return 8;
    case ENOEXEC: return 11;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    case EIO: return doing == Doing::Write ? 101 : 100;
    default: break;
  }
  // Anything else: the closest failure of what was being done.
  switch (doing) {
    case Doing::Read: return 100;
    case Doing::Write: return 101;
    default: return 5;
  }
}

bool usable_name(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

namespace {

// The failure seam and the counters; one slot per Op kind.
constexpr int kOpKinds = static_cast<int>(Op::Lookup) + 1;
struct SeamState {
  int armed[kOpKinds];        // the operation number (1-based, from arming) that fails; 0 = disarmed
  int seen[kOpKinds];         // operations of the kind since arming
  IoCounts counts;     // since reset_io_counts
};
SeamState seam = {};

int slot(Op op) { return static_cast<int>(op); }

}  // namespace

bool seam_fails(Op op) {
  switch (op) {
    case Op::Read: ++seam.counts.reads; break;
    case Op::Write: ++seam.counts.writes; break;
    case Op::Open: ++seam.counts.opens; break;
    case Op::Create: ++seam.counts.creates; break;
    case Op::Commit: ++seam.counts.commits; break;
    case Op::Close: case Op::Replace: case Op::Lock: case Op::Lookup: break;
  }
  int s = slot(op);
  if (seam.armed[s] == 0) return false;
  if (++seam.seen[s] != seam.armed[s]) return false;
  seam.armed[s] = 0;  // fails once, then the kind works again
  return true;
}

long& io_calls() { return seam.counts.calls; }

}  // namespace internal

void fail_nth(Op op, int n) {
  int s = static_cast<int>(op);
  internal::seam.armed[s] = n > 0 ? n : 0;
  internal::seam.seen[s] = 0;
}

void disarm_failures() {
  for (Op op : {Op::Read, Op::Write, Op::Open, Op::Create, Op::Commit, Op::Close, Op::Replace, Op::Lock, Op::Lookup}) fail_nth(op, 0);
}

IoCounts io_counts() { return internal::seam.counts; }

void reset_io_counts() { internal::seam.counts = IoCounts(); }

}  // namespace os
