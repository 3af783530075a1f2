// The game program itself under SIGTERM: it quits at once with status 0 and intact files, a recording it made replays, and a replay stopped so leaves no private copy; with sound on, every way out closes the device before the sounds go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/parser.h"
#include "platform.h"
#include "test_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A copy of the game laid out as an installed one (games/pellaron beside share/games/pellaron, which is the
// run tree), so that it keeps the player's files under the test's XDG_DATA_HOME and never in the run tree.
class GameProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::current_path();
    fs::create_directories(root / "games");
    fs::create_directories(root / "share/games");
    fs::create_directory_symlink(PELLARON_RUN_TREE, root / "share/games/pellaron");
    std::error_code ec;
    fs::create_hard_link(PELLARON_GAME_BIN, root / "games/pellaron", ec);
    if (ec) fs::copy_file(PELLARON_GAME_BIN, root / "games/pellaron");
    player = root / "xdg/pellaron";
    fs::create_directories(player / "data");
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
    write_file((player / "data/settings.txt").string(), SETTINGS);
    write_file((player / "data/profile.txt").string(),
               "first_start:0\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n");
  }

  // Starts the game with `args`, its output in out.txt and err.txt; -1 when it could not be started.
  pid_t start(const std::vector<std::string>& args) {
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (root / "xdg").string(), "HOME=" + (root / "home").string(),
                                    "TMPDIR=" + (root / "tmp").string(), "SDL_VIDEODRIVER=dummy",
                                    "SDL_AUDIODRIVER=dummy", "PELLARON_RENDERER=software",
                                    // The sanitizers' leak report would decide the exit status.
                                    "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      if (var.rfind("PATH=", 0) == 0 || var.rfind("LD_LIBRARY_PATH=", 0) == 0) env.push_back(var);
    }
    std::vector<std::string> argv_s = {(root / "games/pellaron").string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (root / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
  }

  // The child's exit status; -1 when it has not ended within `seconds` (it is then killed) or ended otherwise.
  static int wait_for(pid_t pid, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (Clock::now() < until) {
      const pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }

  // Waits until `ready` holds (the game got that far), for at most a minute under the sanitizers.
  static bool wait_until(const std::function<bool()>& ready) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Waits until the level has loaded (its last loader prints the data checksum as the third line) and the
  // recording at `path` has grown by `bytes` since: the main loop runs.
  bool wait_for_frames(const fs::path& path, std::uintmax_t bytes) const {
    std::uintmax_t header = 0;
    return wait_until([&] {
             const std::string out = read_file((root / "out.txt").string());
             std::error_code ec;
             header = fs::file_size(path, ec);
             return std::count(out.begin(), out.end(), '\n') >= 3 && !ec && header > 0;
           }) &&
           wait_until([&] {
             std::error_code ec;
             const auto now = fs::file_size(path, ec);
             return !ec && now > header + bytes;
           });
  }

  std::string output() const { return read_file((root / "out.txt").string()) + read_file((root / "err.txt").string()); }

  std::vector<fs::path> private_copies() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root / "tmp"))
      if (e.path().filename().string().rfind("pellaron-private-", 0) == 0) out.push_back(e.path());
    return out;
  }

  static constexpr const char* SETTINGS =
      "NICK: STOPPER\r\nFULLSCREEN: OFF\r\nMusic: OFF\r\nSound: OFF\r\nAutofire: FAST\r\n";
  TempDir dir;
  fs::path root, player;
};

TEST_F(GameProcess, SigtermQuitsAtOnceWithStatusZeroAndTheRecordingItLeavesReplays) {
  const pid_t game = start({"--record", (root / "game.rec").string(), "--level", "training"});
  ASSERT_GT(game, 0);
  ASSERT_TRUE(wait_for_frames(root / "game.rec", 2000)) << output();
  ASSERT_EQ(kill(game, SIGTERM), 0);
  const auto asked = Clock::now();
  EXPECT_EQ(wait_for(game, 10), 0) << output();
  std::printf("ended %.2f s after SIGTERM\n", std::chrono::duration<double>(Clock::now() - asked).count());
  EXPECT_NE(output().find("recorded "), std::string::npos) << output();

  // The settings keep every value; nothing half-written is left beside them.
  const ParserPtr s = Parser::create((player / "data/settings.txt").string(), 0, ":", "//");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get("NICK", ""), "STOPPER");
  EXPECT_EQ(s->get("FULLSCREEN", ""), "OFF");
  EXPECT_EQ(s->get("Music", ""), "OFF");
  EXPECT_EQ(s->get("Autofire", ""), "FAST");
  for (const auto& e : fs::recursive_directory_iterator(player))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // The close the signal asked for is in the recording: the game replays to the same end.
  const pid_t replay = start({"--replay", (root / "game.rec").string(), "--headless", "--fast"});
  ASSERT_GT(replay, 0);
  EXPECT_EQ(wait_for(replay, 120), 0) << output();
  EXPECT_NE(output().find("matched the recording"), std::string::npos) << output();
  EXPECT_TRUE(private_copies().empty());
}

// A replay works in a private copy of the player's files: SIGTERM removes it, and one left by a replay that was
// killed outright (no owner runs any more) goes at the next replay.
TEST_F(GameProcess, AReplayStoppedBySigtermLeavesNoPrivateCopy) {
  const pid_t game = start({"--record", (root / "game.rec").string(), "--level", "training"});
  ASSERT_GT(game, 0);
  ASSERT_TRUE(wait_for_frames(root / "game.rec", 8000)) << output();
  kill(game, SIGTERM);
  ASSERT_EQ(wait_for(game, 10), 0) << output();

  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const fs::path stale = root / "tmp/pellaron-private-stale";
  fs::create_directories(stale / "data");
  write_file((stale / "data/settings.txt").string(), "a killed replay's copy");
  write_file((stale / PRIVATE_OWNER_FILE).string(), std::to_string(dead) + " 1\n");

  const pid_t replay = start({"--replay", (root / "game.rec").string(), "--headless"});
  ASSERT_GT(replay, 0);
  ASSERT_TRUE(wait_until([&] { return !fs::exists(stale) && private_copies().size() == 1; })) << output();
  ASSERT_EQ(kill(replay, SIGTERM), 0);
  EXPECT_EQ(wait_for(replay, 10), 1) << "a replay that did not reach its end does not say it matched\n" << output();
  EXPECT_NE(output().find("stopped by SIGTERM"), std::string::npos) << output();
  EXPECT_TRUE(private_copies().empty());
}

// With sound and music on (SDL's dummy driver runs the mixer's thread), the mixer must not read a sound the
// exit has freed: every way out closes the device first. A sanitised build reports such a read on the
// standard error; any build reports a crash in the exit status.
TEST_F(GameProcess, EveryWayOutWithSoundOnLeavesCleanly) {
  write_file((player / "data/settings.txt").string(),
             "NICK: STOPPER\r\nFULLSCREEN: OFF\r\nMusic: ON\r\nSound: ON\r\n");
  auto clean = [&](const std::string& how) {
    const std::string out = output();
    EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << how << "\n" << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << how << "\n" << out;
  };
  for (const int sig : {SIGTERM, SIGINT}) {
    const std::string how = sig == SIGTERM ? "SIGTERM" : "SIGINT";
    const pid_t game = start({"--record", (root / "game.rec").string(), "--level", "training"});
    ASSERT_GT(game, 0);
    ASSERT_TRUE(wait_for_frames(root / "game.rec", 2000)) << how << "\n" << output();
    ASSERT_EQ(kill(game, sig), 0);
    EXPECT_EQ(wait_for(game, 20), 0) << how << "\n" << output();
    clean(how);
  }

  // The window's close button (here the one the signal left in the recording), played back with sound.
  const pid_t replay = start({"--replay", (root / "game.rec").string(), "--fast"});
  ASSERT_GT(replay, 0);
  EXPECT_EQ(wait_for(replay, 120), 0) << output();
  EXPECT_NE(output().find("matched the recording"), std::string::npos) << output();
  clean("closing the window");

  // A fatal message box: a campaign naming a level that is not there ends the program from the menu's start-up,
  // while the welcome and the menu music play.
  write_file((player / "data/campaign.txt").string(), "LEVEL_0: no_such_level,1,1,0,\r\n");
  const pid_t fatal = start({});
  ASSERT_GT(fatal, 0);
  EXPECT_EQ(wait_for(fatal, 60), 1) << output();
  EXPECT_NE(output().find("no_such_level"), std::string::npos) << output();
  clean("a fatal message box");
}

}  // namespace
