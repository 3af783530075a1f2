// The PostgreSQL store: a pool of connections opened as needed; an insert ranks under a per-map lock.
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "scores/log.h"
#include "scores/store.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id BIGSERIAL PRIMARY KEY,"
    " map TEXT NOT NULL, nick TEXT NOT NULL, time INTEGER NOT NULL, score INTEGER NOT NULL,"
    " version TEXT NOT NULL, checksum INTEGER NOT NULL, date BIGINT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (map, time, id);"
    // The last minute's inserts of every address, shared by all services on this database.
    "CREATE TABLE IF NOT EXISTS insert_limit (address TEXT NOT NULL, at TIMESTAMPTZ NOT NULL);"
    "CREATE INDEX IF NOT EXISTS insert_limit_by_address ON insert_limit (address, at);"
    // Records proven by replay: each record's key and state, and the recordings uploaded for them; a
    // database made before them gets the columns it lacks.
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS upload_key TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS proof TEXT NOT NULL DEFAULT 'unverified';"
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS proof_note TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX IF NOT EXISTS scores_by_key ON scores (map, upload_key);"
    "CREATE TABLE IF NOT EXISTS replays (score_id BIGINT PRIMARY KEY, recording BYTEA NOT NULL,"
    " uploaded TIMESTAMPTZ NOT NULL DEFAULT now());";

// Ranking counts the rows ahead of the new one; the advisory lock makes inserts into one map wait for
// each other, so two records arriving together get different, gap-free ranks.
const char* const INSERT_SQL =
    "WITH locked AS (SELECT pg_advisory_xact_lock(hashtext($1))),"
    " added AS (INSERT INTO scores (map, nick, time, score, version, checksum, date, upload_key)"
    "  SELECT $1, $2, $3::int, $4::int, $5, $6::int, $7::bigint, $8 FROM locked RETURNING id)"
    " SELECT id FROM added";
const char* const RANK_SQL =
    "SELECT COUNT(*) FROM scores WHERE map = $1 AND (time < $2::int OR (time = $2::int AND id <= $3::bigint))"
    " AND proof <> 'rejected'";
const char* const PAGE_SQL =
    "SELECT map, nick, time, score, version, checksum, date FROM scores WHERE map = $1 AND proof <> 'rejected'"
    " ORDER BY time, id LIMIT $2::int OFFSET $3::bigint";
const char* const COUNT_SQL = "SELECT COUNT(*) FROM scores WHERE map = $1 AND proof <> 'rejected'";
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
const char* const MAPS_SQL = "SELECT map, COUNT(*) FROM scores WHERE proof <> 'rejected' GROUP BY map ORDER BY map";
#define PROOF_FIELDS "map, nick, time, score, version, checksum, date, id, upload_key, proof, proof_note"
const char* const PROOF_PAGE_SQL =
    "SELECT " PROOF_FIELDS " FROM scores WHERE map = $1 AND (proof = $2 OR ($2 = '' AND proof <> 'rejected'))"
    " ORDER BY time, id LIMIT $3::int OFFSET $4::bigint";
const char* const KEYED_SQL =
    "SELECT " PROOF_FIELDS ", EXISTS (SELECT 1 FROM replays WHERE score_id = scores.id) FROM scores"
    " WHERE map = $1 AND upload_key = $2 ORDER BY id DESC LIMIT 1";
const char* const ADD_UPLOAD_SQL =
    "INSERT INTO replays (score_id, recording) VALUES ($1::bigint, decode($2, 'hex')) ON CONFLICT DO NOTHING"
    " RETURNING score_id";
const char* const SET_PROOF_SQL = "UPDATE scores SET proof = $2, proof_note = $3 WHERE id = $1::bigint";
const char* const UPLOAD_SQL =
    "SELECT encode(r.recording, 'hex') FROM replays r JOIN scores s ON s.id = r.score_id"
    " WHERE r.score_id = $1::bigint AND s.proof = $2";
const char* const UNJUDGED_SQL =
    "SELECT " PROOF_FIELDS " FROM scores JOIN replays ON replays.score_id = scores.id WHERE proof = 'unverified'"
    " ORDER BY replays.uploaded, id LIMIT $1::int";
#undef PROOF_FIELDS

std::string to_hex(const std::string& bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string from_hex(const char* hex) {
  std::string out;
  for (const char* p = hex; p[0] && p[1]; p += 2) out += static_cast<char>(hex_value(p[0]) * 16 + hex_value(p[1]));
  return out;
}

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
      : conninfo_(conninfo),
        max_open_(std::max(1, limits.connections)),
        wait_(limits.wait),
        answer_(std::max(limits.answer, std::chrono::milliseconds(100))) {
    // The first connection makes the table and tells at once whether the database can be reached.
    free_.push_back(connect(true, Clock::now() + answer_));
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
                                     checksum.c_str(), date.c_str(), r.key.c_str()}));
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

  std::vector<protocol::Record> proof_page(const std::string& map, int start, int count,
                                           std::string_view proof) override {
    Lease c(*this);
    const std::string which(proof), limit = std::to_string(count),
        offset = std::to_string(static_cast<long long>(start) - 1);
    Result res(run(c, "proof_page", {map.c_str(), which.c_str(), limit.c_str(), offset.c_str()}));
    std::vector<protocol::Record> out;
    for (int i = 0; i < PQntuples(res.r); ++i) {
      out.push_back(proof_row(res.r, i));
      out.back().position = start + i;
    }
    return out;
  }

  std::optional<protocol::Record> keyed_record(const std::string& map, const std::string& key,
                                               bool& has_upload) override {
    Lease c(*this);
    Result res(run(c, "keyed", {map.c_str(), key.c_str()}));
    if (PQntuples(res.r) == 0) return std::nullopt;
    has_upload = PQgetvalue(res.r, 0, 11)[0] == 't';
    return proof_row(res.r, 0);
  }

  bool add_upload(int64_t id, const std::string& recording) override {
    Lease c(*this);
    const std::string row = std::to_string(id), hex = to_hex(recording);
    Result res(run(c, "add_upload", {row.c_str(), hex.c_str()}));
    return PQntuples(res.r) == 1;
  }

  void set_proof(int64_t id, std::string_view proof, const std::string& note) override {
    Lease c(*this);
    const std::string row = std::to_string(id), state(proof);
    PQclear(run(c, "set_proof", {row.c_str(), state.c_str(), note.c_str()}, PGRES_COMMAND_OK));
  }

  std::optional<std::string> upload(int64_t id, std::string_view proof) override {
    Lease c(*this);
    const std::string row = std::to_string(id), state(proof);
    Result res(run(c, "upload", {row.c_str(), state.c_str()}));
    if (PQntuples(res.r) == 0) return std::nullopt;
    return from_hex(PQgetvalue(res.r, 0, 0));
  }

  std::vector<protocol::Record> unjudged_uploads(int limit) override {
    Lease c(*this);
    const std::string n = std::to_string(limit);
    Result res(run(c, "unjudged", {n.c_str()}));
    std::vector<protocol::Record> out;
    for (int i = 0; i < PQntuples(res.r); ++i) out.push_back(proof_row(res.r, i));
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
  // A connection borrowed from the pool for one operation, which must be over by `deadline`.
  struct Lease {
    PostgresStore& store;
    Clock::time_point deadline;
    PGconn* conn;
    explicit Lease(PostgresStore& s) : store(s), deadline(Clock::now() + s.answer_), conn(s.acquire(deadline)) {}
    ~Lease() { store.give_back(conn); }
  };

  // A row of the proof statements' fields.
  static protocol::Record proof_row(PGresult* res, int i) {
    protocol::Record r;
    r.map = PQgetvalue(res, i, 0);
    r.nick = PQgetvalue(res, i, 1);
    r.time = std::atoi(PQgetvalue(res, i, 2));
    r.score = std::atoi(PQgetvalue(res, i, 3));
    r.version = PQgetvalue(res, i, 4);
    r.checksum = std::atoi(PQgetvalue(res, i, 5));
    r.date = std::atoll(PQgetvalue(res, i, 6));
    r.id = std::atoll(PQgetvalue(res, i, 7));
    r.key = PQgetvalue(res, i, 8);
    r.proof = PQgetvalue(res, i, 9);
    r.proof_note = PQgetvalue(res, i, 10);
    return r;
  }

  // A transaction that failed is undone, unless its connection was dropped (which undoes it as well).
  void rollback(Lease& c) {
    try {
      if (c.conn && PQstatus(c.conn) == CONNECTION_OK) PQclear(run(c, "ROLLBACK", {}, PGRES_COMMAND_OK));
    } catch (const StoreError& e) {
      scores_log::error(std::string("postgresql: rollback: ") + e.what());
    }
  }

  // Opens a connection without blocking past `deadline`. Our settings come before the operator's
  // connection string, so any it names itself win: TCP keepalives find a peer that vanished while a
  // connection sat idle in the pool; the server gives up a statement (a lock wait) after answer_.
  PGconn* connect(bool make_schema, Clock::time_point deadline) {
    const std::string timeout = std::to_string(std::max<long long>(2, (answer_.count() + 999) / 1000));
    const std::string user_timeout = std::to_string(answer_.count());
    const char* keys[] = {"connect_timeout", "keepalives",       "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* values[] = {timeout.c_str(), "1", "10", "5", "3", user_timeout.c_str(), conninfo_.c_str(), nullptr};
    PGconn* c = PQconnectStartParams(keys, values, 1);
    if (!c) throw StoreError(true, "postgresql: out of memory");
    auto fail = [&](const std::string& why) {
      PQfinish(c);
      throw StoreError(true, "postgresql: " + why);
    };
    if (PQstatus(c) == CONNECTION_BAD) fail(PQerrorMessage(c));
    for (PostgresPollingStatusType st = PGRES_POLLING_WRITING; st != PGRES_POLLING_OK; st = PQconnectPoll(c)) {
      if (st == PGRES_POLLING_FAILED) fail(PQerrorMessage(c));
      if (!wait_socket(c, st == PGRES_POLLING_WRITING, deadline))
        fail("no answer to the connection within " + std::to_string(answer_.count()) + " ms");
    }
    // `sent`: whether the query went out; its result must have the status `want`.
    auto finish = [&](bool sent, ExecStatusType want) {
      bool timed_out = false;
      PGresult* r = sent ? await_result(c, deadline, timed_out) : nullptr;
      if (!r || PQresultStatus(r) != want) {
        const std::string why = timed_out ? "no answer within " + std::to_string(answer_.count()) + " ms"
                                : r       ? PQresultErrorMessage(r)
                                          : PQerrorMessage(c);
        PQclear(r);
        fail(why);
      }
      PQclear(r);
    };
    auto command = [&](const std::string& sql, ExecStatusType want) { finish(PQsendQuery(c, sql.c_str()), want); };
    // Quiet the notices of an existing table.
    command("SET client_min_messages = warning; SET statement_timeout = " + std::to_string(answer_.count()),
            PGRES_COMMAND_OK);
    if (make_schema) {
      // The lock keeps two services starting together apart.
      command("SELECT pg_advisory_lock(7357001)", PGRES_TUPLES_OK);
      command(SCHEMA, PGRES_COMMAND_OK);
      command("SELECT pg_advisory_unlock(7357001)", PGRES_TUPLES_OK);
    }
    const std::pair<const char*, const char*> statements[] = {
        {"insert", INSERT_SQL}, {"rank", RANK_SQL},   {"page", PAGE_SQL},          {"count", COUNT_SQL},
        {"maps", MAPS_SQL},     {"limit", LIMIT_SQL}, {"limit_lock", LIMIT_LOCK_SQL},
        {"proof_page", PROOF_PAGE_SQL}, {"keyed", KEYED_SQL}, {"add_upload", ADD_UPLOAD_SQL},
        {"set_proof", SET_PROOF_SQL}, {"upload", UPLOAD_SQL}, {"unjudged", UNJUDGED_SQL}};
    for (const auto& [name, sql] : statements) finish(PQsendPrepare(c, name, sql, 0, nullptr), PGRES_COMMAND_OK);
    return c;
  }

  // Whether the connection's socket became ready before `deadline`.
  static bool wait_socket(PGconn* c, bool for_write, Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{PQsocket(c), static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
      const int n = ::poll(&p, 1, static_cast<int>(left));
      // An error of the socket itself is libpq's to report.
      if (n > 0 || (n < 0 && errno != EINTR)) return true;
    }
  }

  // The result of the command just sent (the first failed one of several, else the last), read without
  // blocking past `deadline`; null when the time ran out (`timed_out`) or the connection broke.
  static PGresult* await_result(PGconn* c, Clock::time_point deadline, bool& timed_out) {
    PGresult* kept = nullptr;
    for (;;) {
      while (PQisBusy(c)) {
        if (!wait_socket(c, false, deadline)) timed_out = true;
        if (timed_out || !PQconsumeInput(c)) {
          PQclear(kept);
          return nullptr;
        }
      }
      PGresult* r = PQgetResult(c);
      if (!r) return kept;
      const auto st = kept ? PQresultStatus(kept) : PGRES_COMMAND_OK;
      if (st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR) {
        PQclear(r);
      } else {
        PQclear(kept);
        kept = r;
      }
    }
  }

  // A free connection, or a new one while fewer than max_open_ are open; otherwise waits for one to
  // come back, at most wait_ (and never past the operation's deadline), and then fails as a database
  // that cannot be reached.
  PGconn* acquire(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto until = std::min(deadline, Clock::now() + wait_);
    if (!available_.wait_until(lock, until, [&] { return !free_.empty() || open_ < max_open_; }))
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
      return connect(false, deadline);
    } catch (...) {
      give_back(nullptr);
      throw;
    }
  }

  // A connection that broke (or none, after a failed connect or a dropped one) is closed, which frees
  // its place.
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

  // Runs a prepared statement (or, with no parameters and a name in capitals, a plain command). A
  // server that does not answer by the lease's deadline loses the connection: what it would still
  // send belongs to no one, and closing it ends the session's transaction there.
  PGresult* run(Lease& c, const char* name, std::initializer_list<const char*> params,
                ExecStatusType want = PGRES_TUPLES_OK) {
    if (PQstatus(c.conn) != CONNECTION_OK) {
      PQfinish(c.conn);
      c.conn = nullptr;
      c.conn = connect(false, c.deadline);
    }
    const bool command = name[0] >= 'A' && name[0] <= 'Z';
    std::vector<const char*> values(params);
    const int sent = command ? PQsendQuery(c.conn, name)
                             : PQsendQueryPrepared(c.conn, name, static_cast<int>(values.size()), values.data(),
                                                   nullptr, nullptr, 0);
    bool timed_out = false;
    PGresult* r = sent ? await_result(c.conn, c.deadline, timed_out) : nullptr;
    if (timed_out) {
      PQfinish(c.conn);
      c.conn = nullptr;
      throw StoreError(true, "postgresql: no answer within " + std::to_string(answer_.count()) + " ms");
    }
    if (!r || PQresultStatus(r) != want) {
      const std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(c.conn);
      // A statement the server gave up on after statement_timeout is a database that does not answer.
      const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
      const bool cancelled = state && std::string(state) == "57014";
      PQclear(r);
      throw StoreError(cancelled || PQstatus(c.conn) != CONNECTION_OK, "postgresql: " + why);
    }
    return r;
  }

  std::string conninfo_;
  const int max_open_;
  const std::chrono::milliseconds wait_;
  const std::chrono::milliseconds answer_;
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
