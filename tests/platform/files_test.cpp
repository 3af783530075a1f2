// File streams: the line rules, atomic saves, directories and banks, all inside a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "headless.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own TempDir. tmp must stay declared before dir, because members are built in
// declaration order and dir takes its value from tmp.path().
struct FilesTest : ::testing::Test {
  TempDir tmp;
  fs::path dir{tmp.path()};

  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Binary mode keeps "\r\n" and NUL bytes exactly as given. The temporary ofstream is closed at
  // the end of the statement, so the file is complete before anything reads it.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Each call overwrites lines.txt and reads it back through the platform stream until at_eof. A
  // failed open returns the single entry "<not opened>", so it shows up as a mismatch with the
  // expected lines instead of a crash.
  std::vector<std::string> lines_of(const std::string& bytes) {
    put("lines.txt", bytes);
    const auto s = open_read(path("lines.txt"));
    std::vector<std::string> out;
    if (!s) return {"<not opened>"};
    while (!at_eof(s)) out.push_back(read_line(s));
    close_stream(s);
    return out;
  }
};

TEST_F(FilesTest, ReadLineFollowsTheByteRules) {
  using std::string;
  struct Case {
    string bytes;
    std::vector<string> lines;
  };
  // A final line without a newline still counts, empty input gives no lines, and empty lines
  // between newlines are kept. A NUL byte ends a line like "\n" does. Lone "\r" bytes are dropped,
  // so "c\ra\rt\n" reads as "cat" and "\r\r\n" as one empty line.
  const Case cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"last without end", {"last without end"}},
      {"x\n\n\ny", {"x", "", "", "y"}},
      {string("a\0b\n", 4), {"a", "b"}},
      {"c\ra\rt\n\r\r\n", {"cat", ""}},
      {"\xe9t\xe9\n", {"\xe9t\xe9"}},  // bytes above 127 pass unchanged
      {"", {}},
  };
  // PrintToString shows the input with its control bytes escaped when a case fails.
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

// read_byte gives 0 to 255 while bytes remain and -1 past the end. A null stream reads as empty
// and at its end.
TEST_F(FilesTest, ReadByteAndMissingFiles) {
  put("b.bin", std::string("\x00\xff", 2));
  const auto s = open_read(path("b.bin"));
  ASSERT_TRUE(s);
  EXPECT_EQ(read_byte(s), 0);
  EXPECT_EQ(read_byte(s), 255);
  EXPECT_TRUE(at_eof(s));
  EXPECT_EQ(read_byte(s), -1);
  EXPECT_FALSE(write_line(s, "read streams do not write"));
  EXPECT_TRUE(close_stream(s));
  EXPECT_FALSE(open_read(path("missing.txt")));
  EXPECT_FALSE(open_read(dir.string())) << "a folder is not a readable file";
  EXPECT_EQ(read_line(nullptr), "");
  EXPECT_TRUE(at_eof(nullptr));
}

// open_write leaves the old file untouched until close_stream. The 100000 bytes make sure the
// written data is larger than a small buffer before the file is checked.
TEST_F(FilesTest, SaveReplacesTheFileOnlyWhenClosedAndLeavesNoTemporaryFile) {
  put("save.txt", "old\r\n");
  {
    const auto w = open_write(path("save.txt"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(write_line(w, "new"));
    EXPECT_TRUE(write_bytes(w, std::string(100000, 'x')));
    EXPECT_EQ(get("save.txt"), "old\r\n") << "the old content stays until the save is complete";
    EXPECT_TRUE(close_stream(w));
    EXPECT_FALSE(close_stream(w)) << "a second close does nothing";
  }
  // write_line ends each line with "\r\n".
  EXPECT_EQ(get("save.txt"), "new\r\n" + std::string(100000, 'x'));

  {
    // The stream is dropped at the end of this block without close_stream.
    const auto abandoned = open_write(path("save.txt"));
    ASSERT_TRUE(abandoned);
    write_line(abandoned, "half written");
  }
  // Comparing the first five bytes is enough to tell the old content from "half written".
  EXPECT_EQ(get("save.txt").substr(0, 5), "new\r\n") << "a save never closed does not replace the file";

  const auto fresh = open_write(path("fresh.txt"));
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(close_stream(fresh));
  EXPECT_EQ(file_type(path("fresh.txt")), 1);
  EXPECT_EQ(get("fresh.txt"), "");

  // Exactly these two names are expected, so none of the three saves leaves any other file in the
  // folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fresh.txt", "save.txt"}));

  // Opening for writing fails when the parent folder is missing or when the path is itself a
  // folder.
  EXPECT_FALSE(open_write(path("no/such/folder.txt")));
  EXPECT_FALSE(open_write(dir.string()));
}

// file_type gives 0 for nothing (including the empty path), 1 for a regular file and 2 for a
// folder. make_dir fails when the folder already exists.
TEST_F(FilesTest, FileTypesFoldersAndDeletion) {
  put("f.txt", "1");
  ASSERT_TRUE(make_dir(path("sub")));
  EXPECT_FALSE(make_dir(path("sub")));
  EXPECT_EQ(file_type(path("f.txt")), 1);
  EXPECT_EQ(file_type(path("sub")), 2);
  EXPECT_EQ(file_type(path("none")), 0);
  EXPECT_EQ(file_type(""), 0);

  const Dir d = read_dir(dir.string());
  ASSERT_TRUE(d);
  std::vector<std::string> names;
  // next_file returns "" once the listing is exhausted, which ends the loop. The listing includes
  // "." and "..".
  for (std::string n; !(n = next_file(d)).empty();) names.push_back(n);
  EXPECT_EQ(next_file(d), "");
  close_dir(d);
  EXPECT_EQ(next_file(d), "") << "a closed folder lists nothing";
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "f.txt", "sub"}));
  EXPECT_FALSE(read_dir(path("none")));

  EXPECT_FALSE(delete_file(path("sub"))) << "folders are not deleted as files";
  EXPECT_TRUE(delete_file(path("f.txt")));
  EXPECT_EQ(file_type(path("f.txt")), 0);
  EXPECT_FALSE(delete_file(path("f.txt")));
}

// peek_byte gives 0 outside 0..size-1, so a read past either end looks the same as the real zero
// byte at offset 2.
TEST_F(FilesTest, BankHoldsTheWholeFile) {
  put("bank.bin", std::string("\x01\xff\x00z", 4));
  const Bank b = load_bank(path("bank.bin"));
  ASSERT_TRUE(b);
  EXPECT_EQ(bank_size(b), 4);
  EXPECT_EQ(peek_byte(b, 1), 255);
  EXPECT_EQ(peek_byte(b, 2), 0);
  EXPECT_EQ(peek_byte(b, 3), 'z');
  EXPECT_EQ(peek_byte(b, 4), 0);
  EXPECT_EQ(peek_byte(b, -1), 0);
  EXPECT_FALSE(load_bank(path("missing")));
  EXPECT_EQ(bank_size(nullptr), 0);
}

// Running programs: a script is made executable in the temporary folder and started directly.
// Every reader of whole files refuses at once what is no regular file, and a file above its kind's bound, with
// the file named: a folder, a pipe nobody writes to, a link to the endless /dev/zero.
TEST_F(FilesTest, WholeFilesAreReadOnlyWhenRegularAndWithinTheirKindsBound) {
  put("ok.txt", "a: 1\n");
  fs::create_directory(path("folder.txt"));
  ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", path("zero.txt"));
  {
    // Seeking to the bound and writing one byte makes the file bound+1 bytes long.
    std::ofstream big(path("big.txt"), std::ios::binary);
    big.seekp(static_cast<std::streamoff>(file_size_bound(FileKind::Text)));
    big.put('x');  // one byte more than the bound, the rest a hole
  }
  struct Case {
    const char* name;
    FileKind kind;
    const char* reason;  // "" when it reads
  };
  const Case cases[] = {
      {"ok.txt", FileKind::Text, ""},
      {"folder.txt", FileKind::Text, "a folder, not a regular file"},
      {"pipe.txt", FileKind::Recording, "a pipe, not a regular file"},
      {"zero.txt", FileKind::Text, "a device, not a regular file"},
      {"zero.txt", FileKind::Any, "a device, not a regular file"},
      {"big.txt", FileKind::Text, "larger than the 16 MB a text data file may have"},
      {"missing.txt", FileKind::Text, "no such file"},
  };
  // A case reads only when its reason is empty. A refusal also carries an error of the form
  // "<path>: <reason>", and missing is set only for the absent file.
  for (const Case& c : cases) {
    const FileBytes r = read_file_bytes(path(c.name), c.kind);
    EXPECT_EQ(r.ok, c.reason[0] == 0) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
    if (!r.ok) {
      EXPECT_EQ(r.error, path(c.name) + ": " + c.reason) << c.name;
    }
    EXPECT_EQ(r.missing, std::string(c.name) == "missing.txt") << c.name;
  }
  EXPECT_EQ(read_file_bytes(path("ok.txt"), FileKind::Text).bytes, "a: 1\n");
  // The bound of a kind is no bound of another: a picture may be larger than a text file.
  EXPECT_TRUE(read_file_bytes(path("big.txt"), FileKind::Picture).ok);

  // The stream and the bank take the same way.
  for (const char* name : {"folder.txt", "pipe.txt", "zero.txt"}) {
    EXPECT_FALSE(open_read(path(name))) << name;
    EXPECT_FALSE(load_bank(path(name))) << name;
  }
}

// run_program returns the program's exit status, here 3. owner_all sets the execute bit the script
// needs. A file without that bit, a missing path and an empty path all give -1.
TEST_F(FilesTest, RunProgramReportsExitStatusOrMinusOneWhenItCannotStart) {
  put("ok.sh", "#!/bin/sh\nexit 3\n");
  put("plain.txt", "not a program");
  fs::permissions(path("ok.sh"), fs::perms::owner_all);
  EXPECT_EQ(run_program(path("ok.sh")), 3);
  EXPECT_EQ(run_program(path("plain.txt")), -1) << "not executable";
  EXPECT_EQ(run_program(path("missing")), -1);
  EXPECT_EQ(run_program(""), -1);
}

// Two copies of the game on one player's folder: the second finds it taken. (flock locks belong to each opening
// of the folder, so a second opening in this process meets the first like another process would.)
TEST_F(FilesTest, AFolderLockIsTakenOnceAndAMissingFolderCannotBeLocked) {
  // The first lock is still held when the second call is made, so the second call reports Busy
  // with the message tested below. A missing folder gives Failed with the system's error text
  // after the path.
  fs::create_directories(path("player"));
  std::string why;
  EXPECT_EQ(lock_folder(path("player"), &why), FolderLock::Taken) << why;
  EXPECT_EQ(lock_folder(path("player"), &why), FolderLock::Busy);
  EXPECT_EQ(why, path("player") + " is in use by another running copy");
  EXPECT_EQ(lock_folder(path("missing"), &why), FolderLock::Failed);
  EXPECT_EQ(why, path("missing") + ": No such file or directory");
}

// own_executable_path must match the canonical /proc/self/exe. Moving to the temp directory first
// makes the change made by enter_program_dir observable. The old working directory is restored so
// later tests in the process start where they expect.
TEST(ProgramPlace, OwnPathIsThisExecutableAndEnteringItsFolderChangesTheWorkingDirectory) {
  const std::string exe = own_executable_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(fs::path(exe), fs::canonical("/proc/self/exe"));
  const fs::path before = fs::current_path();
  fs::current_path(fs::temp_directory_path());
  enter_program_dir();
  EXPECT_EQ(fs::current_path(), fs::path(exe).parent_path());
  fs::current_path(before);
}

// Headless notify and confirm are recorded in call order. confirm answers yes until
// headless_set_confirm_answer changes that. platform_init clears both the recorded messages and
// the scripted answer.
TEST(Dialogs, HeadlessBoxesAreRecordedAndConfirmGivesTheScriptedAnswer) {
  platform_init(PlatformMode::Headless);
  notify("Airplane not found: X");
  EXPECT_TRUE(confirm("Continue?"));
  headless_set_confirm_answer(false);
  EXPECT_FALSE(confirm("Really?"));
  EXPECT_EQ(headless_messages(), (std::vector<std::string>{"Airplane not found: X", "Continue?", "Really?"}));
  platform_init(PlatformMode::Headless);
  EXPECT_TRUE(headless_messages().empty());
  EXPECT_TRUE(confirm("again")) << "the answer is yes again after a reset";
}

}  // namespace
