// errno values become the DOS numbers the programs' message tables know.
#include <gtest/gtest.h>

#include <cerrno>

#include "os/internal.h"

namespace {

using os::internal::Doing;
using os::internal::dos_error;

TEST(DosErrorNumbers, EachErrnoMapsToItsDosNumber) {
  struct Case {
    int err;
    Doing doing;
    int dos;
  } cases[] = {
      {0, Doing::Open, 0},          {ENOENT, Doing::Open, 2},    {ENOTDIR, Doing::Open, 3},
      {EMFILE, Doing::Open, 4},     {ENFILE, Doing::Open, 4},    {EACCES, Doing::Open, 5},
      {EPERM, Doing::Open, 5},      {EROFS, Doing::Write, 5},    {EBADF, Doing::Read, 6},
      {ENOMEM, Doing::Open, 8},     {ENOEXEC, Doing::Other, 11}, {EIO, Doing::Read, 100},
      {EIO, Doing::Write, 101},     {ENOSPC, Doing::Write, 101}, {EDQUOT, Doing::Write, 101},
      // errnos DOS has no number for: the failure of what was being done
      {EOVERFLOW, Doing::Read, 100}, {EOVERFLOW, Doing::Write, 101}, {EOVERFLOW, Doing::Open, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos_error(c.err, c.doing), c.dos) << "errno " << c.err << " doing "
                                                 << static_cast<int>(c.doing);
}

}  // namespace
