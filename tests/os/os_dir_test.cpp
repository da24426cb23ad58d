// The current directory and the search for ordinary files by mask.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/os.h"
#include "tests/os/os_fixture.h"

namespace {

class DirectorySearch : public ostest::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    mkdir("Menus");
    write("Menus/MAIN.MDF", "");
    write("Menus/second.mdf", "");
    write("Menus/README", "");
    write("Menus/notes.txt", "");
    write("Menus/.hidden.mdf", "");
    mkdir("Menus/DIR.MDF");
    ASSERT_EQ(symlink("MAIN.MDF", at("Menus/LINK.MDF").c_str()), 0);
    ASSERT_EQ(symlink("DIR.MDF", at("Menus/DIRLINK.MDF").c_str()), 0);
    ASSERT_EQ(symlink("GONE.MDF", at("Menus/DANGLING.MDF").c_str()), 0);
  }
  // Every name the search gives, sorted (the directory's own order is not fixed).
  std::vector<std::string> all(const std::string& mask, int* first_rc = nullptr) {
    os::DirSearch s;
    std::string name;
    std::vector<std::string> out;
    int rc = os::find_first(s, mask, name);
    if (first_rc) *first_rc = rc;
    while (rc == 0) {
      out.push_back(name);
      rc = os::find_next(s, name);
    }
    if (!out.empty()) {
      EXPECT_EQ(rc, 18) << mask;  // the end of a search that found some
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  using Names = std::vector<std::string>;
};

TEST_F(DirectorySearch, MasksMatchOrdinaryFilesWhateverTheCase) {
  struct Case {
    std::string mask;
    Names names;
  } cases[] = {
      {"\\MENUS\\*.MDF", {"LINK.MDF", "MAIN.MDF", "second.mdf"}},
      {"/Menus/*.mdf", {"LINK.MDF", "MAIN.MDF", "second.mdf"}},
      {"\\MENUS\\*.*", {"LINK.MDF", "MAIN.MDF", "README", "notes.txt", "second.mdf"}},
      {"\\MENUS\\*", {"LINK.MDF", "MAIN.MDF", "README", "notes.txt", "second.mdf"}},
      {"\\MENUS\\M??N.*", {"MAIN.MDF"}},
      {"\\MENUS\\readme.*", {"README"}},           // ".*" also takes a name without a point
      {"\\MENUS\\*.T?T", {"notes.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(all(dir_ + c.mask), c.names) << c.mask;
}

TEST_F(DirectorySearch, NothingFoundAndMissingDirectory) {
  int rc = -1;
  EXPECT_TRUE(all(dir_ + "\\MENUS\\*.EXE", &rc).empty());
  EXPECT_EQ(rc, 18);
  EXPECT_TRUE(all(dir_ + "\\NOWHERE\\*.*", &rc).empty());
  EXPECT_EQ(rc, 3);
  EXPECT_TRUE(all(dir_ + "\\MENUS\\README\\*.*", &rc).empty());  // a file is no directory
  EXPECT_EQ(rc, 3);
}

TEST_F(DirectorySearch, MaskWithoutDirectorySearchesTheWorkingDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(at("Menus").c_str()), 0);
  Names found = all("*.MDF");
  std::string cwd = os::current_dir(0);
  std::string cwd_b = os::current_dir(2);
  ASSERT_EQ(chdir("/"), 0);
  std::string root = os::current_dir(0);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(found, (Names{"LINK.MDF", "MAIN.MDF", "second.mdf"}));
  char real[4096];
  ASSERT_NE(realpath(at("Menus").c_str(), real), nullptr);
  EXPECT_EQ(cwd, real);                        // no slash at the end
  EXPECT_EQ(cwd_b, real);                      // every drive is the one tree
  EXPECT_EQ(root, "/");
}

}  // namespace
