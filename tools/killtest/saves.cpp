// Kill test of the player's files: a child process saves settings, profile and a highscore table in a loop
// through the game's own save functions; the parent kills it at random moments and checks what is on disk.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <set>
#include <thread>

#include "campaign/levels.h"
#include "files/parser.h"
#include "highscore/highscore.h"
#include "killtest/killtest.h"
#include "shell/shell.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "ui/options.h"

namespace killtest {

namespace {

namespace fs = std::filesystem;

constexpr int FILES = 3;
enum File { SETTINGS, PROFILE, TABLE };
const char* const SETTINGS_FILE = "data/settings.txt";
const char* const MAP = "ta_kill";

struct Row {
  const char* nick;
  int time, score;
};

// Two versions of every file that differ in their values and in their lengths.
struct Version {
  const char* nick;
  const char* music;
  const char* particles;
  int act_level;
  std::vector<Row> table;
};
const Version VERSIONS[2] = {
    {"Alpha", "ON", "LOW", 1, {{"Ann", 30000, 500}, {"Bob", 45000, 300}}},
    {"Bravo-Kilo-Tango", "OFF", "HIGH", 2, {{"Cy", 20000, 900}, {"Ann", 30000, 500}, {"Dee the third", 61000, 120}}},
};

// What the saving child tells the parent through a shared page. A file's save runs between started
// and done: while `phase` names it, the file may hold either version.
struct Progress {
  std::atomic<int> phase{0};  // 0 between saves, else the file being saved + 1
  std::atomic<int> started[FILES]{};
  std::atomic<int> done[FILES]{};
};

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string file_path(int f) {
  switch (f) {
    case SETTINGS:
      return SETTINGS_FILE;
    case PROFILE:
      return PROFILE_PATH;
    default:
      return HighscoreLocal::file_path(MAP);
  }
}

// The game's globals the saves read, put back afterwards: the option buttons settings_text reads (the menus
// are not needed for a save) and the mode whose progress the profile stores.
struct SaveGlobals {
  ButtonPtr old_nick = BUTTON_NICK, old_music = BUTTON_MUSIC, old_particles = BUTTON_PARTICLES;
  int old_hc_mode = HC_MODE;
  SaveGlobals() {
    BUTTON_NICK = std::make_shared<ButtonInput>();
    BUTTON_MUSIC = std::make_shared<ButtonValue>();
    BUTTON_PARTICLES = std::make_shared<ButtonValue>();
    HC_MODE = 0;
  }
  ~SaveGlobals() {
    BUTTON_NICK = old_nick;
    BUTTON_MUSIC = old_music;
    BUTTON_PARTICLES = old_particles;
    HC_MODE = old_hc_mode;
    remember_settings_file("");
  }
};

// The game's own saves, one file at a time.
void save(int f, int v, Levels& levels) {
  const Version& ver = VERSIONS[v];
  if (f == SETTINGS) {
    BUTTON_NICK->content = ver.nick;
    BUTTON_MUSIC->content = ver.music;
    BUTTON_PARTICLES->content = ver.particles;
    save_settings();
  } else if (f == PROFILE) {
    levels.set_playerlevel(ver.act_level, 0);
  } else {
    HighscorePage table;
    for (const Row& r : ver.table)
      table.push_back(HighscoreEntry::create(r.time, r.score, MAP, r.nick, 1700000000, "1.36", 4242));
    HighscoreLocal::saveFile(MAP, table);
  }
}

// Reads the file back through the game's own loader; "" when it gives version v's values, else what differs.
std::string load_mismatch(int f, int v) {
  const Version& ver = VERSIONS[v];
  if (f == SETTINGS) {
    ParserPtr p = Parser::create(SETTINGS_FILE, 0, ":", "//");
    if (!p) return "the settings do not load";
    if (p->get("NICK", "") != ver.nick || p->get("Music", "") != ver.music || p->get("Particles", "") != ver.particles)
      return "settings load as NICK " + p->get("NICK", "") + ", Music " + p->get("Music", "");
    return "";
  }
  if (f == PROFILE) {
    CatalogueFailure failure;
    auto levels = Levels::build("data/campaign.txt", failure);
    if (failure.kind != CatalogueFailure::None) return "the catalogue does not load: " + failure.text;
    if (levels->finished_levels != ver.act_level)
      return "the profile loads with " + std::to_string(levels->finished_levels) + " finished levels";
    return "";
  }
  const HighscorePage table = HighscoreLocal::loadFile(MAP);
  bool same = table.size() == ver.table.size();
  for (std::size_t i = 0; same && i < table.size(); ++i) {
    same = table[i]->nick == ver.table[i].nick && table[i]->time == ver.table[i].time &&
           table[i]->score == ver.table[i].score && table[i]->map == MAP;
  }
  return same ? "" : "the highscore table loads with " + std::to_string(table.size()) + " other records";
}

// Temporary files of unfinished saves beside the player's files.
std::set<std::string> temp_names() {
  std::set<std::string> out;
  for (const char* dir : {"data", "data/highscore"}) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.find(".tmp") != std::string::npos) out.insert(std::string(dir) + "/" + name);
    }
  }
  return out;
}

class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~WorkingDirectory() {
    std::error_code ec;
    fs::current_path(old_, ec);
  }

 private:
  fs::path old_;
};

// Starts at file `first`, so that the kills, which come early and late in a child's life, reach every file's save.
[[noreturn]] void save_forever(Progress& progress, Levels& levels, pid_t parent, int first) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);
  // As the game's start-up does: what the settings file holds decides whether a save is needed.
  remember_settings_file(bytes_of(SETTINGS_FILE));
  for (;;) {
    for (int i = 0; i < FILES; ++i) {
      const int f = (first + i) % FILES;
      const int v = 1 - progress.done[f].load();
      progress.started[f] = v;
      progress.phase = f + 1;
      save(f, v, levels);
      progress.done[f] = v;
      progress.phase = 0;
    }
  }
}

}  // namespace

SavesReport run_saves(const SavesOptions& options, std::ostream& log) {
  SavesReport report;
  for (int f = 0; f < FILES; ++f) report.files.push_back({file_path(f)});
  auto fail = [&](const std::string& what) {
    ++report.failures;
    if (report.problems.size() < 20) report.problems.push_back(what);
  };

  WorkingDirectory wd(options.folder);
  SaveGlobals globals;

  // A run tree as the game keeps it: a campaign of three levels, so that progress 1 and 2 unlock nothing more.
  fs::create_directories("data");
  std::string campaign;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "k" + std::to_string(i);
    fs::create_directories("data/" + name);
    std::ofstream("data/" + name + "/config.txt") << "STORY_DESCRIPTION: kill test\n";
    campaign += "LEVEL_" + std::to_string(i) + ": " + name + ",10,10,0,\n";
  }
  std::ofstream("data/campaign.txt") << campaign;
  CatalogueFailure failure;
  auto levels = Levels::build("data/campaign.txt", failure);
  if (failure.kind != CatalogueFailure::None) {
    fail("the catalogue does not build: " + failure.text);
    return report;
  }

  // The bytes of both versions, as the game's saves write them; the cycles are timed on the way.
  std::string text[FILES][2];
  const auto t0 = std::chrono::steady_clock::now();
  constexpr int CYCLES = 6;
  for (int c = 0; c < CYCLES; ++c) {
    const int v = (c + 1) % 2;  // ends on version 0
    for (int f = 0; f < FILES; ++f) {
      save(f, v, *levels);
      text[f][v] = bytes_of(file_path(f));
    }
  }
  report.cycle_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / CYCLES;
  for (int v : {1, 0}) {
    for (int f = 0; f < FILES; ++f) {
      save(f, v, *levels);
      const std::string why = load_mismatch(f, v);
      if (!why.empty()) fail(file_path(f) + " version " + std::to_string(v) + " as saved: " + why);
    }
  }
  for (int f = 0; f < FILES; ++f)
    if (text[f][0] == text[f][1]) fail(file_path(f) + ": both versions save the same bytes");
  if (report.failures) {
    return report;
  }
  report.max_delay_us = options.max_delay_us > 0 ? options.max_delay_us
                                                 : std::clamp(static_cast<int>(report.cycle_ms * 2000.0), 3000, 200000);

  void* page = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    fail("no shared page for the child's progress");
    return report;
  }
  auto* progress = new (page) Progress;

  std::mt19937_64 rng(options.seed);
  std::uniform_int_distribution<int> delay(0, report.max_delay_us);
  const pid_t parent = getpid();
  for (int k = 0; k < options.kills; ++k) {
    const std::set<std::string> temps_before = temp_names();
    const pid_t child = fork();
    if (child < 0) {
      fail("fork failed");
      break;
    }
    if (child == 0) save_forever(*progress, *levels, parent, k % FILES);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ++report.kills;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
      fail("kill " + std::to_string(k) + ": the saving child ended by itself");

    const int phase = progress->phase.load();
    if (phase != 0) ++report.kills_in_flight;
    const std::set<std::string> temps = temp_names();
    for (const auto& t : temps) {
      if (!temps_before.count(t)) {
        ++report.kills_leaving_temp;
        break;
      }
    }
    report.most_temps_at_once = std::max(report.most_temps_at_once, static_cast<int>(temps.size()));
    report.temps_at_end = static_cast<int>(temps.size());

    for (int f = 0; f < FILES; ++f) {
      FileTally& tally = report.files[static_cast<std::size_t>(f)];
      const bool in_flight = phase == f + 1;
      const int previous = progress->done[f].load();
      const int newest = in_flight ? progress->started[f].load() : previous;
      tally.in_flight += in_flight;
      ++report.files_checked;
      const std::string bytes = bytes_of(file_path(f));
      int held = -1;
      if (bytes == text[f][newest]) {
        held = newest;
        ++tally.new_version;
      } else if (bytes == text[f][previous]) {
        held = previous;
        ++tally.old_version;
      }
      std::string why;
      if (held < 0) {
        why = bytes == "<missing>"
                  ? "the file is missing"
                  : "the file holds neither expected version (" + std::to_string(bytes.size()) + " bytes, version " +
                        std::to_string(bytes == text[f][0]   ? 0
                                       : bytes == text[f][1] ? 1
                                                             : -1) +
                        "; begun " + std::to_string(newest) + ", done " + std::to_string(previous) + ", phase " +
                        std::to_string(phase) + ")";
      } else {
        why = load_mismatch(f, held);
      }
      // What the file holds now is what the next child's save replaces.
      if (held >= 0) progress->started[f] = progress->done[f] = held;
      if (!why.empty()) {
        ++tally.failures;
        fail("kill " + std::to_string(k) + ", " + file_path(f) + (in_flight ? " (save in flight)" : "") + ": " + why);
      }
    }
    progress->phase = 0;
    if (k % 100 == 99) log << "  " << (k + 1) << " kills, " << report.failures << " failures\n" << std::flush;
  }

  // The next start of the game saves each file once more.
  remember_settings_file(bytes_of(SETTINGS_FILE));
  for (int f = 0; f < FILES; ++f) {
    const int v = 1 - progress->done[f].load();
    save(f, v, *levels);
    if (bytes_of(file_path(f)) != text[f][v]) fail(file_path(f) + ": the save after the kills did not complete");
  }
  report.temps_after_next_save = static_cast<int>(temp_names().size());

  progress->~Progress();
  munmap(page, sizeof(Progress));
  return report;
}

void print_saves(const SavesReport& r, std::ostream& out) {
  out << "saves: " << r.kills << " kills, each 0 to " << r.max_delay_us << " us after the saving child started"
      << " (one cycle of three saves took " << r.cycle_ms << " ms)\n";
  out << "files checked " << r.files_checked << ", failures " << r.failures << "\n";
  for (const auto& f : r.files) {
    out << "  " << f.path << ": new " << f.new_version << ", old " << f.old_version << ", killed while saving "
        << f.in_flight << ", failures " << f.failures << "\n";
  }
  out << "kills while a save was in flight: " << r.kills_in_flight << " of " << r.kills << "\n";
  out << "temporary files: left by " << r.kills_leaving_temp << " kills, at most " << r.most_temps_at_once
      << " at once, " << r.temps_at_end << " after the last kill, " << r.temps_after_next_save
      << " after the next save of each file\n";
  for (const auto& p : r.problems) out << "  FAILED " << p << "\n";
}

}  // namespace killtest
