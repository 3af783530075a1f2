// pellaron-loadtest's table: reads and inserts measured apart at 1, 10, 50 and 200 clients, each row
// beside the same requests to the HTTP server alone (a trivial handler), after growing the table.
#include "loadtest/matrix.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "common/loopback_client.h"
#include "scores/http_server.h"
#include "scores/log.h"
#include "scores/service.h"
#include "scores/store.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each kind is measured twice per client count: once against the services and once against the
// trivial baseline server, so the only difference is the handler work.
enum class Kind { game_get, api_get, insert };
struct KindName {
  Kind kind;
  const char* name;
};
// Table rows come out in this order: every client count for game GET, then for /api/scores, then
// for insert.
const KindName KINDS[] = {{Kind::game_get, "game GET"}, {Kind::api_get, "/api/scores"}, {Kind::insert, "insert"}};
const int CLIENTS[] = {1, 10, 50, 200};

// Figures for one measurement: successful requests per second of wall time, median and
// 99th-percentile latency in milliseconds of successful requests only, and the count of requests
// that failed.
struct Rate {
  double per_second = 0, p50 = 0, p99 = 0;
  long failed = 0;
};

// Sorts `v` in place and picks the nearest rank, rounding half up. With 5 samples and p = 0.99 the
// index is 0.99 * 4 + 0.5 = 4.46, truncated to 4, the largest. An empty set gives 0.
double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// A query value: every byte but letters and digits percent-encoded.
std::string url_text(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) {
      out += ch;
    } else {
      static const char* const hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The time is drawn from 1000..900000 and the score is derived from it, so a time of 7000 gives a
// score of 1000. Map and checksum come from the options, so the records belong to the measured
// table.
protocol::Record random_record(std::mt19937& rng, const MatrixOptions& o, const std::string& nick) {
  std::uniform_int_distribution<int> time(1000, 900000);
  protocol::Record r;
  r.map = o.map;
  r.nick = nick;
  r.time = time(rng);
  r.score = r.time / 7;
  r.version = "1.36";
  r.checksum = o.checksum;
  r.date = 1700000000;
  return r;
}

// `clients` threads sending requests of one kind to `ports` in turn for `seconds`; pages start anywhere
// in a table of `records`.
Rate measure(Kind kind, const std::vector<int>& ports, int clients, const MatrixOptions& o, int records) {
  // One latency vector per client, so threads never share a container while they push. They are
  // merged only after every thread has joined.
  std::vector<std::vector<double>> ms(static_cast<std::size_t>(clients));
  std::atomic<long> failed{0};
  std::vector<std::thread> threads;
  const auto t0 = Clock::now();
  const auto stop_at = t0 + std::chrono::milliseconds(static_cast<long>(o.seconds * 1000));
  // Counts calls across the whole run. The tag changes each thread's seed and the insert nicks, so
  // records inserted by one row never repeat a nick from an earlier row.
  static std::atomic<int> run{0};
  const int tag = ++run;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::mt19937 rng(static_cast<unsigned>(c * 7919 + tag));
      // Page starts stay in 1..records-9, so a page of 10 ends inside the table. For example, 1000
      // records gives starts 991 at most. A table with 9 or fewer records, or an unknown size of
      // 0, always starts at 1.
      std::uniform_int_distribution<int> start(1, std::max(1, records - 9));
      // Clients are dealt round-robin over the ports. With 10 clients and 3 ports, the ports get
      // 4, 3 and 3 clients.
      const int port = ports[static_cast<std::size_t>(c) % ports.size()];
      httplib::Client api("127.0.0.1", port);  // kept alive, as a browser or script keeps it
      auto& mine = ms[static_cast<std::size_t>(c)];
      for (int seq = 0; Clock::now() < stop_at; ++seq) {
        const auto t = Clock::now();
        bool ok = false;
        if (kind == Kind::api_get) {
          const auto res = api.Get("/api/scores?map=" + url_text(o.map) +
                                   "&start=" + std::to_string(start(rng)) + "&count=10");
          ok = res && res->status == 200;
        } else {
          std::string query;
          if (kind == Kind::insert) {
            const auto r = random_record(rng, o, "M" + std::to_string(tag) + "-" + std::to_string(c) + "-" +
                                                     std::to_string(seq));
            query = protocol::insert_query(r, {1, 2, 3, 4});
          } else {
            query = protocol::get_query(o.map, start(rng), 10);
          }
          const std::string answer = loopback::game_exchange(port, query).answer();
          // A game answer counts only when it is non-empty. An insert must also report a position
          // above zero, which is why the baseline answers inserts with a position.
          ok = !answer.empty() && (kind != Kind::insert || protocol::read_int(protocol::position_text(answer)) > 0);
        }
        if (ok) {
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        } else {
          ++failed;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // The rate divides by the wall time including the join, so requests still running at `stop_at`
  // are counted and lengthen the divisor.
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<double> all;
  for (const auto& m : ms) all.insert(all.end(), m.begin(), m.end());
  Rate r;
  r.per_second = static_cast<double>(all.size()) / seconds;
  r.p50 = percentile(all, 0.5);
  r.p99 = percentile(all, 0.99);
  r.failed = failed;
  return r;
}

// The HTTP stack alone: the service's server with handlers that answer at once.
std::unique_ptr<http::Server> start_baseline(int& port) {
  http::ServerLimits limits;
  auto server = std::make_unique<http::Server>(limits);
  server->Post(".*", [](const http::Request&, http::Response& res) { res.set_content("[pos=1]", "text/plain"); });
  server->Get(".*", [](const http::Request&, http::Response& res) {
    res.set_content("{\"scores\":[]}", "application/json");
  });
  // Port 0 lets the OS pick a free port. The chosen port goes back through `port`.
  port = server->start("127.0.0.1", 0);
  return server;
}

}  // namespace

bool preload(const MatrixOptions& o, int records) {
  try {
    // Thousands of rows a transaction on a loaded machine take longer than a request may wait.
    StoreLimits limits;
    limits.wait = limits.answer = std::chrono::seconds(120);
    auto store = open_store(o.db, limits);
    const int have = store->count(o.map);
    // The fixed seed makes the added records the same for the same starting count. Nicks come from
    // the row index, so a rerun continues after the rows already there instead of repeating them.
    std::mt19937 rng(20261213);
    const auto t0 = Clock::now();
    for (int done = have; done < records;) {
      std::vector<protocol::Record> chunk;
      // Rows go to the store's bulk path 20000 at a time. 45000 missing rows make chunks of 20000,
      // 20000 and 5000. If the table already has `records` or more, nothing is loaded and the
      // printout reports 0 added.
      for (int i = 0; i < 20000 && done < records; ++i, ++done)
        chunk.push_back(random_record(rng, o, "P" + std::to_string(done)));
      store->load(chunk);
    }
    std::printf("table %s: %d records (%d added in %.1f s)\n", o.map.c_str(), store->count(o.map),
                std::max(0, records - have), std::chrono::duration<double>(Clock::now() - t0).count());
    return true;
  } catch (const std::exception& e) {
    std::cerr << "cannot grow the table: " << e.what() << "\n";
    return false;
  }
}

int run_matrix(const MatrixOptions& o) {
  // The services' request lines would drown the table.
  scores_log::set_sink([](const std::string&) {});
  std::vector<std::unique_ptr<ScoreService>> services;
  std::vector<int> ports = o.ports;
  const auto opening = Clock::now();
  if (ports.empty()) {
    std::ostringstream scan;
    const auto maps = scan_game_maps(o.game, scan);
    // Each instance gets its own service on an OS-chosen port. The store factory captures copies
    // of the path and limits because it runs later, when the first request arrives. Its connection
    // count follows the service's thread count.
    for (int i = 0; i < o.instances; ++i) {
      ServiceOptions so;
      so.port = 0;
      so.insert_limit = 0;
      so.threads = o.threads;
      StoreLimits limits;
      limits.connections = so.threads;
      const std::string db = o.db;
      services.push_back(std::make_unique<ScoreService>([db, limits] { return open_store(db, limits); }, maps, so));
      ports.push_back(services.back()->start());
    }
  }
  // The store opens on the first request: the SQLite store reads every map's order then.
  for (const int port : ports) loopback::game_exchange(port, protocol::get_query(o.map, 1, 1));
  if (!services.empty())
    std::printf("services up and their stores open in %.2f s\n",
                std::chrono::duration<double>(Clock::now() - opening).count());
  // This is reached only when no ports were given and `o.instances` is zero or less.
  if (ports.empty()) {
    std::cerr << "no service to measure: give --db or --port\n";
    return 2;
  }
  int baseline_port = 0;
  const auto baseline = start_baseline(baseline_port);
  int records = 0;
  {
    httplib::Client cli("127.0.0.1", ports[0]);
    const auto res = cli.Get("/api/scores?map=" + url_text(o.map) + "&count=1");
    // The table size, used for page starts, comes from the first service's "total". It stays 0 if
    // the request fails or the field is missing.
    if (res && res->status == 200) records = nlohmann::json::parse(res->body).value("total", 0);
  }
  std::printf("%zu service(s)%s; baseline: the HTTP server with a trivial handler; %.1f s a row\n", ports.size(),
              services.empty() ? " already running" : (" on " + o.db).c_str(), o.seconds);
  std::printf("%-12s %7s | %9s %8s %8s | %9s %8s %8s | %6s %6s %6s | %s\n", "requests", "clients", "service/s",
              "p50 ms", "p99 ms", "base/s", "p50 ms", "p99 ms", "rate", "p50", "p99", "failed");
  long failed = 0;
  for (const auto& [kind, name] : KINDS) {
    for (const int clients : CLIENTS) {
      const Rate s = measure(kind, ports, clients, o, records);
      const Rate b = measure(kind, {baseline_port}, clients, o, records);
      // The ratio columns are service over baseline. The 1e-9 floor keeps a baseline with no
      // successful requests from dividing by zero.
      std::printf("%-12s %7d | %9.0f %8.2f %8.2f | %9.0f %8.2f %8.2f | %6.2f %6.1f %6.1f | %ld\n", name, clients,
                  s.per_second, s.p50, s.p99, b.per_second, b.p50, b.p99, s.per_second / std::max(1e-9, b.per_second),
                  s.p50 / std::max(1e-9, b.p50), s.p99 / std::max(1e-9, b.p99), s.failed);
      std::fflush(stdout);
      // Only service failures decide the exit code. Baseline failures are not printed or counted.
      failed += s.failed;
    }
  }
  baseline->stop();
  for (auto& s : services) s->stop();
  return failed == 0 ? 0 : 1;
}
