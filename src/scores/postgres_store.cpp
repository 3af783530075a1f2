// The PostgreSQL store: a pool of connections opened as needed; inserts into a map rank under its lock, those
// arriving together in one transaction.
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>

#include "scores/group_commit.h"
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

// Every field of a record, its proof's too. A rejected record is in no bucket (it leaves them in the
// transaction that rejects it) and every statement that counts or lists rows itself passes it over.
#define PROOF_FIELDS "map, nick, time, score, version, checksum, date, id, upload_key, proof, proof_note"

// Made together with its first counts (fill_buckets_sql), so a table of buckets is never there without them.
const char* const BUCKETS_SCHEMA =
    "CREATE TABLE score_buckets (map TEXT NOT NULL, level SMALLINT NOT NULL, bucket INTEGER NOT NULL,"
    " records BIGINT NOT NULL, PRIMARY KEY (map, level, bucket))";

// Inserts into one map wait for each other on this lock (the same one whichever service takes them), so
// records arriving together get different, gap-free ranks.
const char* const LOCK_MAP_SQL = "SELECT pg_advisory_xact_lock(hashtext($1))";
const char* const COUNT_SQL =
    "SELECT COALESCE((SELECT records FROM score_buckets WHERE map = $1 AND level = 0 AND bucket = 0), 0)";
const char* const MAPS_SQL = "SELECT map, records FROM score_buckets WHERE level = 0 AND records > 0 ORDER BY map";
// Adds counts to buckets: $2 levels, $3 buckets and $4 records as arrays of the same length.
const char* const ADD_BUCKETS_SQL =
    "INSERT INTO score_buckets (map, level, bucket, records)"
    " SELECT $1, l, b, n FROM unnest($2::int[], $3::int[], $4::bigint[]) AS u(l, b, n)"
    " ON CONFLICT (map, level, bucket) DO UPDATE SET records = score_buckets.records + EXCLUDED.records";
const char* const PAGE_SQL = "SELECT " PROOF_FIELDS " FROM scores WHERE map = $1 AND proof <> 'rejected'"
                             " ORDER BY time, id LIMIT $2::int OFFSET $3::bigint";
// Pages that start deeper than this find their place through the buckets instead of skipping rows.
constexpr int DEEP_PAGE = 1000;

// Every map's records are counted in buckets of time at several levels, kept in the insert's
// transaction: level 0 is the whole map (its count), and each further level splits a bucket of the
// level above into 2^(SHIFT[l-1] - SHIFT[l]) buckets of 2^SHIFT[l] ms. So a rank is a sum over at most
// a few hundred bucket rows plus a count of the rows within one 8 ms span, and a deep page skips only
// rows of such a span, whatever the table holds; several services sharing the table see one truth.
constexpr int SHIFT[] = {31, 21, 14, 7, 3};
constexpr int LEVELS = static_cast<int>(std::size(SHIFT));

// How many records of map $1 come before or at (`time`, `id`), SQL expressions of type int and bigint.
std::string rank_expr(const std::string& time, const std::string& id) {
  std::string sql = "(SELECT COALESCE(SUM(records), 0) FROM score_buckets WHERE map = $1 AND (false";
  for (int l = 1; l < LEVELS; ++l) {
    const std::string up = std::to_string(SHIFT[l - 1]), here = std::to_string(SHIFT[l]),
                      split = std::to_string(SHIFT[l - 1] - SHIFT[l]);
    sql += " OR (level = " + std::to_string(l) + " AND bucket >= ((" + time + " >> " + up + ") << " + split +
           ") AND bucket < (" + time + " >> " + here + "))";
  }
  const std::string last = std::to_string(SHIFT[LEVELS - 1]);
  return sql + ")) + (SELECT COUNT(*) FROM scores WHERE map = $1 AND time >= ((" + time + " >> " + last + ") << " +
         last + ") AND (time, id) <= (" + time + ", " + id + ") AND proof <> 'rejected')";
}

// $1 map, $2 times, $3 ids: the rank of each (time, id), in the arrays' order.
std::string ranks_sql() {
  return "SELECT " + rank_expr("u.t", "u.id") +
         " FROM unnest($2::int[], $3::bigint[]) WITH ORDINALITY AS u(t, id, n) ORDER BY u.n";
}

// $1 map, $2 count, $3 start: a page found in one statement (one snapshot) by walking down the levels:
// at each, the last bucket within the one chosen above whose records before it are fewer than start-1;
// then the rows from that 8 ms span on, skipping only the ones of the span that come before start.
std::string deep_page_sql() {
  std::string sql = "WITH p0 AS (SELECT 0 AS bucket, 0::bigint AS before)";
  for (int l = 1; l < LEVELS; ++l) {
    const std::string n = std::to_string(l), up = "p" + std::to_string(l - 1),
                      split = std::to_string(SHIFT[l - 1] - SHIFT[l]);
    sql += ", c" + n + " AS (SELECT b.bucket, " + up + ".before + SUM(b.records) OVER (ORDER BY b.bucket) - b.records" +
           " AS before FROM score_buckets b, " + up + " WHERE b.map = $1 AND b.level = " + n + " AND b.bucket >= (" +
           up + ".bucket << " + split + ") AND b.bucket < ((" + up + ".bucket + 1) << " + split +
           ") AND b.records > 0), p" + n + " AS (SELECT bucket, before FROM c" + n +
           " WHERE before < $3::bigint ORDER BY bucket DESC LIMIT 1)";
  }
  const std::string last = "p" + std::to_string(LEVELS - 1), shift = std::to_string(SHIFT[LEVELS - 1]);
  return sql + " SELECT " PROOF_FIELDS " FROM scores WHERE map = $1 AND proof <> 'rejected'" +
         " AND time >= (SELECT bucket << " + shift + " FROM " + last + ") ORDER BY time, id LIMIT $2::int" +
         " OFFSET (SELECT $3::bigint - 1 - before FROM " + last + ")";
}

// Fills the buckets from the rows, once, for a table made before they were kept.
std::string fill_buckets_sql() {
  std::string sql = "INSERT INTO score_buckets (map, level, bucket, records) ";
  for (int l = 0; l < LEVELS; ++l) {
    const std::string shift = std::to_string(SHIFT[l]);
    if (l > 0) sql += " UNION ALL ";
    sql += "SELECT map, " + std::to_string(l) + ", time >> " + shift + ", COUNT(*) FROM scores WHERE proof <> 'rejected' GROUP BY map, time >> " +
           shift;
  }
  return sql;
}

// Many records of one map in one statement: $2 to $7 are arrays of one length. Their ids are drawn in
// the arrays' order.
const char* const INSERT_MANY_SQL =
    "INSERT INTO scores (map, nick, time, score, version, checksum, date, upload_key) SELECT $1, n, t, s, v, c, d, k"
    " FROM unnest($2::text[], $3::int[], $4::int[], $5::text[], $6::int[], $7::bigint[], $8::text[]) WITH ORDINALITY"
    " AS u(n, t, s, v, c, d, k, o) ORDER BY o RETURNING id";

// An array literal of texts, each quoted, so any character but NUL stays itself.
std::string text_array(const std::vector<std::string>& values) {
  std::string out = "{";
  for (const auto& v : values) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (const char ch : v) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

std::string int_array(const std::vector<long long>& values) {
  std::string out = "{";
  for (const long long v : values) out += (out.size() > 1 ? "," : "") + std::to_string(v);
  return out + "}";
}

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
// The records of one state; the public table (every state but rejected) is page's.
const char* const PROOF_PAGE_SQL =
    "SELECT " PROOF_FIELDS " FROM scores WHERE map = $1 AND proof = $2 ORDER BY time, id LIMIT $3::int OFFSET $4::bigint";
// The state a record leaves, and where it is counted.
const char* const PROOF_OF_SQL = "SELECT map, time, proof FROM scores WHERE id = $1::bigint FOR UPDATE";
const char* const KEYED_SQL =
    "SELECT " PROOF_FIELDS ", EXISTS (SELECT 1 FROM replays WHERE score_id = scores.id) FROM scores"
    " WHERE map = $1 AND upload_key = $2 AND upload_key <> '' ORDER BY id DESC LIMIT 1";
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
        answer_(std::max(limits.answer, std::chrono::milliseconds(100))),
        group_("postgresql",
               [this](const auto& batch) {
                 Lease c(*this);
                 return store_batch(c, batch, true);
               },
               true, limits.wait) {
    // The first connection makes the table and tells at once whether the database can be reached.
    free_.push_back(connect(true, Clock::now() + answer_));
    open_ = 1;
  }
  ~PostgresStore() override {
    for (PGconn* c : free_) PQfinish(c);
  }

  int insert(const protocol::Record& r) override { return group_.insert(r); }

  void load(const std::vector<protocol::Record>& records) override {
    std::map<std::string, std::vector<const protocol::Record*>> by_map;
    for (const auto& r : records) by_map[r.map].push_back(&r);
    for (const auto& [map, all] : by_map) {
      for (std::size_t from = 0; from < all.size(); from += 5000) {
        Lease c(*this);
        store_batch(c, {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(std::min(all.size(), from + 5000))},
                    false);
      }
    }
  }

  // Pages near the top skip rows; deeper ones find their place through the buckets.
  std::vector<protocol::Record> page(const std::string& map, int start, int count) override {
    Lease c(*this);
    const std::string limit = std::to_string(count);
    if (start <= DEEP_PAGE) {
      const std::string offset = std::to_string(static_cast<long long>(start) - 1);
      return read_page(c, "page", {map.c_str(), limit.c_str(), offset.c_str()}, start);
    }
    const std::string from = std::to_string(start);
    return read_page(c, "deep_page", {map.c_str(), limit.c_str(), from.c_str()}, start);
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
    if (proof.empty()) return page(map, start, count);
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
    PQclear(run(c, "BEGIN", {}, PGRES_COMMAND_OK));
    try {
      Result was(run(c, "proof_of", {row.c_str()}));
      int delta = 0;
      if (PQntuples(was.r) == 1) {
        const bool was_rejected = std::string_view(PQgetvalue(was.r, 0, 2)) == protocol::PROOF_REJECTED;
        const bool rejected = proof == protocol::PROOF_REJECTED;
        delta = was_rejected == rejected ? 0 : rejected ? -1 : 1;
      }
      const std::string map = delta ? PQgetvalue(was.r, 0, 0) : "";
      // Under the map's lock, as an insert's ranks are counted, so they never see half a change.
      if (delta) PQclear(run(c, "lock_map", {map.c_str()}));
      PQclear(run(c, "set_proof", {row.c_str(), state.c_str(), note.c_str()}, PGRES_COMMAND_OK));
      if (delta) {
        const int time = std::atoi(PQgetvalue(was.r, 0, 1));
        std::vector<long long> levels, numbers, counts;
        for (int l = 0; l < LEVELS; ++l) {
          levels.push_back(l);
          numbers.push_back(time >> SHIFT[l]);
          counts.push_back(delta);
        }
        const std::string bl = int_array(levels), bn = int_array(numbers), ba = int_array(counts);
        PQclear(run(c, "add_buckets", {map.c_str(), bl.c_str(), bn.c_str(), ba.c_str()}, PGRES_COMMAND_OK));
      }
      PQclear(run(c, "COMMIT", {}, PGRES_COMMAND_OK));
    } catch (...) {
      rollback(c);
      throw;
    }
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
      // A count of recent inserts lost to a power cut only lets an address insert a little more for a
      // minute: it need not wait for its own sync, which would cost every insert a second one.
      PQclear(run(c, "SET LOCAL synchronous_commit = off", {}, PGRES_COMMAND_OK));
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

  // Stores records of one map in one transaction, under the map's lock, with three statements whatever
  // their number; when `ranked`, answers their ranks, each as if it had been inserted alone, in order.
  std::vector<int> store_batch(Lease& c, const std::vector<const protocol::Record*>& batch, bool ranked) {
    const std::string& map = batch.front()->map;
    std::vector<std::string> nicks, versions, keys;
    std::vector<long long> times, scores, checksums, dates;
    std::map<std::pair<int, int>, long long> buckets;  // records added per (level, bucket)
    for (const protocol::Record* r : batch) {
      nicks.push_back(r->nick);
      versions.push_back(r->version);
      keys.push_back(r->key);
      times.push_back(r->time);
      scores.push_back(r->score);
      checksums.push_back(r->checksum);
      dates.push_back(r->date);
      for (int l = 0; l < LEVELS; ++l) ++buckets[{l, r->time >> SHIFT[l]}];
    }
    std::vector<long long> levels, numbers, added;
    for (const auto& [key, n] : buckets) {
      levels.push_back(key.first);
      numbers.push_back(key.second);
      added.push_back(n);
    }
    const std::string n = text_array(nicks), t = int_array(times), s = int_array(scores), v = text_array(versions),
                      k = int_array(checksums), d = int_array(dates), bl = int_array(levels), bn = int_array(numbers),
                      ba = int_array(added), u = text_array(keys);
    PQclear(run(c, "BEGIN", {}, PGRES_COMMAND_OK));
    try {
      PQclear(run(c, "lock_map", {map.c_str()}));
      Result rows(run(c, "insert_many", {map.c_str(), n.c_str(), t.c_str(), s.c_str(), v.c_str(), k.c_str(), d.c_str(), u.c_str()}));
      PQclear(run(c, "add_buckets", {map.c_str(), bl.c_str(), bn.c_str(), ba.c_str()}, PGRES_COMMAND_OK));
      std::vector<int> ranks;
      if (ranked) {
        // Ids are drawn in the order given, so the smallest is the first record's.
        std::vector<long long> ids;
        for (int i = 0; i < PQntuples(rows.r); ++i) ids.push_back(std::atoll(PQgetvalue(rows.r, i, 0)));
        std::sort(ids.begin(), ids.end());
        const std::string id_array = int_array(ids);
        Result found(run(c, "ranks", {map.c_str(), t.c_str(), id_array.c_str()}));
        for (std::size_t i = 0; i < batch.size(); ++i) {
          // The faster records stored after this one in the same transaction are counted too.
          long long later = 0;
          for (std::size_t j = i + 1; j < batch.size(); ++j) later += batch[j]->time < batch[i]->time;
          ranks.push_back(static_cast<int>(std::atoll(PQgetvalue(found.r, static_cast<int>(i), 0)) - later));
        }
      }
      PQclear(run(c, "COMMIT", {}, PGRES_COMMAND_OK));
      return ranks;
    } catch (...) {
      rollback(c);
      throw;
    }
  }

  std::vector<protocol::Record> read_page(Lease& c, const char* statement, std::initializer_list<const char*> params,
                                          int start) {
    Result res(run(c, statement, params));
    std::vector<protocol::Record> out;
    for (int i = 0; i < PQntuples(res.r); ++i) {
      out.push_back(proof_row(res.r, i));
      out.back().position = start + i;
    }
    return out;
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
    // Every statement is prepared and finds its rows through an index whatever its values, so planning
    // each execution anew would only cost time (the deep page's plan takes longer to make than to run).
    // A generic plan's cost grows with the table although its work does not: at a million records the
    // rank statement passed the server's JIT threshold and spent some 50 ms compiling itself at every
    // insert, for a statement that runs in under one.
    command("SET client_min_messages = warning; SET plan_cache_mode = force_generic_plan; SET jit = off;"
            " SET statement_timeout = " + std::to_string(answer_.count()),
            PGRES_COMMAND_OK);
    if (make_schema) {
      // The lock keeps two services starting together apart.
      command("SELECT pg_advisory_lock(7357001)", PGRES_TUPLES_OK);
      bool fill = false;
      {
        bool timed_out = false;
        PGresult* r = PQsendQuery(c, "SELECT to_regclass('score_buckets') IS NULL") ? await_result(c, deadline, timed_out)
                                                                                     : nullptr;
        fill = r && PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "t";
        PQclear(r);
      }
      command(SCHEMA, PGRES_COMMAND_OK);
      // A table from before the buckets were kept gets them once, however long its rows take to count;
      // the table lock keeps out inserts meanwhile.
      if (fill) {
        deadline = Clock::now() + std::chrono::minutes(30);
        command(std::string("BEGIN; SET LOCAL statement_timeout = 0; LOCK TABLE scores IN SHARE MODE; ") +
                    BUCKETS_SCHEMA + "; " + fill_buckets_sql() + "; COMMIT",
                PGRES_COMMAND_OK);
      }
      command("SELECT pg_advisory_unlock(7357001)", PGRES_TUPLES_OK);
    }
    static const std::string ranks = ranks_sql(), deep_page = deep_page_sql();
    const std::pair<const char*, const char*> statements[] = {
        {"insert_many", INSERT_MANY_SQL}, {"ranks", ranks.c_str()},       {"page", PAGE_SQL},
        {"deep_page", deep_page.c_str()}, {"count", COUNT_SQL},           {"maps", MAPS_SQL},
        {"limit", LIMIT_SQL},             {"limit_lock", LIMIT_LOCK_SQL}, {"lock_map", LOCK_MAP_SQL},
        {"add_buckets", ADD_BUCKETS_SQL}, {"proof_page", PROOF_PAGE_SQL}, {"proof_of", PROOF_OF_SQL},
        {"keyed", KEYED_SQL},             {"add_upload", ADD_UPLOAD_SQL}, {"set_proof", SET_PROOF_SQL},
        {"upload", UPLOAD_SQL},           {"unjudged", UNJUDGED_SQL}};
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
  // Inserts into one map that arrive together share a transaction: one lock and one sync for all.
  GroupCommit group_;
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
