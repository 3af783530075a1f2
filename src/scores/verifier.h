// Replays of uploaded recordings: a bounded queue, a pool of workers, and the game run in a confined child process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/protocol.h"

struct VerifyOptions {
  std::string game_binary;      // the game program, run as GAME --replay FILE --fast --headless
  int workers = 1;              // replays at once; 0 keeps uploads stored but never replays them
  int queue = 64;               // uploads waiting beyond those being replayed; more are refused
  int cpu_seconds = 300;        // RLIMIT_CPU of one replay
  // RLIMIT_AS of one replay; none in a build with AddressSanitizer, whose game reserves terabytes it never uses.
#if defined(__SANITIZE_ADDRESS__)
  long memory_mb = 0;
#else
  long memory_mb = 1024;
#endif
  std::chrono::seconds wall{600};  // a replay still running after this is killed
  std::size_t max_output = 64 * 1024;  // of the child's output read; the rest is thrown away
};

// What one replay produced.
struct ReplayRun {
  bool finished = false;    // the game ran to its end (not killed, not crashed)
  bool record = false;      // it reached a won game's record
  std::string map, nick;    // the record as the replay made it
  int32_t time = 0, score = 0;
  std::string problem;      // why there is no record: the game's own words, a limit, a crash
  std::string isolation;    // how the child was kept off the network
  double seconds = 0;       // wall time
};

// Runs the game on `recording` in a fresh temporary folder of its own (its home, data and temporary
// folders, so the game's private copy of its run tree lands there), with the CPU, memory and wall-time
// limits, and without network: a network namespace of its own where the kernel allows one, and always
// PELLARON_OFFLINE=1, which makes the game refuse every connection.
// `cancel`, when set, stops the child at once (the service is stopping).
ReplayRun run_replay(const VerifyOptions& o, const std::string& recording, const std::atomic<bool>* cancel = nullptr);

// The first field in which the replay differs from the stored record ("" when they agree): map, nick, time,
// score, in that order, or the replay's own problem when it made no record.
std::string first_difference(const protocol::Record& stored, const ReplayRun& run);

// The game program used when none is named: the one in the game's run tree (whose data the service serves),
// else beside the service in the build tree (game/pellaron) or an installed tree (../games/pellaron,
// ../bin/pellaron); "" when none is there.
std::string default_game_binary(const std::string& service_path, const std::string& game_root);

struct VerifyJob {
  protocol::Record record;  // as stored, with its id
  std::string recording;
};

class Verifier {
 public:
  // Called on a worker thread with each judged record: PROOF_VERIFIED or PROOF_REJECTED and the difference.
  using Judge = std::function<void(const protocol::Record&, std::string_view proof, const std::string& note)>;

  Verifier(VerifyOptions o, Judge judge);
  ~Verifier();  // stops the replays running and drops the waiting ones: their uploads stay, unjudged
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // Holds a place in the queue for an upload about to be stored; false when the queue is full.
  bool reserve();
  // Gives a reserved place back unused.
  void release();
  // Queues a job in a reserved place.
  void submit(VerifyJob job);
  // Queues a job only when there is room (uploads found unjudged at start); false otherwise.
  bool offer(VerifyJob job);

  struct Counts {
    int waiting = 0, running = 0;
    long verified = 0, rejected = 0, refused = 0;
  };
  Counts counts() const;
  const VerifyOptions& options() const { return o_; }

 private:
  void work();

  VerifyOptions o_;
  Judge judge_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<VerifyJob> jobs_;
  int reserved_ = 0, running_ = 0;
  long verified_ = 0, rejected_ = 0, refused_ = 0;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};
  std::vector<std::thread> threads_;
};
