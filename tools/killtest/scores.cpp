// Kill test of the highscore service: clients insert records while pellaron-scores is killed with SIGKILL,
// then the service is started again on the same database and every answered insert must be in the table.
#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "common/loopback_client.h"
#include "killtest/killtest.h"
#include "protocol/protocol.h"

namespace killtest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// run_clients relies on this three-way split. NotConnected means nothing reached the service.
// Broken means a connection was made but no full answer came back, so the request's fate is
// unknown. Answered means a complete response arrived.
enum class Outcome { NotConnected, Broken, Answered };

// One exchange as the game makes it (see loopback::game_exchange); a reset, a time-out or a response cut
// short is no answer.
Outcome game_exchange(int port, const std::string& query, std::string& answer,
                      const std::function<void()>& connected = {}) {
  // The optional callback is forwarded to the loopback exchange. run_clients passes one here that
  // counts the insert as in flight.
  const loopback::Exchange x = loopback::game_exchange(port, query, "/highscore.php", connected);
  // Clearing first means a NotConnected or Broken result never leaves an earlier exchange's text
  // in the caller's string.
  answer.clear();
  if (x.outcome == loopback::Outcome::NotConnected) return Outcome::NotConnected;
  if (x.outcome != loopback::Outcome::Complete) return Outcome::Broken;
  answer = x.answer();
  return Outcome::Answered;
}

// A log that cannot be opened yet reads as an empty string, which start() treats the same as a log
// without the port line.
std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// pellaron-scores as a child process on a free port of 127.0.0.1; its output goes to a log file.
class Service {
 public:
  // Killing and reaping the child here means a run that returns early, through any of run_scores'
  // breaks or returns, leaves no service process behind.
  ~Service() { kill_now(); }

  // With --port 0 the service chooses the port itself, and start() reads it back from the log.
  bool start(const ScoresOptions& o, const std::string& db, const std::string& log, std::string& error) {
    log_ = log;
    // The pointers in argv point into the strings of args, which live in this frame across the
    // fork. They therefore stay valid up to execv.
    std::vector<std::string> args{o.server, "--port", "0",    "--bind",         "127.0.0.1", "--db",
                                  db,       "--game", o.game, "--insert-limit", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // O_CLOEXEC keeps this descriptor out of the executed service. The dup2 copies onto 1 and 2 do
    // not carry the flag, so the service writes its output through those.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
      error = "cannot write " + log;
      return false;
    }
    // The parent's pid is taken before the fork. If the parent died between fork and prctl,
    // getppid no longer matches, and the child exits instead of running on without a parent.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe after fork in a process with threads.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out, 1);
      dup2(out, 2);
      // If execv fails the child ends with status 127. The parent's waitpid with WNOHANG then
      // reports it, together with the log text, as ending at start.
      execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(out);
    if (pid_ < 0) {
      error = "fork failed";
      return false;
    }
    // Its line "serving N maps on http://127.0.0.1:PORT/ ..." tells the port it bound.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      const std::string text = text_of(log);
      const auto at = text.find("http://127.0.0.1:");
      if (at != std::string::npos && text.find('/', at + 17) != std::string::npos) {
        port_ = std::atoi(text.c_str() + at + 17);
        return port_ > 0;
      }
      int status = 0;
      // Reaping with WNOHANG catches a service that exited during start-up. That is reported at
      // once instead of after the full 30 s wait.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error = "pellaron-scores ended at start: " + text;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = "pellaron-scores did not start within 30 s: " + text_of(log);
    kill_now();
    return false;
  }

  // pid_ is at most 0 when no child was started, the fork failed, or the child was already reaped.
  // A second call therefore does nothing.
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Stops it as an operator does; true when it ended cleanly.
  bool stop() {
    // stop() sends SIGTERM, then polls up to 200 times at 50 ms intervals, about 10 s in all. Only
    // a normal exit with status 0 counts as clean. A timeout ends in SIGKILL and returns false.
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill_now();
    return false;
  }

  // port() returns 0 until start() has read the port from the log.
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string log_;
};

// A schema of its own in the given PostgreSQL database, dropped at the end.
class PgSchema {
 public:
  // The name is built only from lowercase letters, digits and underscores, so it can be spliced
  // unquoted into the SQL without case folding. For example, pid 4321, seed 7 and random 123456
  // give killtest_4321_7_123456.
  PgSchema(const std::string& base, uint64_t seed) : base_(base) {
    name_ = "killtest_" + std::to_string(getpid()) + "_" + std::to_string(seed % 1000000) + "_" +
            std::to_string(std::random_device{}() % 1000000);
    // ok_ is true only when CREATE succeeded. A schema that already existed under this name makes
    // ok_ false, so the destructor never drops a schema this object did not create.
    ok_ = exec("CREATE SCHEMA " + name_);
  }
  ~PgSchema() {
    // CASCADE also removes the tables the service created inside the schema.
    if (ok_) exec("DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // The schema is made the search path, so the service's tables land inside it. In URI form the
  // option is appended as a query parameter, with %3D encoding the '='. In keyword form it is
  // appended as an options='...' pair.
  std::string conninfo() const {
    const bool uri = base_.rfind("postgresql://", 0) == 0 || base_.rfind("postgres://", 0) == 0;
    if (uri) return base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_;
    return base_ + " options='-csearch_path=" + name_ + "'";
  }

 private:
  // Each call opens a connection of its own and closes it again. Lowering client_min_messages
  // silences notices such as the one DROP ... IF EXISTS may raise. PQexec returns only the last
  // statement's result, so ok reflects the SQL that was passed in.
  bool exec(const std::string& sql) {
    PGconn* c = PQconnectdb(base_.c_str());
    bool ok = false;
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, ("SET client_min_messages = warning; " + sql).c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      if (!ok) error_ = PQerrorMessage(c);
      PQclear(r);
    } else {
      error_ = PQerrorMessage(c);
    }
    PQfinish(c);
    return ok;
  }

  std::string base_, name_, error_;
  bool ok_ = false;
};

// The nick alone identifies an insert. It is unique for each insert, so the table check looks
// records up by nick.
struct Sent {
  std::string nick;
  int32_t time = 0, score = 0;
};

// What the clients of one round learnt.
struct RoundLog {
  std::mutex mutex;
  std::vector<Sent> answered, unanswered;
  // refused is keyed by the non-positive value read where an accepted insert's rank would be.
  std::map<int, long> refused;  // by error code
};

// run_clients starts o.clients threads. Each inserts in a loop until stop is set, and merges its
// lists into out once at the end. next_id is owned by run_scores and survives across rounds.
// in_flight and answered_now are read live by run_scores to time the kill.
void run_clients(const ScoresOptions& o, int round, int port, int32_t checksum, std::atomic<bool>& stop,
                 std::atomic<long>& next_id, std::atomic<int>& in_flight, std::atomic<long>& answered_now,
                 RoundLog& out) {
  std::vector<std::thread> threads;
  for (int c = 0; c < o.clients; ++c) {
    threads.emplace_back([&, c] {
      // Each client in each round gets its own seed, derived from o.seed, so a given seed repeats
      // the same mask keys.
      std::mt19937 rng(static_cast<unsigned>(o.seed * 1000003 + static_cast<uint64_t>(round) * 101 + c));
      std::uniform_int_distribution<int> byte(0, 255);
      std::vector<Sent> answered, unanswered;
      std::map<int, long> refused;
      while (!stop) {
        const long id = next_id++;
        protocol::Record r;
        r.map = o.map;
        r.nick = "kill" + std::to_string(round) + "-" + std::to_string(id);
        // For example, id 5 gives time 100015. Because ids never repeat, neither do times.
        r.time = static_cast<int32_t>(100000 + id * 3);  // unique, and never the same rank twice
        r.score = static_cast<int32_t>(id % 1000000);
        r.version = "1.36";
        r.checksum = checksum;
        const MaskKey key{static_cast<unsigned char>(byte(rng)), static_cast<unsigned char>(byte(rng)),
                          static_cast<unsigned char>(byte(rng)), static_cast<unsigned char>(byte(rng))};
        std::string answer;
        bool counted = false;
        // The callback raises in_flight. The counted flag makes sure the counter is lowered only
        // when it was raised, whatever the outcome.
        const Outcome outcome = game_exchange(port, protocol::insert_query(r, key), answer, [&] {
          ++in_flight;
          counted = true;
        });
        if (counted) --in_flight;
        const Sent s{r.nick, r.time, r.score};
        // An insert that was never sent goes in neither list, so it can be neither missing nor
        // stored anyway.
        if (outcome == Outcome::NotConnected) continue;  // the service is down: nothing was sent
        // A broken exchange may or may not have stored the record. It goes to the unanswered list
        // and is never required in the table.
        if (outcome == Outcome::Broken) {
          unanswered.push_back(s);
        } else if (const int position = protocol::read_int(protocol::position_text(answer)); position > 0) {
          answered.push_back(s);
          ++answered_now;
        } else {
          ++refused[position];
        }
      }
      // Each thread takes the lock just once, after its loop, so the clients do not contend while
      // the service is being killed.
      std::lock_guard<std::mutex> lock(out.mutex);
      out.answered.insert(out.answered.end(), answered.begin(), answered.end());
      out.unanswered.insert(out.unanswered.end(), unanswered.begin(), unanswered.end());
      for (const auto& [code, n] : refused) out.refused[code] += n;
    });
  }
  for (auto& t : threads) t.join();
}

// The whole table of the map through the service's own page reads; none when a read fails.
std::optional<std::map<std::string, std::vector<protocol::Record>>> read_table(int port, const std::string& map) {
  // read_table fetches pages of 100 starting at 1, 101, 201, and so on, and stops at the first
  // short page. A table of exactly 200 records ends on an empty third page. Grouping by nick makes
  // a duplicated record show up as a list longer than one.
  std::map<std::string, std::vector<protocol::Record>> out;
  for (int start = 1;; start += 100) {
    std::string answer;
    if (game_exchange(port, protocol::get_query(map, start, 100), answer) != Outcome::Answered) return std::nullopt;
    // An answer beginning with "[pos=" is an error code rather than a page, so the table counts as
    // unreadable.
    if (answer.rfind("[pos=", 0) == 0) return std::nullopt;  // an error code instead of a page
    const auto page = protocol::parse_records(answer, start);
    for (const auto& r : page) out[r.nick].push_back(r);
    if (page.size() < 100) return out;
  }
}

}  // namespace

// postgres_is_local returns true only when every host the connection string or the environment
// names is local, and any hostaddr is 127.0.0.1. For example, "localhost,/tmp" passes, and
// "localhost,otherhost" fails on its second host. A string libpq cannot parse counts as not local.
bool postgres_is_local(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    PQfreemem(error);
    return false;
  }
  auto local_host = [](const std::string& h) {
    return h.empty() || h[0] == '/' || h[0] == '@' || h == "localhost" || h == "127.0.0.1";
  };
  std::string host, hostaddr;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // Keywords the string does not set have no value and are skipped, so host and hostaddr stay
    // empty and the environment can fill them.
    if (!o->val) continue;
    if (std::string(o->keyword) == "host") host = o->val;
    if (std::string(o->keyword) == "hostaddr") hostaddr = o->val;
  }
  PQconninfoFree(options);
  // Without a host in the text libpq takes the environment's.
  if (host.empty() && std::getenv("PGHOST")) host = std::getenv("PGHOST");
  if (hostaddr.empty() && std::getenv("PGHOSTADDR")) hostaddr = std::getenv("PGHOSTADDR");
  if (!hostaddr.empty() && hostaddr != "127.0.0.1") return false;
  // The host list is split at commas, and each element must pass local_host. An empty element,
  // like an empty list, counts as local.
  for (std::size_t at = 0;;) {
    const auto comma = host.find(',', at);
    if (!local_host(host.substr(at, comma == std::string::npos ? std::string::npos : comma - at))) return false;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// The test makes o.rounds + 1 starts on one database. Each of the first o.rounds starts runs
// clients and ends in SIGKILL. Every start after the first checks the table before anything else.
// The last start only checks, then stops the service with SIGTERM.
ScoresReport run_scores(const ScoresOptions& o, std::ostream& log) {
  ScoresReport report;
  // The checksum goes into every insert, so a missing level folder ends the test before any
  // service is started.
  const auto checksum = map_data_checksum(o.game, o.map);
  if (!checksum) {
    report.error = "no level folder " + o.game + "/data/" + o.map + " with its four data files";
    return report;
  }
  std::unique_ptr<PgSchema> schema;
  std::string db;
  if (o.db == "sqlite") {
    db = "sqlite:" + (fs::path(o.folder) / "scores.db").string();
  } else {
    // The test refuses a connection string that could reach another machine. The schema would be
    // created and dropped there.
    if (!postgres_is_local(o.db)) {
      report.error = "the PostgreSQL connection string must name this machine (127.0.0.1, localhost or a socket)";
      return report;
    }
    schema = std::make_unique<PgSchema>(o.db, o.seed);
    if (!schema->ok()) {
      report.error = "cannot make a schema for the test: " + schema->error();
      return report;
    }
    db = schema->conninfo();
  }

  std::mt19937_64 rng(o.seed);
  std::uniform_int_distribution<int> delay_ms(0, 400);
  std::vector<Sent> answered, unanswered;
  // Sets are used because the table is checked after every restart. A nick missing at several
  // checks is therefore counted once.
  std::set<std::string> missing, wrong, stored_unanswered;
  std::atomic<long> next_id{0};

  // Every answered insert so far must be in the table, once and with its values.
  auto check = [&](int port) {
    const auto table = read_table(port, o.map);
    if (!table) {
      if (report.problems.size() < 20) report.problems.push_back("the table could not be read back");
      ++report.wrong;
      return;
    }
    long rows = 0;
    for (const auto& [nick, records] : *table) rows += static_cast<long>(records.size());
    // records_in_table is overwritten by each check, so the report keeps the last one.
    report.records_in_table = rows;
    for (const Sent& s : answered) {
      const auto it = table->find(s.nick);
      if (it == table->end()) {
        if (missing.insert(s.nick).second && report.problems.size() < 20)
          report.problems.push_back("answered insert " + s.nick + " is missing");
      } else if (it->second.size() != 1 || it->second[0].time != s.time || it->second[0].score != s.score) {
        if (wrong.insert(s.nick).second && report.problems.size() < 20)
          report.problems.push_back("answered insert " + s.nick + " is stored " + std::to_string(it->second.size()) +
                                    " times or with other values");
      }
    }
    // An unanswered insert found in the table is counted as stored anyway, and it is not a
    // failure.
    for (const Sent& s : unanswered)
      if (table->count(s.nick)) stored_unanswered.insert(s.nick);
  };

  // service is declared after schema, so it is destroyed first. The service is killed before its
  // schema is dropped.
  Service service;
  for (int round = 1; round <= o.rounds + 1; ++round) {
    std::string error;
    // Each start writes its own log, for example service-3.log, so one start's port line cannot be
    // read from another start's output.
    const std::string service_log = (fs::path(o.folder) / ("service-" + std::to_string(round) + ".log")).string();
    if (!service.start(o, db, service_log, error)) {
      report.error = error;
      break;
    }
    // The check runs right after the restart, before new inserts. It covers every insert answered
    // in all earlier rounds.
    if (round > 1) check(service.port());
    if (round > o.rounds) {
      if (!service.stop()) report.problems.push_back("pellaron-scores did not stop cleanly at the end");
      break;
    }

    std::atomic<bool> stop{false};
    std::atomic<int> in_flight{0};
    std::atomic<long> answered_now{0};
    RoundLog round_log;
    // The clients run on a separate thread so that this thread can time the kill while inserts are
    // flowing.
    std::thread clients(
        [&] { run_clients(o, round, service.port(), *checksum, stop, next_id, in_flight, answered_now, round_log); });
    // The kill comes once inserts are flowing, after a random part of the next moments.
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (answered_now < 3 && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    // flying is read just before the kill. It estimates how many inserts the kill cuts off.
    const int flying = in_flight.load();
    // The kill comes before stop is set. Clients still in an exchange see it break, and their
    // inserts land in the unanswered list.
    service.kill_now();
    stop = true;
    clients.join();
    if (answered_now < 3) report.problems.push_back("round " + std::to_string(round) + ": inserts did not flow");

    ++report.rounds;
    report.in_flight_at_kill += flying;
    for (const auto& [code, n] : round_log.refused) {
      report.refused += n;
      report.refused_codes[code] += n;
    }
    answered.insert(answered.end(), round_log.answered.begin(), round_log.answered.end());
    unanswered.insert(unanswered.end(), round_log.unanswered.begin(), round_log.unanswered.end());
    log << "  round " << round << ": " << round_log.answered.size() << " answered, " << flying
        << " in flight at the kill\n"
        << std::flush;
  }
  report.answered = static_cast<long>(answered.size());
  report.unanswered = static_cast<long>(unanswered.size());
  report.stored_unanswered = static_cast<long>(stored_unanswered.size());
  report.missing = static_cast<long>(missing.size());
  // The += keeps the unreadable-table counts that check already added to report.wrong.
  report.wrong += static_cast<long>(wrong.size());
  return report;
}

void print_scores(const ScoresReport& r, std::ostream& out) {
  out << "scores: " << r.rounds << " rounds, each ended by SIGKILL and followed by a restart on the same database\n";
  if (!r.error.empty()) out << "  could not run: " << r.error << "\n";
  out << "answered inserts " << r.answered << ", refused " << r.refused;
  // Each refusal code is printed with the protocol's own message text.
  for (const auto& [code, n] : r.refused_codes) out << " (" << n << " x " << protocol::error_message(code) << ")";
  out << ", in flight at the kills "
      << r.in_flight_at_kill << ", unanswered " << r.unanswered << " (" << r.stored_unanswered
      << " of them stored anyway)\n";
  out << "records in the table " << r.records_in_table << ", missing " << r.missing << ", wrong " << r.wrong << "\n";
  for (const auto& p : r.problems) out << "  FAILED " << p << "\n";
}

}  // namespace killtest
