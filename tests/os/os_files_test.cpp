// Record files, text files, renaming and removing: round trips, the failure numbers, the
// read-only fallback and the failure seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/os.h"
#include "tests/os/os_fixture.h"

namespace {

using ostest::ScratchDir;

// Record files are driven through one shared handle, f, with 16-byte records, so record r starts
// at byte 16 * r. Tests check the numbers the calls return and, through the fixture's read(), the
// raw bytes on disk. SetUp clears armed failures and the I/O counts, which live outside the handle
// and would carry over from an earlier test. Calls expected to fail mostly use a separate handle,
// g, leaving f for the file under test. Text files, renaming and removing need no shared handle
// and use the plain fixture further down.
class RecordFiles : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    // A count of 0 disarms that kind of operation.
    os::fail_nth(os::Op::Read, 0);
    os::fail_nth(os::Op::Write, 0);
    os::fail_nth(os::Op::Open, 0);
    os::fail_nth(os::Op::Create, 0);
    os::reset_io_counts();
  }
  void TearDown() override {
    // A successful rec_close sets fd to -1, so this closes just what a test left open, before the
    // directory goes away.
    if (f.fd >= 0) os::rec_close(f);
    ScratchDir::TearDown();
  }
  // A record of 16 bytes all holding c.
  static std::string rec(char c) { return std::string(16, c); }
  os::RecFile f;
};

TEST_F(RecordFiles, RecordsWrittenAtTheirNumbersReadBackAfterReopen) {
  ASSERT_EQ(os::rec_create(f, at("DATA.DAT"), 16), 0);
  EXPECT_FALSE(f.read_only);
  // Record 2 takes bytes 32 to 47 while records 0 and 1 are still unwritten.
  EXPECT_EQ(os::rec_write_at(f, 2, rec('c').data()), 0);   // beyond the end: extends the file
  EXPECT_EQ(os::rec_write_at(f, 0, rec('a').data()), 0);
  EXPECT_EQ(f.pos, 1u);                                    // moved on by one
  // Fills the gap: the writes came in the order c, a, b, yet the file reads a, b, c.
  EXPECT_EQ(os::rec_write(f, rec('b').data()), 0);         // at the current position, record 1
  EXPECT_EQ(os::rec_commit(f), 0);
  EXPECT_EQ(os::rec_close(f), 0);
  EXPECT_EQ(f.fd, -1);
  EXPECT_EQ(read("DATA.DAT"), rec('a') + rec('b') + rec('c'));

  ASSERT_EQ(os::rec_open(f, at("DATA.DAT"), 16), 0);
  uint32_t n = 0;
  EXPECT_EQ(os::rec_size(f, n), 0);
  EXPECT_EQ(n, 3u);
  char buf[16];
  for (uint32_t r = 0; r < 3; ++r) {
    ASSERT_EQ(os::rec_read(f, buf), 0) << r;
    EXPECT_EQ(std::string(buf, 16), rec(static_cast<char>('a' + r))) << r;
  }
  EXPECT_EQ(os::rec_read(f, buf), 100);                    // past the end
  EXPECT_EQ(f.pos, 3u);                                    // a failed read does not move on
  EXPECT_EQ(os::rec_read_at(f, 1, buf), 0);
  EXPECT_EQ(std::string(buf, 16), rec('b'));
}

TEST_F(RecordFiles, ShortTrailingPieceIsNoRecordAndReadingItGives100) {
  // 16 + 5 = 21 bytes, which holds one whole record; the 5 bytes left over are not counted by
  // rec_size.
  write("PART.DAT", rec('x') + "12345");
  ASSERT_EQ(os::rec_open(f, at("PART.DAT"), 16), 0);
  uint32_t n = 0;
  EXPECT_EQ(os::rec_size(f, n), 0);
  EXPECT_EQ(n, 1u);
  char buf[16];
  EXPECT_EQ(os::rec_read_at(f, 1, buf), 100);
  // 4000000000 * 16 is 64000000000, more than 32 bits hold, so the byte offset has to be computed
  // in a wider type.
  EXPECT_EQ(os::rec_read_at(f, 4000000000u, buf), 100);    // far beyond, no overflow
}

// A file read only a few times is read by system calls and never mapped; from the read after
// kReadsBeforeMapping on it is read through its mapping, without a system call, and both give
// the file's bytes as they are at that read.
TEST_F(RecordFiles, AFileIsMappedOnlyOnceItHasBeenReadOften) {
  write("MAP.DAT", rec('a') + rec('b') + rec('c'));
  ASSERT_EQ(os::rec_open(f, at("MAP.DAT"), 16), 0);
  os::rec_map(f);
  auto mapped = [] {
    FILE* m = std::fopen("/proc/self/maps", "r");
    char line[4096];
    bool found = false;
    while (m != nullptr && std::fgets(line, sizeof line, m) != nullptr) found = found || std::strstr(line, "/MAP.DAT\n");
    if (m != nullptr) std::fclose(m);
    return found;
  };
  char buf[16];
  for (int i = 0; i < os::kReadsBeforeMapping; ++i) {
    const long calls = os::io_counts().calls;
    ASSERT_EQ(os::rec_read_at(f, static_cast<uint32_t>(i % 3), buf), 0);
    EXPECT_EQ(std::string(buf, 16), rec(static_cast<char>('a' + i % 3))) << i;
    EXPECT_EQ(os::io_counts().calls, calls + 1) << "read " << i << " by a system call";
  }
  EXPECT_FALSE(mapped());
  ASSERT_EQ(os::rec_write_at(f, 1, rec('B').data()), 0);
  ASSERT_EQ(os::rec_read_at(f, 1, buf), 0);
  EXPECT_EQ(std::string(buf, 16), rec('B'));
  EXPECT_TRUE(mapped());
  const long calls = os::io_counts().calls;
  ASSERT_EQ(os::rec_read_at(f, 2, buf), 0);
  EXPECT_EQ(std::string(buf, 16), rec('c'));
  EXPECT_EQ(os::io_counts().calls, calls) << "read from the mapping";
  os::rec_close(f);
  EXPECT_FALSE(mapped()) << "the mapping goes with the file";
}

TEST_F(RecordFiles, CreateReplacesAnOldFile) {
  write("OLD.DAT", std::string(100, 'z'));
  ASSERT_EQ(os::rec_create(f, at("OLD.DAT"), 16), 0);
  // Starts at 99 so that the 0 below must have come from rec_size.
  uint32_t n = 99;
  EXPECT_EQ(os::rec_size(f, n), 0);
  EXPECT_EQ(n, 0u);
}

TEST_F(RecordFiles, AReplacementIsMadeAfreshBesideTheRealFileWithItsMode) {
  write("OLD.DAT", "x");
  // A create that followed this link would bring GONE.DAT into being, which the lstat below checks
  // for.
  ASSERT_EQ(symlink("GONE.DAT", at("LINK.DAT").c_str()), 0);  // dangling
  mkdir("ADIR");
  for (const char* name : {"OLD.DAT", "LINK.DAT", "ADIR"}) {
    os::RecFile g;
    // Unlike rec_create, which replaces an old file, rec_create_new refuses a name already taken,
    // be it by a file, a link or a directory.
    EXPECT_EQ(os::rec_create_new(g, at(name), 16), 5) << name;
    EXPECT_EQ(g.fd, -1) << name;
  }
  struct stat st;
  EXPECT_NE(lstat(at("GONE.DAT").c_str(), &st), 0);  // the link was not followed

  // real_name follows the links to the file itself; a name of no file comes back resolved.
  mkdir("ADIR/SUB");
  write("ADIR/SUB/REAL.DAT", "r");
  ASSERT_EQ(symlink("ADIR/SUB/REAL.DAT", at("TO.DAT").c_str()), 0);
  ASSERT_EQ(symlink("TO.DAT", at("TOTO.DAT").c_str()), 0);
  char* real = realpath(at("ADIR/SUB/REAL.DAT").c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  // Two steps are needed: toto.dat first matches TOTO.DAT whatever the case, then the links lead
  // through TO.DAT to REAL.DAT. The expected path comes from realpath because the scratch
  // directory's own path may contain links.
  EXPECT_EQ(os::real_name(at("toto.dat")), real);
  free(real);
  EXPECT_EQ(os::real_name(at("NOSUCH.DAT")), at("NOSUCH.DAT"));

  // 0604 differs from the fixture's default 0644, so finding it on NEW.DAT shows that the mode was
  // copied.
  ASSERT_EQ(chmod(at("OLD.DAT").c_str(), 0604), 0);
  ASSERT_EQ(os::rec_create_new(f, at("NEW.DAT"), 16), 0);
  // A missing source counts as success, not as error 2.
  EXPECT_EQ(os::rec_copy_mode(f, at("MISSING.DAT")), 0);
  ASSERT_EQ(os::rec_copy_mode(f, at("OLD.DAT")), 0);
  ASSERT_EQ(stat(at("NEW.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST_F(RecordFiles, OpenFailures) {
  mkdir("ADIR");
  struct Case {
    std::string name;
    int rc;
  } cases[] = {
      {at("MISSING.DAT"), 2},
      {at("NODIR/MISSING.DAT"), 2},
      {at("ADIR"), 5},          // a directory is not a record file
      {"/dev/null", 5},         // nor is a device
      {at("ADIR") + std::string(1, '\0') + "X", 2},  // a zero byte would cut the name short
      {"", 2},
  };
  for (const Case& c : cases) {
    os::RecFile g;
    EXPECT_EQ(os::rec_open(g, c.name, 16), c.rc) << c.name;
    EXPECT_EQ(g.fd, -1) << c.name;
    // Opening for reading must give the same number as the ordinary open.
    EXPECT_EQ(os::rec_open_read(g, c.name, 16), c.rc) << c.name;
  }
  os::RecFile g;
  EXPECT_EQ(os::rec_create(g, at("NODIR/NEW.DAT"), 16), 2);
  char buf[16] = {};
  EXPECT_EQ(os::rec_read(g, buf), 6);                       // never opened
  EXPECT_EQ(os::rec_write(g, buf), 6);
  EXPECT_EQ(os::rec_close(g), 6);
}

TEST_F(RecordFiles, WritesToAFileOpenedForReadingFailWith5) {
  write("RO.DAT", rec('r'));
  ASSERT_EQ(os::rec_open_read(f, at("RO.DAT"), 16), 0);
  EXPECT_TRUE(f.read_only);
  // The refused write must leave the handle usable, as the read after it shows.
  EXPECT_EQ(os::rec_write_at(f, 0, rec('w').data()), 5);
  char buf[16];
  EXPECT_EQ(os::rec_read_at(f, 0, buf), 0);
  EXPECT_EQ(os::rec_close(f), 0);
  EXPECT_EQ(read("RO.DAT"), rec('r'));
}

TEST_F(RecordFiles, OpenFallsBackToReadingWhereTheFileMayOnlyBeRead) {
  write("RO.DAT", rec('r'), 0444);
  // Root may write any file; as root the open is done as an ordinary user, so that the file
  // really may only be read.
  bool as_root = ostest::running_as_root();
  if (as_root) {
    // The ordinary user needs search permission on the directory to reach the file inside it.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    if (seteuid(65534) != 0) GTEST_SKIP() << "cannot open as an ordinary user";
  }
  // The result is checked only after root is restored: a failed ASSERT returns from the test at
  // once and would leave the process running as the other user.
  int rc = os::rec_open(f, at("RO.DAT"), 16);
  if (as_root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(f.read_only);
  char buf[16];
  EXPECT_EQ(os::rec_read_at(f, 0, buf), 0);
  EXPECT_EQ(os::rec_write_at(f, 0, rec('w').data()), 5);
  EXPECT_EQ(read("RO.DAT"), rec('r'));
}

TEST_F(RecordFiles, FailureSeamFailsTheNthOfOneKindOnceAndCounts) {
  ASSERT_EQ(os::rec_create(f, at("SEAM.DAT"), 16), 0);
  char buf[16];
  // Counting starts when the failure is armed: the first write passes, the second gives 101 and
  // the third passes.
  os::fail_nth(os::Op::Write, 2);
  EXPECT_EQ(os::rec_write_at(f, 0, rec('1').data()), 0);
  EXPECT_EQ(os::rec_write_at(f, 1, rec('2').data()), 101);
  EXPECT_EQ(os::rec_write_at(f, 1, rec('3').data()), 0);   // only once
  os::fail_nth(os::Op::Read, 1);
  EXPECT_EQ(os::rec_read_at(f, 0, buf), 100);
  EXPECT_EQ(os::rec_read_at(f, 0, buf), 0);
  EXPECT_EQ(os::rec_commit(f), 0);
  // Record 1 holds the retried '3'; nothing of the failed '2' reached the file.
  EXPECT_EQ(read("SEAM.DAT"), rec('1') + rec('3'));

  os::fail_nth(os::Op::Open, 1);
  os::RecFile g;
  EXPECT_EQ(os::rec_open(g, at("SEAM.DAT"), 16), 2);
  os::fail_nth(os::Op::Create, 1);
  EXPECT_EQ(os::rec_create(g, at("OTHER.DAT"), 16), 5);
  EXPECT_FALSE(os::file_exists(at("OTHER.DAT")));
  os::fail_nth(os::Op::Read, 3);
  os::fail_nth(os::Op::Read, 0);                           // disarmed
  EXPECT_EQ(os::rec_read_at(f, 0, buf), 0);

  os::IoCounts c = os::io_counts();
  // Failed attempts count too: three writes include the one that gave 101, three reads the one
  // that gave 100, and two creates the refused OTHER.DAT. The fixture's read() uses its own stream
  // and adds nothing.
  EXPECT_EQ(c.writes, 3);
  EXPECT_EQ(c.reads, 3);
  EXPECT_EQ(c.opens, 1);
  EXPECT_EQ(c.creates, 2);
  EXPECT_EQ(c.commits, 1);
  os::reset_io_counts();
  EXPECT_EQ(os::io_counts().reads, 0);
}

class OtherFiles : public ScratchDir {};

TEST_F(OtherFiles, TextLinesEndInCrLfAndCreateReplaces) {
  write("REPORT.ERR", "old contents that are longer than the new ones");
  os::TextFile t;
  ASSERT_EQ(os::text_create(t, at("REPORT.ERR")), 0);
  EXPECT_EQ(os::text_write_line(t, "first"), 0);
  EXPECT_EQ(os::text_write_line(t, ""), 0);
  EXPECT_EQ(os::text_close(t), 0);
  // The empty line is a bare CR LF, and no tail of the longer old text remains.
  EXPECT_EQ(read("REPORT.ERR"), "first\r\n\r\n");
  EXPECT_EQ(os::text_write_line(t, "closed"), 6);
}

TEST_F(OtherFiles, RenameReplacesTheTargetAndRemoveDeletes) {
  write("NEW.TMP", "new");
  write("menu.mdf", "old");
  // MENU.MDF resolves to the existing menu.mdf, so that file is replaced and no second one
  // appears.
  EXPECT_EQ(os::rename_file(at("NEW.TMP"), at("MENU.MDF")), 0);  // the existing one, any case
  EXPECT_EQ(read("menu.mdf"), "new");
  EXPECT_FALSE(os::file_exists(at("NEW.TMP")));
  EXPECT_TRUE(os::file_exists(at("MENU.MDF")));
  // The source went away with the first rename, hence 2.
  EXPECT_EQ(os::rename_file(at("NEW.TMP"), at("X.TMP")), 2);
  EXPECT_EQ(os::remove_file(at("Menu.Mdf")), 0);
  EXPECT_FALSE(os::file_exists(at("menu.mdf")));
  EXPECT_EQ(os::remove_file(at("menu.mdf")), 2);
  mkdir("SUB");
  EXPECT_FALSE(os::file_exists(at("SUB")));                       // a directory is no file
}

}  // namespace
