// DOS names resolve part by part: an exact entry wins, else the first entry in byte order that
// matches whatever the case; a part that matches nothing keeps its given form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "os/os.h"
#include "tests/os/os_fixture.h"

namespace {

class NameResolution : public ostest::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    mkdir("Menus");
    mkdir("Menus/sub");
    write("Menus/sub/Main.mdf", "m");
    write("Menus/MAIN.MDF", "upper");
    write("Menus/main.mdf", "lower");
    write("Menus/Main.Mdf", "mixed");
    write("only.dat", "o");
  }
  std::string resolved(const std::string& dos_tail) {
    return ostest::rel_to(dir_, os::resolve_name(dir_ + dos_tail));
  }
};

TEST_F(NameResolution, PartsResolveAgainstTheDirectories) {
  struct Case {
    const char* dos;
    const char* path;
  } cases[] = {
      {"\\Menus\\main.mdf", "Menus/main.mdf"},        // exact part wins over the other cases
      {"\\MENUS\\MAIN.MDF", "Menus/MAIN.MDF"},        // dir by case, file exact
      {"\\menus\\MAIN.mdf", "Menus/MAIN.MDF"},        // several match: first in byte order
      {"\\MENUS\\SUB\\MAIN.MDF", "Menus/sub/Main.mdf"},  // nested, backslashes
      {"/menus/Sub/main.MDF", "Menus/sub/Main.mdf"},  // slashes work the same
      {"\\MENUS\\\\SUB\\MAIN.MDF", "Menus/sub/Main.mdf"},  // a doubled separator
      {"\\ONLY.DAT", "only.dat"},
      {"\\MENUS\\NEW.MDF", "Menus/NEW.MDF"},          // matches nothing: as given
      {"\\NOPE\\SUB\\X.MDF", "NOPE/SUB/X.MDF"},       // nothing below a missing part either
      {"\\MENUS\\SUB\\", "Menus/sub/"},               // a trailing separator is kept
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.dos), c.path) << c.dos;
}

TEST_F(NameResolution, RelativeNamesResolveInTheWorkingDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  std::string a = os::resolve_name("MENUS\\SUB\\MAIN.MDF");
  std::string b = os::resolve_name("..\\" + dir_.substr(dir_.rfind('/') + 1) + "\\ONLY.DAT");
  std::string c = os::resolve_name("NEW.DAT");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(a, "Menus/sub/Main.mdf");
  EXPECT_EQ(b, "../" + dir_.substr(dir_.rfind('/') + 1) + "/only.dat");
  EXPECT_EQ(c, "NEW.DAT");
}

TEST_F(NameResolution, CreatesUseTheResolvedName) {
  // A create under a name that an existing file matches in another case replaces that file.
  os::RecFile f;
  ASSERT_EQ(os::rec_create(f, dir_ + "\\ONLY.DAT", 4), 0);
  ASSERT_EQ(os::rec_write_at(f, 0, "abcd"), 0);
  ASSERT_EQ(os::rec_close(f), 0);
  EXPECT_EQ(read("only.dat"), "abcd");
  EXPECT_FALSE(std::ifstream(at("ONLY.DAT")).good());  // no second file beside it
  // Otherwise the file is made with the name as given.
  os::TextFile t;
  ASSERT_EQ(os::text_create(t, dir_ + "\\MENUS\\KACCESS.ERR"), 0);
  ASSERT_EQ(os::text_close(t), 0);
  EXPECT_TRUE(std::ifstream(at("Menus/KACCESS.ERR")).good());
}

}  // namespace
