// How the media generator puts its files in place and how the build notices media that went missing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mediagen/mediagen.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// These four bytes are what run/gfx/a.png must read back as "\1\2\3\4".
const std::vector<uint8_t> kBytes = {1, 2, 3, 4};

// Each block builds a fresh Output over the same run folder, so its counters start from zero while
// the files from earlier blocks stay. In the first block, images() lists only the .png, not the
// .ogg.
TEST(MediaOutput, RewritesOnlyChangedFilesAndNamesEveryFileItCannotWrite) {
  TempDir dir;
  {
    mediagen::Output out("run");
    EXPECT_TRUE(out.write("gfx/a.png", kBytes));
    EXPECT_TRUE(out.write("sfx/b.ogg", kBytes));
    EXPECT_EQ(out.written(), 2);
    EXPECT_EQ(read_file("run/gfx/a.png"), std::string("\1\2\3\4"));
    ASSERT_EQ(out.images().size(), 1u);
    EXPECT_EQ(out.images()[0].rel, "gfx/a.png");
  }
  {
    // A later run: same bytes are left alone, changed bytes rewritten; both count as in place.
    mediagen::Output out("run");
    EXPECT_TRUE(out.write("gfx/a.png", kBytes));
    EXPECT_TRUE(out.write("sfx/b.ogg", {9}));
    EXPECT_EQ(out.unchanged(), 1);
    EXPECT_EQ(out.written(), 1);
    EXPECT_EQ(read_file("run/sfx/b.ogg"), "\x09");
    // Paths in files() carry the run prefix and include both the unchanged file and the rewritten
    // one.
    EXPECT_EQ(out.files(), (std::vector<std::string>{"run/gfx/a.png", "run/sfx/b.ogg"}));
    EXPECT_TRUE(out.failures().empty());
  }
  {
    // A file where a folder must go, a folder where a file must go: both fail, the run goes on.
    write_file("run/gfx/BOMBS", "a file");
    fs::create_directories("run/gfx/logo.png");
    mediagen::Output out("run");
    // Capturing stderr checks that each failure is reported there as well as recorded in
    // failures().
    testing::internal::CaptureStderr();
    EXPECT_FALSE(out.write("gfx/BOMBS/bomb.png", kBytes));
    EXPECT_FALSE(out.write("gfx/logo.png", kBytes));
    EXPECT_TRUE(out.write("gfx/a.png", {7}));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not write run/gfx/BOMBS/bomb.png"), std::string::npos) << said;
    EXPECT_NE(said.find("could not write run/gfx/logo.png"), std::string::npos) << said;
    EXPECT_EQ(out.failures(), (std::vector<std::string>{"run/gfx/BOMBS/bomb.png", "run/gfx/logo.png"}));
    // Failed writes are left out of files(), so only gfx/a.png counts as in place.
    EXPECT_EQ(out.files(), (std::vector<std::string>{"run/gfx/a.png"}));
    EXPECT_FALSE(fs::exists("run/gfx/logo.png.tmp")) << "a failed write leaves nothing behind";
    EXPECT_TRUE(fs::is_directory("run/gfx/logo.png"));
  }
}

// The build's media step, run on a stand-in generator that records each run and can be made to fail.
class MediaCheck : public ::testing::Test {
 protected:
  // The temporary folder is already the working directory, so root is its absolute path. The
  // script logs one line per call to runs and exits with 3 while a file named fail exists.
  // Otherwise it writes gfx/a.png under the run tree ($3), the sheet ($4) and a list naming both
  // ($2). owner_all makes the script executable.
  void SetUp() override {
    if (std::system("cmake --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "cmake is not on the PATH";
    root = dir.path();
    write_file("gen.sh",
               "#!/bin/sh\n"
               "# --list LIST RUN_TREE SHEET\n"
               "echo run >> '" + root + "/runs'\n"
               "[ -e '" + root + "/fail' ] && exit 3\n"
               "mkdir -p \"$3/gfx\" && echo a > \"$3/gfx/a.png\" && echo s > \"$4\"\n"
               "printf '%s\\n%s\\n' \"$3/gfx/a.png\" \"$4\" > \"$2\"\n");
    fs::permissions("gen.sh", fs::perms::owner_all);
  }
  // Exit status of the media step.
  int check() const {
    // The script runs in CMake script mode with every path absolute. Its output goes to "said" for
    // failure messages, and a run ended by a signal returns -1.
    const std::string cmd = "cmake -DMEDIAGEN='" + root + "/gen.sh' -DRUN_TREE='" + root + "/game' -DSHEET='" +
                            root + "/sheet.png' -DLIST='" + root + "/made.txt' -P '" + PELLARON_SOURCE_DIR +
                            "/tools/mediagen/ensure_media.cmake' > '" + root + "/said' 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The count of lines equals the number of generator runs.
  static int runs() {
    const std::string r = read_file("runs");
    return static_cast<int>(std::count(r.begin(), r.end(), '\n'));
  }
  TempDir dir;
  std::string root;
};

// A missing listed file and a missing sheet each trigger exactly one run. A list older than the
// generator triggers one more, and the next check runs nothing.
TEST_F(MediaCheck, GeneratesOnlyWhenFilesAreMissingOrTheGeneratorChanged) {
  ASSERT_EQ(check(), 0) << read_file("said");
  EXPECT_EQ(runs(), 1);
  EXPECT_TRUE(fs::exists("game/gfx/a.png"));
  ASSERT_EQ(check(), 0);
  EXPECT_EQ(runs(), 1) << "nothing changed, nothing made";

  fs::remove("game/gfx/a.png");
  ASSERT_EQ(check(), 0);
  EXPECT_EQ(runs(), 2);
  EXPECT_TRUE(fs::exists("game/gfx/a.png"));
  fs::remove("sheet.png");
  ASSERT_EQ(check(), 0);
  EXPECT_EQ(runs(), 3);

  // Dating made.txt ten seconds before gen.sh makes the generator look newer than its last output.
  fs::last_write_time("made.txt", fs::last_write_time("gen.sh") - std::chrono::seconds(10));
  ASSERT_EQ(check(), 0);
  EXPECT_EQ(runs(), 4) << "a rebuilt generator runs again";
  ASSERT_EQ(check(), 0);
  EXPECT_EQ(runs(), 4);
}

// The failing run removes made.txt, which is what makes every later build try again until the
// generator succeeds.
TEST_F(MediaCheck, FailedRunFailsTheBuildAndIsRetriedNextTime) {
  ASSERT_EQ(check(), 0);
  fs::remove("game/gfx/a.png");
  write_file("fail", "");
  EXPECT_NE(check(), 0);
  EXPECT_EQ(runs(), 2);
  EXPECT_FALSE(fs::exists("made.txt")) << "no list of files after a failed run";
  EXPECT_NE(check(), 0);
  EXPECT_EQ(runs(), 3) << "every build tries again";
  fs::remove("fail");
  ASSERT_EQ(check(), 0);
  EXPECT_EQ(runs(), 4);
  EXPECT_TRUE(fs::exists("game/gfx/a.png"));
}

}  // namespace
