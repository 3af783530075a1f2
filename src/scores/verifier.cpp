// Replays of uploaded recordings: the worker pool, and the game run under limits in a child process of its own.
#include "scores/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "scores/log.h"
#include "scores/text.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Writes `text` to `path`; for the child between fork and exec, so system calls only.
bool write_proc(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::write(fd, text, std::strlen(text));
  ::close(fd);
  return n == static_cast<ssize_t>(std::strlen(text));
}

// The temporary folder of one replay, removed with everything in it (links are removed, never followed).
struct JobDir {
  fs::path path;
  JobDir() {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "pellaron-verify-XXXXXX").string();
    if (!ec && ::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~JobDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
    if (ec) scores_log::error("cannot remove the replay folder " + path.string() + ": " + ec.message());
  }
};

// The game's report on its replay (its last "pellaron: " line but the record and the speed), for a replay that
// made no record or a record the recording does not hold.
std::string last_game_line(const std::string& output) {
  std::string last;
  std::size_t pos = 0;
  while (pos < output.size()) {
    const std::size_t end = std::min(output.find('\n', pos), output.size());
    const std::string line = output.substr(pos, end - pos);
    if (line.rfind("pellaron: ", 0) == 0 && line.rfind("pellaron: record ", 0) != 0 &&
        line.find(" frames a second)") == std::string::npos)
      last = line.substr(10);
    pos = end + 1;
  }
  return last;
}

}  // namespace

ReplayRun run_replay(const VerifyOptions& o, const std::string& recording, const std::atomic<bool>* cancel) {
  ReplayRun run;
  const auto start = Clock::now();
  JobDir dir;
  if (dir.path.empty()) {
    run.problem = std::string("no temporary folder for the replay: ") + std::strerror(errno);
    return run;
  }
  const std::string file = (dir.path / "upload.rec").string();
  {
    std::ofstream out(file, std::ios::binary);
    out.write(recording.data(), static_cast<std::streamsize>(recording.size()));
    if (!out.flush()) {
      run.problem = "cannot write the recording to " + file;
      return run;
    }
  }
  // Everything the child needs is made before the fork: after it, the child only makes system calls.
  const std::string home = dir.path.string();
  std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "TMPDIR=" + home,
                                  "PELLARON_OFFLINE=1", "PELLARON_RENDERER=software", "PATH=/usr/bin:/bin"};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = o.game_binary, a1 = "--replay", a2 = file, a3 = "--fast", a4 = "--headless";
  char* argv[] = {binary.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  const std::string uid_map = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
  const std::string gid_map = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
  const rlim_t cpu = static_cast<rlim_t>(std::max(1, o.cpu_seconds));
  const rlim_t memory = static_cast<rlim_t>(std::max(0L, o.memory_mb)) << 20;

  int out[2];
  int report[2];  // the child tells through it how it was kept off the network
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    run.problem = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    run.problem = std::string("fork: ") + std::strerror(errno);
    for (int fd : {out[0], out[1], report[0], report[1]}) ::close(fd);
    return run;
  }
  if (pid == 0) {
    // A replay never outlives the service, however the service ends (a killed test, a crash): its own
    // group is out of reach of a signal sent to the service's. The parent may have died before the prctl.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(124);
    ::setpgid(0, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    char how = 'o';  // only the game's own refusal
    if (::unshare(CLONE_NEWNET) == 0) {
      how = 'n';
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
      // The same user inside as outside, so the child's files stay its own.
      write_proc("/proc/self/setgroups", "deny");
      write_proc("/proc/self/uid_map", uid_map.c_str());
      write_proc("/proc/self/gid_map", gid_map.c_str());
      how = 'u';
    }
    if (::write(report[1], &how, 1) != 1) _exit(126);
    // A replay without its limits does not run at all.
    const rlimit lim{cpu, cpu + 5}, mem{memory, memory}, core{0, 0};
    if (::setrlimit(RLIMIT_CPU, &lim) != 0 || (memory > 0 && ::setrlimit(RLIMIT_AS, &mem) != 0) ||
        ::setrlimit(RLIMIT_CORE, &core) != 0)
      _exit(125);
    if (::chdir(home.c_str()) != 0) _exit(126);
    ::execve(argv[0], argv, envp.data());
    _exit(127);
  }
  ::close(out[1]);
  ::close(report[1]);
  char how = 0;
  if (::read(report[0], &how, 1) != 1) how = 0;
  ::close(report[0]);
  run.isolation = how == 'n' ? "a network namespace of its own"
                  : how == 'u' ? "a user and network namespace of its own"
                               : "PELLARON_OFFLINE=1 only (no network namespace permitted)";

  std::string output;
  bool killed = false;
  const auto deadline = start + o.wall;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || (cancel && *cancel)) {
      ::kill(-pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    char buf[4096];
    const ssize_t got = ::read(out[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (output.size() < o.max_output)
      output.append(buf, std::min(static_cast<std::size_t>(got), o.max_output - output.size()));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Anything the game left running in its group goes with it.
  ::kill(-pid, SIGKILL);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::size_t pos = 0;
  while (pos < output.size()) {
    const std::size_t end = std::min(output.find('\n', pos), output.size());
    const std::string line = output.substr(pos, end - pos);
    if (line.rfind("pellaron: ", 0) == 0) {
      if (const auto r = protocol::read_replay_record_line(std::string_view(line).substr(10))) {
        run.record = true;
        run.map = r->map;
        run.nick = r->nick;
        run.time = r->time;
        run.score = r->score;
      }
    }
    pos = end + 1;
  }
  if (killed && cancel && *cancel) {
    run.problem = "the service stopped during the replay";
  } else if (killed) {
    run.problem = "the replay ran longer than " + std::to_string(o.wall.count()) + " s and was stopped";
  } else if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    run.problem = sig == SIGXCPU || sig == SIGKILL
                      ? "the replay used more than " + std::to_string(o.cpu_seconds) + " s of CPU time"
                      : std::string("the replay ended by signal ") + strsignal(sig);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    run.problem = "the game " + o.game_binary + " could not be started";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 124) {
    run.problem = "the replay could not be bound to the service's life (prctl refused), so it did not run";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 125) {
    run.problem = "the replay's CPU and memory limits could not be set (setrlimit refused), so it did not run";
  } else {
    run.finished = true;
    if (!run.record || WEXITSTATUS(status) != 0) {
      const std::string said = last_game_line(output);
      run.problem = said.empty() ? "the replay made no record (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                 : said;
      if (WEXITSTATUS(status) != 0) run.record = false;
    }
  }
  if (!run.finished) run.record = false;
  return run;
}

std::string first_difference(const protocol::Record& stored, const ReplayRun& run) {
  if (!run.record) return run.problem.empty() ? "the replay made no record" : run.problem;
  if (run.map != stored.map) return "map " + stored.map + " stored, " + run.map + " replayed";
  // The game's nick is one byte per character; the store keeps it in UTF-8, as the insert made it.
  const std::string nick = nick_to_utf8(run.nick).value_or(run.nick);
  if (nick != stored.nick) return "nick " + stored.nick + " stored, " + nick + " replayed";
  if (run.time != stored.time)
    return "time " + std::to_string(stored.time) + " ms stored, " + std::to_string(run.time) + " ms replayed";
  if (run.score != stored.score)
    return "score " + std::to_string(stored.score) + " stored, " + std::to_string(run.score) + " replayed";
  return "";
}

std::string default_game_binary(const std::string& service_path, const std::string& game_root) {
  std::error_code ec;
  const fs::path self = fs::weakly_canonical(service_path, ec);
  const fs::path dir = self.parent_path();
  std::vector<fs::path> candidates;
  // The game whose data the service serves comes first: its replays read the same files.
  if (!game_root.empty()) candidates.push_back(fs::path(game_root) / "pellaron");
  for (const char* beside : {"game/pellaron", "../games/pellaron", "../bin/pellaron", "pellaron"})
    candidates.push_back(dir / beside);
  for (const auto& c : candidates)
    if (fs::is_regular_file(c, ec) && ::access(c.c_str(), X_OK) == 0) return fs::weakly_canonical(c, ec).string();
  return "";
}

// ---------------------------------------------------------------------------------------------
// The queue and its workers
// ---------------------------------------------------------------------------------------------

Verifier::Verifier(VerifyOptions o, Judge judge) : o_(std::move(o)), judge_(std::move(judge)) {
  for (int i = 0; i < o_.workers; ++i) threads_.emplace_back([this] { work(); });
}

Verifier::~Verifier() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  cancel_ = true;
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

bool Verifier::reserve() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<int>(jobs_.size()) + reserved_ >= o_.queue) {
    ++refused_;
    return false;
  }
  ++reserved_;
  return true;
}

void Verifier::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  --reserved_;
}

void Verifier::submit(VerifyJob job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --reserved_;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

bool Verifier::offer(VerifyJob job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int>(jobs_.size()) + reserved_ >= o_.queue) return false;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

Verifier::Counts Verifier::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {static_cast<int>(jobs_.size()), running_, verified_, rejected_, refused_};
}

void Verifier::work() {
  for (;;) {
    VerifyJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
    }
    const ReplayRun run = run_replay(o_, job.recording, &cancel_);
    if (cancel_) return;  // not judged: the upload is queued again at the next start
    const std::string difference = first_difference(job.record, run);
    const std::string_view proof = difference.empty() ? protocol::PROOF_VERIFIED : protocol::PROOF_REJECTED;
    scores_log::note("replay", "record " + std::to_string(job.record.id) + " (" + job.record.map + ", " +
                     job.record.nick + "): " + std::string(proof) + (difference.empty() ? "" : ": " + difference) +
                     " in " + std::to_string(static_cast<int>(run.seconds * 1000)) + " ms, " + run.isolation);
    try {
      judge_(job.record, proof, difference);
    } catch (const std::exception& e) {
      scores_log::error("the state of record " + std::to_string(job.record.id) + " could not be stored: " + e.what());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    ++(difference.empty() ? verified_ : rejected_);
  }
}
