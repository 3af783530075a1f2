// The PostgreSQL store: a pool of connections opened as needed; an insert ranks under a per-map lock.
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "scores/log.h"
#include "scores/store.h"

namespace {

const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id BIGSERIAL PRIMARY KEY,"
    " map TEXT NOT NULL, nick TEXT NOT NULL, time INTEGER NOT NULL, score INTEGER NOT NULL,"
    " version TEXT NOT NULL, checksum INTEGER NOT NULL, date BIGINT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (map, time, id);"
    // The last minute's inserts of every address, shared by all services on this database.
    "CREATE TABLE IF NOT EXISTS insert_limit (address TEXT NOT NULL, at TIMESTAMPTZ NOT NULL);"
    "CREATE INDEX IF NOT EXISTS insert_limit_by_address ON insert_limit (address, at);";

// Ranking counts the rows ahead of the new one; the advisory lock makes inserts into one map wait for
// each other, so two records arriving together get different, gap-free ranks.
const char* const INSERT_SQL =
    "WITH locked AS (SELECT pg_advisory_xact_lock(hashtext($1))),"
    " added AS (INSERT INTO scores (map, nick, time, score, version, checksum, date)"
    "  SELECT $1, $2, $3::int, $4::int, $5, $6::int, $7::bigint FROM locked RETURNING id)"
    " SELECT id FROM added";
const char* const RANK_SQL =
    "SELECT COUNT(*) FROM scores WHERE map = $1 AND (time < $2::int OR (time = $2::int AND id <= $3::bigint))";
const char* const PAGE_SQL =
    "SELECT map, nick, time, score, version, checksum, date FROM scores WHERE map = $1"
    " ORDER BY time, id LIMIT $2::int OFFSET $3::bigint";
const char* const COUNT_SQL = "SELECT COUNT(*) FROM scores WHERE map = $1";
// Under the address's lock (taken by its own statement, so that this one's snapshot sees the inserts of
// whoever held it before): age out the address's old inserts (every address's, when $3), count the
// rest, and add this one when there is room. Answers the count before it and the seconds until the
// oldest ages out. The database's clock is the one clock all services share.
const char* const LIMIT_LOCK_SQL = "SELECT pg_advisory_xact_lock(7357002, hashtext($1))";
const char* const LIMIT_SQL =
    "WITH t AS (SELECT clock_timestamp() AS now),"
    " expired AS (DELETE FROM insert_limit USING t"
    "  WHERE (address = $1 OR $3::boolean) AND at <= t.now - interval '1 minute'),"
    " recent AS (SELECT COUNT(*) AS n, MIN(at) AS first FROM insert_limit, t"
    "  WHERE address = $1 AND at > t.now - interval '1 minute'),"
    " added AS (INSERT INTO insert_limit (address, at) SELECT $1, t.now FROM recent, t WHERE recent.n < $2::int)"
    " SELECT recent.n, COALESCE(CEIL(EXTRACT(EPOCH FROM recent.first + interval '1 minute' - t.now)), 0)"
    " FROM recent, t";
const char* const MAPS_SQL = "SELECT map, COUNT(*) FROM scores GROUP BY map ORDER BY map";

struct Result {
  PGresult* r = nullptr;
  explicit Result(PGresult* p) : r(p) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
};

class PostgresStore : public ScoreStore {
 public:
  PostgresStore(const std::string& conninfo, const StoreLimits& limits)
      : conninfo_(conninfo), max_open_(std::max(1, limits.connections)), wait_(limits.wait) {
    // The first connection makes the table and tells at once whether the database can be reached.
    free_.push_back(connect(true));
    open_ = 1;
  }
  ~PostgresStore() override {
    for (PGconn* c : free_) PQfinish(c);
  }

  int insert(const protocol::Record& r) override {
    Lease c(*this);
    const std::string time = std::to_string(r.time), score = std::to_string(r.score),
                      checksum = std::to_string(r.checksum), date = std::to_string(r.date);
    PQclear(run(c, "BEGIN", {}, PGRES_COMMAND_OK));
    try {
      Result added(run(c, "insert", {r.map.c_str(), r.nick.c_str(), time.c_str(), score.c_str(), r.version.c_str(),
                                     checksum.c_str(), date.c_str()}));
      const std::string id = PQgetvalue(added.r, 0, 0);
      Result rank(run(c, "rank", {r.map.c_str(), time.c_str(), id.c_str()}));
      const int position = std::atoi(PQgetvalue(rank.r, 0, 0));
      PQclear(run(c, "COMMIT", {}, PGRES_COMMAND_OK));
      return position;
    } catch (...) {
      rollback(c);
      throw;
    }
  }

  std::vector<protocol::Record> page(const std::string& map, int start, int count) override {
    Lease c(*this);
    const std::string limit = std::to_string(count), offset = std::to_string(static_cast<long long>(start) - 1);
    Result res(run(c, "page", {map.c_str(), limit.c_str(), offset.c_str()}));
    std::vector<protocol::Record> out;
    for (int i = 0; i < PQntuples(res.r); ++i) {
      protocol::Record r;
      r.map = PQgetvalue(res.r, i, 0);
      r.nick = PQgetvalue(res.r, i, 1);
      r.time = std::atoi(PQgetvalue(res.r, i, 2));
      r.score = std::atoi(PQgetvalue(res.r, i, 3));
      r.version = PQgetvalue(res.r, i, 4);
      r.checksum = std::atoi(PQgetvalue(res.r, i, 5));
      r.date = std::atoll(PQgetvalue(res.r, i, 6));
      r.position = start + i;
      out.push_back(std::move(r));
    }
    return out;
  }

  int count(const std::string& map) override {
    Lease c(*this);
    Result res(run(c, "count", {map.c_str()}));
    return std::atoi(PQgetvalue(res.r, 0, 0));
  }

  std::vector<MapCount> maps() override {
    Lease c(*this);
    Result res(run(c, "maps", {}));
    std::vector<MapCount> out;
    for (int i = 0; i < PQntuples(res.r); ++i)
      out.push_back({PQgetvalue(res.r, i, 0), std::atoi(PQgetvalue(res.r, i, 1))});
    return out;
  }

  std::optional<LimitVerdict> charge_insert(const std::string& address, int per_minute) override {
    Lease c(*this);
    const std::string limit = std::to_string(per_minute);
    // Addresses that never come back are swept out now and then by whoever charges next.
    const char* sweep = charges_.fetch_add(1) % 256 == 0 ? "true" : "false";
    PQclear(run(c, "BEGIN", {}, PGRES_COMMAND_OK));
    try {
      PQclear(run(c, "limit_lock", {address.c_str()}));
      Result res(run(c, "limit", {address.c_str(), limit.c_str(), sweep}));
      PQclear(run(c, "COMMIT", {}, PGRES_COMMAND_OK));
      LimitVerdict v;
      v.allowed = std::atol(PQgetvalue(res.r, 0, 0)) < per_minute;
      if (!v.allowed) v.retry_after = std::chrono::seconds(std::max(1L, std::atol(PQgetvalue(res.r, 0, 1))));
      return v;
    } catch (...) {
      rollback(c);
      throw;
    }
  }

 private:
  // A connection borrowed from the pool for one operation.
  struct Lease {
    PostgresStore& store;
    PGconn* conn;
    explicit Lease(PostgresStore& s) : store(s), conn(s.acquire()) {}
    ~Lease() { store.give_back(conn); }
  };

  void rollback(Lease& c) {
    if (c.conn && PQstatus(c.conn) == CONNECTION_OK) {
      Result rollback(PQexec(c.conn, "ROLLBACK"));
      if (PQresultStatus(rollback.r) != PGRES_COMMAND_OK)
        scores_log::error(std::string("postgresql: rollback: ") + PQerrorMessage(c.conn));
    }
  }

  PGconn* connect(bool make_schema) {
    PGconn* c = PQconnectdb(conninfo_.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      const std::string why = PQerrorMessage(c);
      PQfinish(c);
      throw StoreError(true, "postgresql: " + why);
    }
    auto fail = [&](PGresult* r) {
      const std::string why = PQerrorMessage(c);
      PQclear(r);
      PQfinish(c);
      throw StoreError(true, "postgresql: " + why);
    };
    if (make_schema) {
      // Quiet the notices of an existing table; the lock keeps two services starting together apart.
      PGresult* r = PQexec(c, "SET client_min_messages = warning; SELECT pg_advisory_lock(7357001);");
      if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(r);
      PQclear(r);
      r = PQexec(c, SCHEMA);
      if (PQresultStatus(r) != PGRES_COMMAND_OK) fail(r);
      PQclear(r);
      r = PQexec(c, "SELECT pg_advisory_unlock(7357001)");
      if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(r);
      PQclear(r);
    }
    const std::pair<const char*, const char*> statements[] = {
        {"insert", INSERT_SQL}, {"rank", RANK_SQL},   {"page", PAGE_SQL},          {"count", COUNT_SQL},
        {"maps", MAPS_SQL},     {"limit", LIMIT_SQL}, {"limit_lock", LIMIT_LOCK_SQL}};
    for (const auto& [name, sql] : statements) {
      PGresult* r = PQprepare(c, name, sql, 0, nullptr);
      if (PQresultStatus(r) != PGRES_COMMAND_OK) fail(r);
      PQclear(r);
    }
    return c;
  }

  // A free connection, or a new one while fewer than max_open_ are open; otherwise waits for one to
  // come back, at most wait_, and then fails as a database that cannot be reached.
  PGconn* acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!available_.wait_for(lock, wait_, [&] { return !free_.empty() || open_ < max_open_; }))
      throw StoreError(true, "postgresql: all " + std::to_string(max_open_) + " connections stayed busy for " +
                                 std::to_string(wait_.count()) + " ms");
    if (!free_.empty()) {
      PGconn* c = free_.back();
      free_.pop_back();
      return c;
    }
    ++open_;
    lock.unlock();
    try {
      return connect(false);
    } catch (...) {
      give_back(nullptr);
      throw;
    }
  }

  // A connection that broke (or none, after a failed connect) is closed, which frees its place.
  void give_back(PGconn* c) {
    if (c && PQstatus(c) != CONNECTION_OK) {
      PQfinish(c);
      c = nullptr;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (c) {
        free_.push_back(c);
      } else {
        --open_;
      }
    }
    available_.notify_one();
  }

  // Runs a prepared statement (or, with no parameters and a name in capitals, a plain command).
  PGresult* run(Lease& c, const char* name, std::initializer_list<const char*> params,
                ExecStatusType want = PGRES_TUPLES_OK) {
    if (PQstatus(c.conn) != CONNECTION_OK) {
      PQfinish(c.conn);
      c.conn = nullptr;
      c.conn = connect(false);
    }
    const bool command = name[0] >= 'A' && name[0] <= 'Z';
    std::vector<const char*> values(params);
    PGresult* r = command ? PQexec(c.conn, name)
                          : PQexecPrepared(c.conn, name, static_cast<int>(values.size()), values.data(), nullptr,
                                           nullptr, 0);
    if (PQresultStatus(r) != want) {
      const std::string why = PQerrorMessage(c.conn);
      PQclear(r);
      throw StoreError(PQstatus(c.conn) != CONNECTION_OK, "postgresql: " + why);
    }
    return r;
  }

  std::string conninfo_;
  const int max_open_;
  const std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<PGconn*> free_;
  int open_ = 0;  // connections lent out or free, counted under mutex_
  std::atomic<unsigned> charges_{0};
};

}  // namespace

std::unique_ptr<ScoreStore> open_postgres_store(const std::string& conninfo, const StoreLimits& limits) {
  return std::make_unique<PostgresStore>(conninfo, limits);
}

std::unique_ptr<ScoreStore> open_store(const std::string& db, const StoreLimits& limits) {
  if (db.rfind("sqlite:", 0) == 0) {
    const std::string file = db.substr(7);
    if (file.empty()) throw std::invalid_argument("sqlite: needs a file name, as in sqlite:scores.db");
    return open_sqlite_store(file, limits);
  }
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0 || db.find('=') != std::string::npos)
    return open_postgres_store(db, limits);
  throw std::invalid_argument("--db: expected sqlite:FILE or a PostgreSQL connection string, got \"" + db + "\"");
}
