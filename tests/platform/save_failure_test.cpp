// Saves that fail part-way, as on a full disk: the old file stays, no temporary file is left, the reason comes back.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include "headless.h"
#include "test_support.h"

namespace {

struct SaveFailureTest : ::testing::Test {
  void SetUp() override { platform_init(PlatformMode::Headless); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir tmp;
};

TEST_F(SaveFailureTest, EveryStepThatFailsKeepsTheOldFileRemovesTheTemporaryOneAndSaysWhy) {
  const std::pair<SaveStep, const char*> steps[] = {{SaveStep::Open, "open"},
                                                    {SaveStep::Write, "write"},
                                                    {SaveStep::Sync, "sync"},
                                                    {SaveStep::Close, "close"},
                                                    {SaveStep::Rename, "rename"}};
  // Larger than the stream's buffer, so the write step is met while writing and again at the close.
  const std::string big(200000, 'n');
  for (const auto& [step, name] : steps) {
    write_file("save.txt", "old\r\n");
    headless_fail_saves(step, ENOSPC);
    std::string why;
    EXPECT_FALSE(save_file("save.txt", big, &why)) << name;
    EXPECT_EQ(why, "save.txt: No space left on device") << name;
    EXPECT_EQ(read_file("save.txt"), "old\r\n") << name;
    EXPECT_EQ(names(), std::vector<std::string>{"save.txt"}) << name;

    // The fault was asked for one save only.
    EXPECT_TRUE(save_file("save.txt", big, &why)) << name;
    EXPECT_EQ(read_file("save.txt"), big) << name;
  }
}

TEST_F(SaveFailureTest, AStreamReportsTheFailedWriteAtOnceAndAtTheClose) {
  write_file("save.txt", "old\r\n");
  headless_fail_saves(SaveStep::Write, ENOSPC);
  const StreamPtr out = open_write("save.txt");
  ASSERT_TRUE(out);
  EXPECT_FALSE(write_bytes(out, std::string(100000, 'x'))) << "the buffer's flush failed";
  EXPECT_FALSE(write_line(out, "more")) << "nothing is written after a failure";
  std::string why;
  EXPECT_FALSE(close_stream(out, &why));
  EXPECT_EQ(why, "save.txt: No space left on device");
  EXPECT_EQ(read_file("save.txt"), "old\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"save.txt"});
}

TEST_F(SaveFailureTest, OpeningAFolderOrAMissingFolderSaysWhy) {
  std::filesystem::create_directory("folder");
  std::string why;
  EXPECT_FALSE(open_write("folder", &why));
  EXPECT_EQ(why, "folder: Is a directory");
  EXPECT_FALSE(save_file("no/such/file.txt", "x", &why));
  EXPECT_EQ(why, "no/such/file.txt: No such file or directory");
}

// A real refusal of the kernel, without root: a file size limit fails the write the way a full disk does.
TEST_F(SaveFailureTest, AFileSizeLimitFailsTheSaveForReal) {
  write_file("save.txt", "old\r\n");
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Past the limit the kernel also sends SIGXFSZ, which would end the test program.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string why;
  const bool saved = save_file("save.txt", std::string(100000, 'x'), &why);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(why, "save.txt: File too large");
  EXPECT_EQ(read_file("save.txt"), "old\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"save.txt"});
}

}  // namespace
