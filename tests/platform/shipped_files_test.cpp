// Tests of the two trees of files: the player's working directory over a read-only shipped folder, and how
// a program chooses between portable and installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "platform.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A shipped folder "shipped/" and the player's folder "own/" (the working directory while a test runs).
class ShippedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("shipped/data/settings.txt", "shipped settings");
    write_file("shipped/data/level/config.txt", "shipped config");
    write_file("shipped/data/level/waves.txt", "shipped waves");
    write_file("shipped/gfx/logo.png", "logo");
    write_file("own/data/level/config.txt", "own config");
    write_file("own/data/mine/config.txt", "mine");
    shipped_ = fs::absolute("shipped").string();
    fs::current_path("own");
    set_shipped_dir(shipped_);
  }
  void TearDown() override { set_shipped_dir(""); }

  static std::string read_all(const std::string& path) {
    const StreamPtr in = open_read(path);
    std::string out;
    for (int c = read_byte(in); c >= 0; c = read_byte(in)) out += static_cast<char>(c);
    return out;
  }
  static std::set<std::string> listing(const std::string& path) {
    std::set<std::string> names;
    const Dir d = read_dir(path);
    for (std::string n = next_file(d); !n.empty(); n = next_file(d)) EXPECT_TRUE(names.insert(n).second) << n << " twice";
    close_dir(d);
    return names;
  }
  // Every file of the shipped folder with its size and change time, to show nothing wrote there.
  std::string shipped_state() const {
    std::string out;
    for (const auto& e : fs::recursive_directory_iterator(shipped_)) {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      out += e.path().string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    return out;
  }

  TempDir dir_;
  std::string shipped_;
};

TEST_F(ShippedFiles, ThePlayersFileHidesTheShippedOneAndMissingFilesComeFromTheShippedFolder) {
  EXPECT_EQ(read_all("data/level/config.txt"), "own config");
  EXPECT_EQ(read_all("data/level/waves.txt"), "shipped waves");
  EXPECT_EQ(read_all("data/settings.txt"), "shipped settings");
  EXPECT_EQ(found_path("data/settings.txt"), shipped_ + "/data/settings.txt");
  EXPECT_EQ(found_path("data/level/config.txt"), "data/level/config.txt");
  EXPECT_EQ(found_path("data/none.txt"), "data/none.txt") << "a file in neither tree is named as asked";
  EXPECT_EQ(bank_size(load_bank("gfx/logo.png")), 4);
  EXPECT_EQ(file_type("gfx"), 2);
  EXPECT_EQ(file_type("gfx/logo.png"), 1);
  EXPECT_EQ(file_type("gfx/none.png"), 0);
  EXPECT_EQ(open_read("data/none.txt"), nullptr);
}

TEST_F(ShippedFiles, AFolderListsTheEntriesOfBothTreesOnce) {
  EXPECT_EQ(listing("data"), (std::set<std::string>{".", "..", "settings.txt", "level", "mine"}));
  EXPECT_EQ(listing("data/level"), (std::set<std::string>{".", "..", "config.txt", "waves.txt"}));
  EXPECT_EQ(listing("gfx"), (std::set<std::string>{".", "..", "logo.png"}));
  EXPECT_EQ(read_dir("nowhere"), nullptr);
}

TEST_F(ShippedFiles, WritesMakeTheFoldersTheyNeedInThePlayersTreeAndNeverTouchTheShippedOne) {
  const std::string before = shipped_state();
  // gfx/ exists only shipped: a save there makes the player's own gfx/.
  StreamPtr out = open_write("gfx/logo.png");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(write_bytes(out, "mine") && close_stream(out));
  EXPECT_EQ(::read_file("gfx/logo.png"), "mine");
  EXPECT_EQ(read_all("gfx/logo.png"), "mine");
  // A folder no tree has is still no place to write.
  EXPECT_EQ(open_write("nowhere/file.txt"), nullptr);
  // A shipped folder is there already; a new one is made in the player's tree, with its parents.
  EXPECT_FALSE(make_dir("data/level"));
  EXPECT_TRUE(make_dir("gfx/thumbs"));
  EXPECT_TRUE(fs::is_directory("gfx/thumbs"));
  // Only the player's own files are deleted; a shipped one then shows again.
  EXPECT_FALSE(delete_file("data/settings.txt"));
  EXPECT_TRUE(delete_file("data/level/config.txt"));
  EXPECT_EQ(read_all("data/level/config.txt"), "shipped config");
  EXPECT_EQ(shipped_state(), before);
}

TEST_F(ShippedFiles, ThePlayersFilesAreMadeFromTheShippedDefaultsOnlyWhereMissing) {
  write_file("data/profile.txt", "own progress");
  write_file(shipped_ + "/data/profile.txt", "shipped progress");
  EXPECT_TRUE(copy_missing_from_shipped({"data/settings.txt", "data/profile.txt", "data/level", "data/nothing.txt"}));
  EXPECT_EQ(::read_file("data/settings.txt"), "shipped settings");
  EXPECT_EQ(::read_file("data/profile.txt"), "own progress");
  EXPECT_FALSE(fs::exists("data/level/waves.txt")) << "folders are not copied";
  EXPECT_FALSE(fs::exists("data/nothing.txt"));
}

TEST_F(ShippedFiles, WithoutAShippedFolderThereIsOneTree) {
  set_shipped_dir("");
  EXPECT_EQ(open_read("data/settings.txt"), nullptr);
  EXPECT_EQ(listing("data"), (std::set<std::string>{".", "..", "level", "mine"}));
  EXPECT_EQ(open_write("gfx/logo.png"), nullptr);
  EXPECT_TRUE(copy_missing_from_shipped({"data/settings.txt"}));
  EXPECT_FALSE(fs::exists("data/settings.txt"));
}

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FileLayout, InstalledWhenAShareFolderHoldsTheMarkerAndNoneIsBesideTheProgram) {
  TempDir dir;
  write_file("share/pellaron/data/settings.txt", "x");
  const std::string share = fs::absolute("share/pellaron").string();
  const std::string program_dir = fs::path(own_executable_path()).parent_path().string();
  const std::string program_name = fs::path(own_executable_path()).filename().string();
  EnvVar home("HOME", dir.path() + "/home");
  struct Case {
    std::optional<std::string> xdg;
    std::string user;
  };
  for (const Case& c : {Case{dir.path() + "/xdg", dir.path() + "/xdg/pellaron"},
                        Case{std::nullopt, dir.path() + "/home/.local/share/pellaron"},
                        Case{"relative/xdg", dir.path() + "/home/.local/share/pellaron"},
                        Case{"", dir.path() + "/home/.local/share/pellaron"}}) {
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    const FileLayout l = find_file_layout("pellaron", "data", {"/no/such/share", share});
    EXPECT_TRUE(l.installed);
    EXPECT_EQ(l.program_dir, program_dir);
    EXPECT_EQ(l.shipped_dir, fs::canonical(share).string());
    EXPECT_EQ(l.user_dir, c.user) << "XDG_DATA_HOME " << c.xdg.value_or("unset");
  }
  // The executable's own folder holds the marker: portable, whatever the share folders hold.
  const FileLayout portable = find_file_layout("pellaron", program_name, {share});
  EXPECT_FALSE(portable.installed);
  EXPECT_EQ(portable.shipped_dir, program_dir);
  EXPECT_EQ(portable.user_dir, program_dir);
  // No share folder holds the marker: portable too (the game then says what it misses, as always).
  EXPECT_FALSE(find_file_layout("pellaron", "data", {dir.path() + "/share"}).installed);
}

TEST(FileLayout, EnteringAnInstalledLayoutMakesThePlayersFolderAndReadsThroughToTheShippedOne) {
  TempDir dir;
  write_file("share/data/settings.txt", "shipped");
  FileLayout l;
  l.installed = true;
  l.program_dir = dir.path() + "/bin";
  l.shipped_dir = dir.path() + "/share";
  l.user_dir = dir.path() + "/xdg/pellaron";
  std::string error;
  ASSERT_TRUE(enter_file_layout(l, "data", error)) << error;
  EXPECT_EQ(fs::current_path(), fs::path(l.user_dir));
  EXPECT_TRUE(fs::is_directory(l.user_dir + "/data"));
  EXPECT_EQ(shipped_dir(), l.shipped_dir);
  EXPECT_EQ(file_type("data/settings.txt"), 1);
  set_shipped_dir("");

  // A player's folder that cannot be made is told, not skipped.
  write_file(dir.path() + "/blocker", "a file where a folder should be");
  l.user_dir = dir.path() + "/blocker/pellaron";
  EXPECT_FALSE(enter_file_layout(l, "data", error));
  EXPECT_NE(error.find("blocker/pellaron"), std::string::npos) << error;
  set_shipped_dir("");
}

}  // namespace
