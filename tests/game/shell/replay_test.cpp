// Recorded games replay to the same game: the stored training game, divergences named by frame, refused and cut-short recordings, the player's files.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "entities/airplane.h"
#include "headless.h"
#include "player/player.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "test_support.h"
#include "world/world.h"
#include "world/world_lists.h"

namespace fs = std::filesystem;

namespace {

// The stored recording of the training game. Made by ARecordedTrainingGameReplaysExactly; after a change
// to the game, its data or its pictures that is meant to change how the game plays, run
//   PELLARON_WRITE_RECORDING=1 pellaron_tests --gtest_filter='*ARecordedTrainingGameReplaysExactly*'
// and put the values it prints into StoredTrainingGameReplaysToTheSameEnd.
const std::string STORED = std::string(PELLARON_SOURCE_DIR) + "/tests/data/recordings/training.rec";

const char* const RECORDED_SETTINGS = "NICK: TESTER\r\nFULLSCREEN: OFF\r\nMusic: OFF\r\nSound: OFF\r\n";
const char* const RECORDED_PROFILE = "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n";

// Plays the training level as a plain player would: skips the intros, keeps the aim on the first airplane in
// sight and clicks the tower on its side, buys automatically in the shop and goes on to the next wave.
// Stops `into_second_wave` frames after the second wave has started.
struct TrainingPlayer {
  long into_second_wave = 100;
  long stop_at = -1;
  int shop_frames = 0;

  bool operator()(long frame) {
    headless_advance(20);
    switch (GAMESTATE) {
      case 3:
        if (frame % 5 == 0) headless_key_press(KEY_RETURN);
        break;
      case 1:
        if (p && p->level >= 1 && stop_at < 0) stop_at = frame + into_second_wave;
        for (const auto& a : AIRPLANELIST) {
          if (a->x < 30 || a->x > 994 || a->y < 0 || a->y > 650) continue;
          headless_mouse_move(static_cast<int>(a->x), static_cast<int>(a->y));
          if (frame % 10 == 0) headless_mouse_click(a->x < 512 ? 1 : 2);
          break;
        }
        break;
      case 2:
        ++shop_frames;
        if (shop_frames == 20) headless_key_press('8');  // automatic buying
        if (shop_frames == 40) headless_key_press(KEY_SPACE);
        break;
      default:
        break;
    }
    return stop_at < 0 || frame < stop_at;
  }
};

// The run tree a replay sees: media linked, the training level from the sources (no campaign: it would
// tie the recording to every campaign level's files), and the player's own files.
struct ReplayTest : ::testing::Test {
  TempDir dir;

  void SetUp() override {
    link_media();
    const fs::path data = fs::path(PELLARON_SOURCE_DIR) / "data";
    fs::create_directories("data");
    fs::copy(data / "training", "data/training", fs::copy_options::recursive);
    write_file("data/settings.txt", RECORDED_SETTINGS);
    write_file("data/profile.txt", RECORDED_PROFILE);
    platform_init(PlatformMode::Headless);
  }
  void TearDown() override { platform_init(PlatformMode::Headless); }

  // A short game: into the first wave of training, checked every 50 frames.
  long record_short(const std::string& path, long frames = 300) {
    SessionOptions o;
    o.level = "training";
    o.max_frames = frames;
    o.check_every = 50;
    o.seed = 4242;
    TrainingPlayer player;
    o.before_frame = std::ref(player);
    const RecordResult r = record_session(path, o);
    EXPECT_TRUE(r.ok) << r.error;
    platform_init(PlatformMode::Headless);
    return r.frames;
  }

  ReplayResult replay(const std::string& path, std::function<void(long)> before_frame = nullptr) {
    platform_init(PlatformMode::Headless);
    return replay_session(path, ReplayOptions{true, std::move(before_frame)});
  }
};

// Every file under data/ with its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path().string()] = read_file(e.path().string());
  return out;
}

TEST_F(ReplayTest, StoredTrainingGameReplaysToTheSameEndAndLeavesThePlayersFilesAlone) {
  ASSERT_TRUE(fs::exists(STORED));
  // The player's own files now differ from those in force when the game was recorded.
  write_file("data/settings.txt", "NICK: SOMEONE\r\nParticles: LOW\r\n");
  write_file("data/profile.txt", "first_start:1\r\nact_level:3\r\n");
  write_file("data/highscore/training.txt", "kept\r\n");
  const auto before = snapshot("data");

  const ReplayResult r = replay(STORED);
  EXPECT_EQ(r.outcome, ReplayResult::Matched) << r.report;
  // What the recorded game reached, read from the replayed one.
  EXPECT_EQ(r.frames, 1661);
  EXPECT_EQ(GAMESTATE, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->level, 1) << "in the second wave, after the shop";
  EXPECT_EQ(p->money, 25);
  EXPECT_EQ(World::airplanes_destroyed, 4);
  EXPECT_EQ(World::rockets_fired, 27);
  EXPECT_EQ(World::humans_died, 0);
  EXPECT_EQ(HUMANLIST.count(), 6u);
  EXPECT_EQ(frame_picture_crc(), 0x1a90c4cdu);

  EXPECT_EQ(snapshot("data"), before);
  EXPECT_EQ(fs::current_path().string(), dir.path());
}

// The scripted training game recorded afresh replays exactly. With PELLARON_WRITE_RECORDING=1 the new
// recording also replaces the stored one (after a change to data/training or to the generated media).
TEST_F(ReplayTest, ARecordedTrainingGameReplaysExactly) {
  // Written here first, so a failed game never replaces the stored recording.
  SessionOptions o;
  o.level = "training";
  o.seed = 1;
  TrainingPlayer player;
  o.before_frame = std::ref(player);
  const RecordResult r = record_session("training.rec", o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(GAMESTATE, 1) << "the game should be in its second wave";
  ASSERT_TRUE(p);
  ASSERT_EQ(p->level, 1);
  std::printf("frames %ld state %d wave %d money %d shot-down %d fired %d humans-lost %d humans %zu picture 0x%08x\n",
              r.frames, GAMESTATE, p->level, p->money, World::airplanes_destroyed, World::rockets_fired,
              World::humans_died, HUMANLIST.count(), frame_picture_crc());
  const ReplayResult again = replay("training.rec");
  EXPECT_EQ(again.outcome, ReplayResult::Matched) << again.report;
  const char* write = std::getenv("PELLARON_WRITE_RECORDING");
  if (write && std::string(write) == "1" && again.outcome == ReplayResult::Matched) {
    fs::create_directories(fs::path(STORED).parent_path());
    fs::copy_file("training.rec", STORED, fs::copy_options::overwrite_existing);
  }
}

// A game paused because its window lost the focus, resumed, and ended by SIGTERM (which the next poll reports
// as a close, the way the window's close button comes) replays to the same frames and the same end.
TEST_F(ReplayTest, AGamePausedByAFocusLossAndEndedByASignalReplaysExactly) {
  struct sigaction old_term {};
  sigaction(SIGTERM, nullptr, &old_term);
  catch_stop_signals();
  SessionOptions o;
  o.level = "training";
  o.check_every = 25;
  o.seed = 77;
  TrainingPlayer player;
  long lost_at = -1, closed_at = -1;
  int state_in_pause = 0, state_resumed = 0;
  o.before_frame = [&](long frame) {
    player(frame);
    if (lost_at < 0 && GAMESTATE == 1) {
      lost_at = frame;
      post_event(InputEvent{InputEvent::FocusLost});
    } else if (lost_at >= 0 && frame == lost_at + 40) {
      state_in_pause = GAMESTATE;
      headless_key_press(KEY_ESCAPE);
    } else if (lost_at >= 0 && frame == lost_at + 60) {
      state_resumed = GAMESTATE;
      closed_at = frame;
      raise(SIGTERM);
    }
    return frame < 2000;
  };
  const RecordResult rec = record_session("focus.rec", o);
  sigaction(SIGTERM, &old_term, nullptr);
  ASSERT_TRUE(rec.ok) << rec.error;
  ASSERT_GE(lost_at, 0);
  EXPECT_EQ(state_in_pause, -1) << "the wave was paused";
  EXPECT_EQ(state_resumed, 1);
  EXPECT_EQ(rec.frames, closed_at + 1) << "the signal ends the frame in which it came";

  const ReplayResult r = replay("focus.rec");
  EXPECT_EQ(r.outcome, ReplayResult::Matched) << r.report;
  EXPECT_EQ(r.frames, rec.frames);
}

TEST_F(ReplayTest, ADivergenceIsReportedAtTheFirstFrameThatDiffers) {
  const long frames = record_short("short.rec");
  ASSERT_EQ(frames, 300);
  struct Case {
    const char* name;
    std::function<void(long)> tamper;
    ReplayResult::Outcome outcome;
    long diverged_at, last_match;
    const char* report;
  };
  const Case cases[] = {
      {"untouched", nullptr, ReplayResult::Matched, -1, 300, "matched the recording at all 8 checks"},
      {"money changed in frame 121",
       [](long f) {
         if (f == 120 && p) p->money += 1;
       },
       ReplayResult::Diverged, 150, 100, "at frame 150: money "},
      {"an extra clock reading before frame 78",
       [](long f) {
         if (f == 77) millisecs();
       },
       ReplayResult::Diverged, 78, 50, "left the recording at frame 78: the game asks for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplayResult r = replay("short.rec", c.tamper);
    EXPECT_EQ(r.outcome, c.outcome) << r.report;
    EXPECT_EQ(r.diverged_at, c.diverged_at);
    EXPECT_EQ(r.last_match, c.last_match);
    EXPECT_NE(r.report.find(c.report), std::string::npos) << r.report;
  }
}

// The last picture is compared to the bit only when both sides drew it with the software rasteriser; a
// window drawing through a graphics card records "-" there, which matches any picture.
TEST_F(ReplayTest, TheLastPictureCountsUnlessAGraphicsCardDrewIt) {
  ASSERT_EQ(record_short("short.rec"), 300);
  const std::string whole = read_file("short.rec");
  const size_t at = whole.rfind("picture=");
  ASSERT_NE(at, std::string::npos);
  const size_t crc = at + std::string("picture=").size();
  struct Case {
    const char* name;
    std::string crc_text;  // as long as the recorded one, so the entry's length stays
    ReplayResult::Outcome outcome;
    const char* report;
  };
  const std::string other = std::string(whole.substr(crc, 1) == "0" ? "1" : "0") + whole.substr(crc + 1, 7);
  const Case cases[] = {
      {"the recorded picture", whole.substr(crc, 8), ReplayResult::Matched, "the last picture included"},
      {"another picture", other, ReplayResult::Diverged, "at frame 300: picture "},
      {"drawn by a graphics card", "--------", ReplayResult::Matched, "the last picture not compared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("edited.rec", whole.substr(0, crc) + c.crc_text + whole.substr(crc + 8));
    const ReplayResult r = replay("edited.rec");
    EXPECT_EQ(r.outcome, c.outcome) << r.report;
    EXPECT_NE(r.report.find(c.report), std::string::npos) << r.report;
  }
}

// A recording whose header says otherwise: `edit` rewrites the header's text.
void rewrite_header(const std::string& from, const std::string& to, const std::function<void(std::string&)>& edit) {
  JournalFile f = read_journal_file(from);
  const std::string whole = read_file(from);
  const size_t body = whole.find('\n', whole.find("header ")) + 1 + f.header.size();
  edit(f.header);
  write_file(to, "PELLARON-RECORDING 1\nheader " + std::to_string(f.header.size()) + "\n" + f.header + whole.substr(body));
}

TEST_F(ReplayTest, OtherDataOrVersionIsRefusedPlainlyBeforeAnythingRuns) {
  record_short("short.rec", 60);
  rewrite_header("short.rec", "old.rec", [](std::string& h) { h.replace(h.find(VERSION), VERSION.size(), "0.9"); });
  rewrite_header("short.rec", "broken.rec", [](std::string& h) { h.resize(h.find("settings") + 12); });
  write_file("text.rec", "NICK: QORVEX\r\n");
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* file;
    const char* report;
  };
  const Case cases[] = {
      {"a changed wave file", [] { write_file("data/training/levels.txt", read_file("data/training/levels.txt") + "\n"); },
       "short.rec", "other data files (data/training/levels.txt differs)"},
      {"a missing file", [] { fs::remove("data/training/bombs.txt"); }, "short.rec",
       "data/training/bombs.txt is missing"},
      {"another version", [] {}, "old.rec", "made by Pellaron 0.9, this is Pellaron " },
      {"a damaged header", [] {}, "broken.rec", "header of broken.rec is damaged"},
      {"not a recording", [] {}, "text.rec", "is not a Pellaron recording"},
      {"a folder", [] { fs::create_directory("folder.rec"); }, "folder.rec", "folder.rec: a folder, not a regular file"},
      {"an endless file", [] { fs::create_symlink("/dev/zero", "zero.rec"); }, "zero.rec",
       "zero.rec: a device, not a regular file"},
  };
  const std::string levels = read_file("data/training/levels.txt"), bombs = read_file("data/training/bombs.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    GAMESTATE = 77;
    const ReplayResult r = replay(c.file);
    EXPECT_EQ(r.outcome, ReplayResult::Refused);
    EXPECT_NE(r.report.find(c.report), std::string::npos) << r.report;
    EXPECT_EQ(r.frames, 0);
    EXPECT_EQ(GAMESTATE, 77) << "nothing of the game ran";
    write_file("data/training/levels.txt", levels);
    write_file("data/training/bombs.txt", bombs);
  }
}

TEST_F(ReplayTest, CutShortOrDamagedRecordingsReplayUpToWhereTheyHoldTheGame) {
  const long total = record_short("short.rec");
  const std::string whole = read_file("short.rec");
  const size_t start = whole.find("media ");
  ASSERT_NE(start, std::string::npos);
  const size_t entries_at = whole.find('\n', start) + 1;
  for (const double share : {0.0, 0.3, 0.6, 0.999}) {
    SCOPED_TRACE(share);
    const size_t len = entries_at + static_cast<size_t>((whole.size() - entries_at) * share);
    write_file("cut.rec", whole.substr(0, len));
    const ReplayResult r = replay("cut.rec");
    EXPECT_EQ(r.outcome, ReplayResult::CutShort) << r.report;
    EXPECT_LE(r.frames, total + 1);  // the frame that finds the recording at its end counts
    EXPECT_NE(r.report.find("the recording ends at frame " + std::to_string(r.frames)), std::string::npos) << r.report;
    if (share > 0.5) {
      EXPECT_GT(r.frames, 100);
    }
  }
  for (const double share : {0.2, 0.5, 0.8}) {
    SCOPED_TRACE(share);
    std::string bad = whole;
    const size_t at = entries_at + static_cast<size_t>((whole.size() - entries_at) * share);
    for (size_t i = at; i < at + 8 && i < bad.size(); ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    write_file("bad.rec", bad);
    const ReplayResult r = replay("bad.rec");
    EXPECT_TRUE(r.outcome == ReplayResult::CutShort || r.outcome == ReplayResult::Diverged) << r.report;
    EXPECT_LE(r.frames, total + 1);
  }
}

}  // namespace
