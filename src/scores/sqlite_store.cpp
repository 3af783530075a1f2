// The SQLite store: one connection guarded by a mutex, so concurrent inserts are ranked one at a time.
#include <sqlite3.h>

#include <mutex>

#include "scores/log.h"
#include "scores/store.h"

namespace {

const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " map TEXT NOT NULL, nick TEXT NOT NULL, time INTEGER NOT NULL, score INTEGER NOT NULL,"
    " version TEXT NOT NULL, checksum INTEGER NOT NULL, date INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (map, time, id);";

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(false, std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  // Finalising returns the last step's error again, which was reported when it happened.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore : public ScoreStore {
 public:
  SqliteStore(const std::string& file, const StoreLimits& limits) : wait_(limits.wait) {
    // The connection is used under mutex_ only, so SQLite's own serialising would be a second lock.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      close();
      throw StoreError(true, "sqlite: cannot open " + file + ": " + why);
    }
    try {
      // Another process may hold the file for a moment; an accepted insert is on disk when answered.
      check(sqlite3_busy_timeout(db_, 5000), "busy timeout");
      exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
      exec(SCHEMA);
      insert_ = std::make_unique<Statement>(
          db_, "INSERT INTO scores (map, nick, time, score, version, checksum, date) VALUES (?,?,?,?,?,?,?)");
      rank_ = std::make_unique<Statement>(
          db_, "SELECT COUNT(*) FROM scores WHERE map = ? AND (time < ? OR (time = ? AND id <= ?))");
      page_ = std::make_unique<Statement>(
          db_,
          "SELECT map, nick, time, score, version, checksum, date FROM scores WHERE map = ?"
          " ORDER BY time, id LIMIT ? OFFSET ?");
      count_ = std::make_unique<Statement>(db_, "SELECT COUNT(*) FROM scores WHERE map = ?");
      maps_ = std::make_unique<Statement>(db_, "SELECT map, COUNT(*) FROM scores GROUP BY map ORDER BY map");
    } catch (const StoreError& e) {
      close();
      throw StoreError(true, std::string("sqlite: cannot open ") + file + ": " + e.what());
    }
  }
  ~SqliteStore() override { close(); }

  int insert(const protocol::Record& r) override {
    const auto lock = take_lock();
    exec("BEGIN IMMEDIATE");
    try {
      sqlite3_stmt* s = use(*insert_);
      bind(s, 1, r.map);
      bind(s, 2, r.nick);
      bind_int(s, 3, r.time);
      bind_int(s, 4, r.score);
      bind(s, 5, r.version);
      bind_int(s, 6, r.checksum);
      bind_int64(s, 7, r.date);
      step_done(s);
      const sqlite3_int64 id = sqlite3_last_insert_rowid(db_);
      s = use(*rank_);
      bind(s, 1, r.map);
      bind_int(s, 2, r.time);
      bind_int(s, 3, r.time);
      bind_int64(s, 4, id);
      const int rank = single_int(s);
      exec("COMMIT");
      return rank;
    } catch (...) {
      // A failed statement may have ended the transaction already; then there is nothing to undo.
      if (!sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
        scores_log::error(std::string("sqlite: rollback: ") + sqlite3_errmsg(db_));
      throw;
    }
  }

  std::vector<protocol::Record> page(const std::string& map, int start, int count) override {
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*page_);
    bind(s, 1, map);
    bind_int(s, 2, count);
    bind_int64(s, 3, static_cast<sqlite3_int64>(start) - 1);
    std::vector<protocol::Record> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      protocol::Record r;
      r.map = column_text(s, 0);
      r.nick = column_text(s, 1);
      r.time = sqlite3_column_int(s, 2);
      r.score = sqlite3_column_int(s, 3);
      r.version = column_text(s, 4);
      r.checksum = sqlite3_column_int(s, 5);
      r.date = sqlite3_column_int64(s, 6);
      r.position = start + static_cast<int>(out.size());
      out.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) fail(s);
    return out;
  }

  int count(const std::string& map) override {
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*count_);
    bind(s, 1, map);
    return single_int(s);
  }

  std::vector<MapCount> maps() override {
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*maps_);
    std::vector<MapCount> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back({column_text(s, 0), sqlite3_column_int(s, 1)});
    if (rc != SQLITE_DONE) fail(s);
    return out;
  }

 private:
  // The statements must be finalised before the connection closes.
  void close() {
    insert_.reset();
    rank_.reset();
    page_.reset();
    count_.reset();
    maps_.reset();
    if (const int rc = sqlite3_close(db_); rc != SQLITE_OK)
      scores_log::error(std::string("sqlite: close: ") + sqlite3_errstr(rc));
    db_ = nullptr;
  }

  // A request waits a bounded time for the connection another request holds (which may itself wait
  // for the file up to the busy timeout), then fails as a database that cannot be reached.
  std::unique_lock<std::timed_mutex> take_lock() {
    std::unique_lock<std::timed_mutex> lock(mutex_, wait_);
    if (!lock.owns_lock())
      throw StoreError(true, "sqlite: the database stayed busy with other requests for " +
                                 std::to_string(wait_.count()) + " ms");
    return lock;
  }

  // After a failed step the statement is reset at once (its code repeats the error being reported), so
  // that the next use of it starts clean.
  [[noreturn]] void fail(sqlite3_stmt* s = nullptr) {
    const std::string why = std::string("sqlite: ") + sqlite3_errmsg(db_);
    if (s) sqlite3_reset(s);
    throw StoreError(false, why);
  }

  void check(int rc, const char* what) {
    if (rc != SQLITE_OK) throw StoreError(false, std::string("sqlite: ") + what + ": " + sqlite3_errmsg(db_));
  }

  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  }

  // Every statement is stepped to its end, reset after its single row or reset by fail(), so this reset
  // has no earlier failure to repeat; the bindings are all replaced.
  sqlite3_stmt* use(Statement& st) {
    check(sqlite3_reset(st.get()), "reset");
    return st.get();
  }

  void bind(sqlite3_stmt* s, int i, const std::string& text) {
    check(sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT), "bind");
  }
  void bind_int(sqlite3_stmt* s, int i, int v) { check(sqlite3_bind_int(s, i, v), "bind"); }
  void bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) { check(sqlite3_bind_int64(s, i, v), "bind"); }

  static std::string column_text(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
  }

  void step_done(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) fail(s);
  }

  int single_int(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_ROW) fail(s);
    const int v = sqlite3_column_int(s, 0);
    check(sqlite3_reset(s), "reset");
    return v;
  }

  sqlite3* db_ = nullptr;
  std::chrono::milliseconds wait_;
  std::timed_mutex mutex_;
  std::unique_ptr<Statement> insert_, rank_, page_, count_, maps_;
};

}  // namespace

std::unique_ptr<ScoreStore> open_sqlite_store(const std::string& file, const StoreLimits& limits) {
  return std::make_unique<SqliteStore>(file, limits);
}
