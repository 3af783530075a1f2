// The pellaron-scores service: the game's two actions over HTTP, the leaderboard pages and their JSON.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "scores/insert_limit.h"
#include "scores/metrics.h"
#include "scores/store.h"
#include "scores/verifier.h"

namespace http {
class Server;
struct Request;
struct Response;
}

struct GameMap {
  std::string name;
  int32_t checksum = 0;
  std::string title;  // the level's proper name for the pages; the folder name when it has none
};

// Every level folder of <game_root>/data that the game offers for Time Attack and that has its four data
// files, by name, with the data checksum the game computes for it. Folders whose names the request and
// answer formats cannot carry are left out with a line on `log`.
std::vector<GameMap> scan_game_maps(const std::string& game_root, std::ostream& log);

struct ServiceOptions {
  std::string bind = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  std::vector<std::string> versions{"1.36"};  // game versions whose records are taken
  int insert_limit = 10;                       // inserts per address and minute; 0 for no limit
  int threads = 8;                             // requests served at once
  int max_connections = 2000;                  // open at once; beyond, the oldest idle one is closed
  std::chrono::milliseconds request_timeout{10000};  // a request's header and body together
  std::chrono::milliseconds idle_timeout{5000};      // a kept-alive connection between requests
  int page_size = 50;                          // records per page of a map's web page
  // Replays of uploaded recordings; with no game binary, uploads are refused (503) and records stay unverified.
  VerifyOptions verify;
};

class ScoreService {
 public:
  using StoreFactory = std::function<std::unique_ptr<ScoreStore>()>;

  // The store is opened on first use and again after a failed open, so a database that comes up
  // after the service is used from then on; until then the game is answered DATABASE_CONNECT_ERROR
  // and the pages and JSON answer 503. Every request and every error is a line of the log (log.h).
  ScoreService(StoreFactory open_store, std::vector<GameMap> maps, ServiceOptions options);
  ~ScoreService();
  ScoreService(const ScoreService&) = delete;
  ScoreService& operator=(const ScoreService&) = delete;

  // Binds and serves on a thread of its own; returns the port. Throws std::runtime_error when it
  // cannot bind.
  int start();
  // Blocks until stop() is called from another thread (or a signal handler thread).
  void wait();
  void stop();

  // The answer line for one game query (from its "?" on), sent from `address`.
  // An insert refused by the per-address limit sets `retry_after` (when given) to the seconds until the
  // address may send again; it is left alone otherwise.
  std::string answer(std::string_view query, const std::string& address, int* retry_after = nullptr);

  // What /metrics shows.
  const ServiceMetrics& metrics() const { return metrics_; }
  // The replay queue's counts (all zero when replays are off).
  Verifier::Counts replay_counts() const;

 private:
  std::string insert(std::string_view query, const std::string& address, int* retry_after);
  // The insert's answer code: its rank, or why it was refused in `refusal` ("rate_limited" or the code's name).
  int insert_code(std::string_view query, const std::string& address, std::string& refusal, int* retry_after);
  // The answer to the game for a failed database operation, logged and counted.
  std::string store_failed(const StoreError& e);
  std::string get(std::string_view query);
  // Counts one insert from `address` against the limit: in the database when the store is shared.
  LimitVerdict charge_insert(const std::string& address);
  // Throws StoreError (connect) with the reason when the database cannot be opened now.
  ScoreStore& store();
  std::vector<MapCount> map_list();
  void routes();
  // POST /api/replays?map=MAP&key=KEY with a recording: stored and queued for its replay.
  void upload_replay(const http::Request& req, http::Response& res);
  // The web pages' and JSON's records: the public table, or its verified records alone.
  std::vector<protocol::Record> shown_page(const std::string& map, int start, int count, bool verified_only);
  // Queues the uploads a stopped service left unjudged, as far as the queue has room.
  void queue_unjudged();

  StoreFactory open_store_;
  std::map<std::string, int32_t> maps_;
  std::map<std::string, std::string> titles_;  // the pages' names of the served maps
  // The proper name of a map; the folder name of one not served or without a name.
  std::string title_of(const std::string& map) const;
  ServiceOptions options_;
  ServiceMetrics metrics_;
  std::unique_ptr<http::Server> server_;

  std::mutex store_mutex_;
  std::unique_ptr<ScoreStore> store_;
  std::chrono::steady_clock::time_point last_open_try_{};
  std::string open_error_;

  InsertLimit own_limit_;  // when the store does not count inserts itself
  std::unique_ptr<Verifier> verifier_;  // none when replays are off
};
