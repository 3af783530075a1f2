// The session journal: what it holds, its file form (whole, cut short, damaged, after a crash), replaying it, and private copies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "headless.h"
#include "test_support.h"

namespace {

bool same(const JournalEntry& a, const JournalEntry& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case JournalEntry::Event:
      return a.event.type == b.event.type && a.event.code == b.event.code && a.event.x == b.event.x &&
             a.event.y == b.event.y;
    case JournalEntry::Clock: return a.millis == b.millis;
    case JournalEntry::Poll: return true;
    case JournalEntry::Online:
      return a.value == b.value && a.text == b.text && a.request == b.request && a.answer == b.answer &&
             a.status == b.status && a.millis == b.millis;
    case JournalEntry::Note: return a.text == b.text;
    default: return a.value == b.value;
  }
}

// A small program that takes everything the journal covers from the platform and reports what it got.
struct Outputs {
  std::vector<int64_t> seen;
  bool operator==(const Outputs&) const = default;
};

// Live input: posted between frames, as a script or the window gives it.
void live_input(int frame) {
  headless_advance(frame == 4 ? 100000 : 17);
  if (frame == 1) headless_key_press(KEY_ESCAPE);
  if (frame == 3) headless_mouse_move(-5, 700);
  if (frame == 4) headless_type("z");
  // A tap between two frames: the replay's frame must read it as held too, and the next frame must not.
  if (frame == 3) {
    headless_key_press(KEY_SPACE);
    headless_mouse_click(1);
  }
  // Leaving the window and coming back: the game pauses on it, so a replay must hand it to the same frame.
  if (frame == 2) {
    post_event(InputEvent{InputEvent::FocusLost});
    post_event(InputEvent{InputEvent::Minimized});
  }
  if (frame == 4) post_event(InputEvent{InputEvent::Restored});
}

Outputs run_program_under_test(int frames, bool live) {
  Outputs out;
  seed_random(clock_seed());
  for (int f = 0; f < frames; ++f) {
    if (live) live_input(f);
    out.seen.push_back(key_hit(KEY_ESCAPE));  // asked before the frame's first clock reading, as the main loop does
    out.seen.push_back(millisecs());
    out.seen.push_back(millisecs());
    out.seen.push_back(rand_int(1, 1000000));
    out.seen.push_back(mouse_x());
    out.seen.push_back(get_char());
    out.seen.push_back(window_focus_lost());
    out.seen.push_back(window_minimized());
    out.seen.push_back(key_down(KEY_SPACE));
    out.seen.push_back(mouse_down(1));
    if (f == 2) out.seen.push_back(confirm("Continue?"));
    if (f == 3) out.seen.push_back(calendar_seconds());
    if (f == 4) out.seen.push_back(static_cast<int64_t>(tcp_exchange("127.0.0.1", 1, "hello", 200, 100).status));
    flip();  // polls
  }
  return out;
}

struct JournalTest : ::testing::Test {
  void SetUp() override { platform_init(PlatformMode::Headless); }
  void TearDown() override {
    set_journal(nullptr);
    platform_init(PlatformMode::Headless);
  }
  TempDir dir;
};

// Records six frames of the program live, keeping both the file and what the observer saw.
Outputs record_live(const std::string& path, std::vector<JournalEntry>& observed) {
  set_journal([&](const JournalEntry& e) { observed.push_back(e); });
  EXPECT_TRUE(journal_record(path, "my header\nline two\n"));
  const Outputs out = run_program_under_test(6, true);
  journal_note("frame=6 money=100");
  journal_record_stop();
  set_journal(nullptr);
  return out;
}

TEST_F(JournalTest, FileHoldsExactlyWhatTheObserverSawAndIsCompact) {
  std::vector<JournalEntry> observed;
  headless_set_confirm_answer(false);
  record_live("s.rec", observed);
  const JournalFile f = read_journal_file("s.rec");
  ASSERT_TRUE(f.readable) << f.problem;
  EXPECT_EQ(f.problem, "");
  EXPECT_EQ(f.header, "my header\nline two\n");
  ASSERT_EQ(f.entries.size(), observed.size());
  for (size_t i = 0; i < observed.size(); ++i) EXPECT_TRUE(same(f.entries[i], observed[i])) << "entry " << i;

  int kinds[JournalEntry::Note + 1] = {};
  for (const auto& e : observed) ++kinds[e.kind];
  EXPECT_EQ(kinds[JournalEntry::Poll], 6);
  EXPECT_EQ(kinds[JournalEntry::Seed], 1);
  EXPECT_EQ(kinds[JournalEntry::Calendar], 1);
  EXPECT_EQ(kinds[JournalEntry::Confirm], 1);
  EXPECT_EQ(kinds[JournalEntry::Note], 1);
  EXPECT_EQ(kinds[JournalEntry::Online], 1);

  // A frame reads the clock many times within one millisecond: such readings cost a run count.
  ASSERT_TRUE(journal_record("many.rec", ""));
  for (int i = 0; i < 100000; ++i) millisecs();
  journal_record_stop();
  EXPECT_LT(std::filesystem::file_size("many.rec"), 48u);
  const JournalFile many = read_journal_file("many.rec");
  ASSERT_EQ(many.entries.size(), 100000u);
  EXPECT_EQ(many.entries.back().kind, JournalEntry::Clock);
  EXPECT_EQ(many.entries.back().millis, millisecs());
}

TEST_F(JournalTest, ReplayHandsTheProgramTheSameAnswersInTheSameFramesWhateverTheMachineDoes) {
  std::vector<JournalEntry> observed;
  headless_set_confirm_answer(false);
  const Outputs live = record_live("s.rec", observed);

  platform_init(PlatformMode::Headless);
  headless_set_confirm_answer(true);  // the machine would answer otherwise now
  headless_advance(55555);
  journal_play(read_journal_file("s.rec").entries, false);
  Outputs replayed = run_program_under_test(6, false);
  EXPECT_EQ(journal_note("frame=6 money=999"), std::optional<std::string>("frame=6 money=100"));
  EXPECT_EQ(replayed, live);
  const PlaybackStatus s = playback_status();
  EXPECT_TRUE(s.active);
  EXPECT_FALSE(s.stopped) << s.problem;
  EXPECT_EQ(s.position, s.total);
  EXPECT_FALSE(close_requested());
}

TEST_F(JournalTest, ReplayStopsPlainlyWhenTheProgramLeavesTheRecording) {
  std::vector<JournalEntry> observed;
  record_live("s.rec", observed);
  const auto entries = read_journal_file("s.rec").entries;
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* problem;
    bool ran_out;
  };
  const Case cases[] = {
      {"an extra clock reading",
       [] {
         seed_random(1);
         millisecs();
         millisecs();
         millisecs();
       },
       "asks for a clock reading where the recording holds the frame's input poll", false},
      {"a poll too early",
       [] {
         seed_random(1);
         poll_events();
       },
       "asks for the frame's input poll where the recording holds a clock reading", false},
      {"more frames than recorded",
       [] {
         run_program_under_test(6, false);
         journal_note("x");
         millisecs();
       },
       "the recording ends where the game asks for a clock reading", true},
      {"a connection",
       [] {
         seed_random(1);
         EXPECT_FALSE(tcp_exchange("localhost", 80, "x", 100, 10).connected());
       },
       "asks for a connection to the online service", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_init(PlatformMode::Headless);
    journal_play(entries, false);
    c.run();
    const PlaybackStatus s = playback_status();
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.ran_out, c.ran_out);
    EXPECT_NE(s.problem.find(c.problem), std::string::npos) << s.problem;
    // The program is told to end, and the clock stands still rather than running into a live machine.
    EXPECT_TRUE(close_requested());
    const int t = millisecs();
    headless_advance(1000);
    EXPECT_EQ(millisecs(), t);
  }
}

TEST_F(JournalTest, AnOlderRecordingsConnectionStopsTheReplayThereWithoutConnecting) {
  // Recordings made before answers were kept hold only the host and port of an exchange.
  write_file("old.rec", std::string("PELLARON-RECORDING 1\nheader 0\n") + "\x01" + "\x67" + "\xA0\x01" + "\x09localhost");
  const auto f = read_journal_file("old.rec");
  ASSERT_EQ(f.entries.size(), 2u) << f.problem;
  EXPECT_EQ(f.entries[1].kind, JournalEntry::Online);
  EXPECT_EQ(f.entries[1].text, "localhost");
  EXPECT_EQ(f.entries[1].value, 80);

  journal_play(f.entries, false);
  millisecs();
  EXPECT_FALSE(tcp_exchange("localhost", 80, "x", 100, 10).connected());
  EXPECT_TRUE(playback_status().stopped);
  EXPECT_NE(playback_status().problem.find("online highscore service (localhost:80), whose answers this recording"),
            std::string::npos)
      << playback_status().problem;
}

TEST_F(JournalTest, EveryCutOrDamagedFileReadsAsAPrefixWithoutFailing) {
  std::vector<JournalEntry> observed;
  record_live("s.rec", observed);
  const std::string whole = read_file("s.rec");
  const auto full = read_journal_file("s.rec").entries;
  const size_t body = whole.find("line two\n") + 9;
  for (size_t len = 0; len < whole.size(); ++len) {
    write_file("cut.rec", whole.substr(0, len));
    const JournalFile f = read_journal_file("cut.rec");
    if (len < body) {
      EXPECT_FALSE(f.readable) << len;
      EXPECT_NE(f.problem, "");
      continue;
    }
    ASSERT_TRUE(f.readable) << len;
    ASSERT_LE(f.entries.size(), full.size());
    for (size_t i = 0; i < f.entries.size(); ++i) ASSERT_TRUE(same(f.entries[i], full[i])) << len << " " << i;
  }
  for (size_t at = body; at < whole.size(); ++at) {
    std::string bad = whole;
    bad[at] = static_cast<char>(0xFF);  // no entry starts with this byte
    write_file("bad.rec", bad);
    const JournalFile f = read_journal_file("bad.rec");
    ASSERT_TRUE(f.readable);
    EXPECT_LE(f.entries.size(), full.size() + 16) << at;
  }
  struct Unreadable {
    const char* bytes;
    const char* problem;
  };
  for (const Unreadable& u : {Unreadable{"", "not a Pellaron recording"},
                              Unreadable{"PNG\x89 whatever", "not a Pellaron recording"},
                              Unreadable{"PELLARON-RECORDING 1\nheader 999\nabc", "cut short in its header"},
                              Unreadable{"PELLARON-RECORDING 1\nheader -1\n", "cut short in its header"}}) {
    write_file("u.rec", u.bytes);
    const JournalFile f = read_journal_file("u.rec");
    EXPECT_FALSE(f.readable);
    EXPECT_NE(f.problem.find(u.problem), std::string::npos) << f.problem;
  }
  write_file("tag.rec", whole.substr(0, body) + "\x62\x62\xFE\x62");
  const JournalFile damaged = read_journal_file("tag.rec");
  EXPECT_EQ(damaged.entries.size(), 2u);
  EXPECT_NE(damaged.problem.find("damaged at byte " + std::to_string(body + 2)), std::string::npos)
      << damaged.problem;
  EXPECT_FALSE(read_journal_file("missing.rec").readable);
}

// A recording named by mistake (a folder, a link to an endless device, a pipe nobody writes to) is refused at
// once with the file and the reason, where a folder used to throw and /dev/zero to fill the memory.
TEST_F(JournalTest, WhatIsNoRegularFileIsRefusedAtOnceWithItsName) {
  std::filesystem::create_directory("folder.rec");
  std::filesystem::create_symlink("/dev/zero", "zero.rec");
  ASSERT_EQ(::mkfifo("pipe.rec", 0600), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"folder.rec", "folder.rec: a folder, not a regular file"},
      {"zero.rec", "zero.rec: a device, not a regular file"},
      {"pipe.rec", "pipe.rec: a pipe, not a regular file"},
      {"missing.rec", "missing.rec: no such file"},
  };
  for (const auto& [name, problem] : cases) {
    const JournalFile f = read_journal_file(name);
    EXPECT_FALSE(f.readable) << name;
    EXPECT_EQ(f.problem, problem);
    EXPECT_TRUE(f.entries.empty()) << name;
  }
}

TEST_F(JournalTest, ACrashKeepsEverythingUpToTheCrash) {
  const std::string path = dir.path() + "/crash.rec";
  EXPECT_DEATH(
      {
        platform_init(PlatformMode::Headless);
        journal_record(path, "h");
        for (int f = 0; f < 3; ++f) {
          headless_advance(20);
          millisecs();
          flip();
        }
        headless_key_press(KEY_SPACE);  // after the last poll: only the crash writes these out
        headless_advance(7);
        millisecs();
        millisecs();
        std::abort();
      },
      "");
  const JournalFile f = read_journal_file(path);
  ASSERT_TRUE(f.readable);
  ASSERT_EQ(f.entries.size(), 3u * 2 + 2 + 2);  // three frames of a reading and a poll, the key, two readings
  EXPECT_EQ(f.entries[6].kind, JournalEntry::Event);
  EXPECT_EQ(f.entries[6].event.code, KEY_SPACE);
  EXPECT_EQ(f.entries.back().kind, JournalEntry::Clock);
  EXPECT_EQ(f.entries.back().millis, 67);
}

TEST_F(JournalTest, PrivateCopyReadsThroughButKeepsEveryWriteToThePlayersFilesApart) {
  write_file("data/settings.txt", "mine");
  write_file("data/highscore/map.txt", "scores");
  write_file("data/training/config.txt", "level");
  write_file("gfx/a.png", "picture");
  const std::string home = std::filesystem::current_path().string();

  const std::string copy = enter_private_copy({"data/settings.txt", "data/profile.txt", "data/highscore"});
  ASSERT_NE(copy, "");
  EXPECT_EQ(std::filesystem::current_path().string(), copy);
  EXPECT_EQ(read_file("data/training/config.txt"), "level");
  EXPECT_EQ(read_file("gfx/a.png"), "picture");
  EXPECT_EQ(read_file("data/highscore/map.txt"), "scores");
  for (const char* path : {"data/settings.txt", "data/profile.txt", "data/highscore/map.txt", "data/highscore/new.txt"}) {
    const StreamPtr out = open_write(path);
    ASSERT_TRUE(out) << path;
    write_line(out, "replayed");
    EXPECT_TRUE(close_stream(out));
  }
  EXPECT_EQ(read_file("data/settings.txt"), "replayed\r\n");
  leave_private_copy();

  EXPECT_EQ(std::filesystem::current_path().string(), home);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(read_file("data/settings.txt"), "mine");
  EXPECT_EQ(read_file("data/highscore/map.txt"), "scores");
  EXPECT_FALSE(std::filesystem::exists("data/profile.txt"));
  EXPECT_FALSE(std::filesystem::exists("data/highscore/new.txt"));
  EXPECT_EQ(read_file("data/training/config.txt"), "level");
  EXPECT_EQ(read_file("gfx/a.png"), "picture");
}

// A stop signal is reported by the next poll as a Close event of its frame, so a recording ending with one
// replays to the same end; during a replay it stops the replay as closing its window does.
TEST_F(JournalTest, AStopSignalIsTheNextPollsCloseEventAndStopsAReplay) {
  struct sigaction old_term {}, old_int {};
  sigaction(SIGTERM, nullptr, &old_term);
  sigaction(SIGINT, nullptr, &old_int);
  catch_stop_signals();

  std::vector<JournalEntry> seen;
  set_journal([&](const JournalEntry& e) { seen.push_back(e); });
  poll_events();
  raise(SIGTERM);
  EXPECT_FALSE(close_requested()) << "the handler only notes the signal";
  poll_events();
  EXPECT_TRUE(close_requested());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].kind, JournalEntry::Poll);
  EXPECT_EQ(seen[2].kind, JournalEntry::Event);
  EXPECT_EQ(seen[2].event.type, InputEvent::Close);
  set_journal(nullptr);

  platform_init(PlatformMode::Headless);
  journal_play(seen, false);
  poll_events();
  EXPECT_FALSE(playback_status().stopped);
  raise(SIGINT);
  poll_events();
  const PlaybackStatus s = playback_status();
  EXPECT_TRUE(s.stopped);
  EXPECT_TRUE(s.viewer_closed);
  EXPECT_EQ(s.problem, "stopped by SIGINT");
  EXPECT_TRUE(close_requested());

  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
}

// Private copies left by replays that were killed (SIGKILL, a crash) go at the next replay; a running
// replay's copy, another process's, links and what the links point to stay.
TEST_F(JournalTest, StalePrivateCopiesAreRemovedAndLiveOnesKept) {
  namespace fs = std::filesystem;
  const fs::path tmp = fs::current_path() / "tmp";
  fs::create_directories(tmp);
  write_file("outside.txt", "the player's");
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  std::string my_start;
  {
    std::ifstream stat("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::string rest = all.substr(all.rfind(')') + 2);
    std::istringstream fields(rest);
    for (int field = 3; field <= 22; ++field) fields >> my_start;
  }
  auto make = [&](const std::string& name, const std::string& owner) {
    fs::create_directories(tmp / name / "data");
    fs::create_symlink(fs::current_path() / "outside.txt", tmp / name / "data" / "link.txt");
    if (!owner.empty()) write_file((tmp / name / PRIVATE_OWNER_FILE).string(), owner);
  };
  const std::string me = std::to_string(getpid());
  make("pellaron-private-dead", std::to_string(dead) + " 12345\n");
  make("pellaron-private-reused", me + " 1" + my_start + "\n");  // this id, but another process's start
  make("pellaron-private-live", me + " " + my_start + "\n");
  make("pellaron-private-nostart", me + " \n");
  make("pellaron-private-fresh", "");
  make("pellaron-private-old", "");
  const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(tmp / "pellaron-private-old", two_hours_ago);
  make("someone-elses", std::to_string(dead) + " 1\n");
  fs::create_directory_symlink(tmp / "someone-elses", tmp / "pellaron-private-link");

  EXPECT_EQ(remove_stale_private_copies(tmp.string()), 3);
  for (const char* gone : {"pellaron-private-dead", "pellaron-private-reused", "pellaron-private-old"})
    EXPECT_FALSE(fs::exists(tmp / gone)) << gone;
  for (const char* kept : {"pellaron-private-live", "pellaron-private-nostart", "pellaron-private-fresh",
                           "someone-elses", "pellaron-private-link"})
    EXPECT_TRUE(fs::exists(tmp / kept)) << kept;
  EXPECT_EQ(read_file("outside.txt"), "the player's");

  // A new private copy sweeps first and names its owner.
  make("pellaron-private-dead", std::to_string(dead) + " 12345\n");
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string copy = enter_private_copy({"data/settings.txt"});
  if (old_tmpdir) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_NE(copy, "");
  EXPECT_FALSE(fs::exists(tmp / "pellaron-private-dead"));
  EXPECT_EQ(read_file((fs::path(copy) / PRIVATE_OWNER_FILE).string()), me + " " + my_start + "\n");
  EXPECT_EQ(remove_stale_private_copies(tmp.string()), 0) << "a running replay's copy stays";
  leave_private_copy();
  EXPECT_FALSE(fs::exists(copy));
}

}  // namespace
