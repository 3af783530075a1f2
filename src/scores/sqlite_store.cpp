// The SQLite store: one connection guarded by a mutex, so concurrent inserts are ranked one at a time.
#include <sqlite3.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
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

// Records proven by replay: each record's key and state, and the recordings uploaded for them. Added to a
// database made before them by the columns it lacks.
const char* const PROOF_COLUMNS[][2] = {{"upload_key", "TEXT NOT NULL DEFAULT ''"},
                                        {"proof", "TEXT NOT NULL DEFAULT 'unverified'"},
                                        {"proof_note", "TEXT NOT NULL DEFAULT ''"}};
const char* const PROOF_SCHEMA =
    "CREATE INDEX IF NOT EXISTS scores_by_key ON scores (map, upload_key);"
    "CREATE TABLE IF NOT EXISTS replays (score_id INTEGER PRIMARY KEY, recording BLOB NOT NULL,"
    " uploaded INTEGER NOT NULL);";
const char* const PROOF_FIELDS = "map, nick, time, score, version, checksum, date, id, upload_key, proof, proof_note";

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

// Whether the database file (or, for a new one, its folder) cannot be written: a read-only file, or
// one on a read-only mount (which even root cannot write).
bool read_only_place(const std::string& file) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  std::string place = exists ? file : std::filesystem::path(file).parent_path().string();
  if (place.empty()) place = ".";
  struct statvfs fs {};
  if (::statvfs(place.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return true;
  return exists && ::access(file.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

// The file's name as an SQLite URI path ("file:..."), with the characters a URI gives a meaning escaped.
std::string file_uri(const std::string& file) {
  std::string out = "file:";
  for (const char ch : file) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '%' || ch == '?' || ch == '#' || c < 33 || c > 126) {
      static const char* const hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

class SqliteStore : public ScoreStore {
 public:
  SqliteStore(const std::string& file, const StoreLimits& limits) : file_(file), wait_(limits.wait) {
    read_only_ = read_only_place(file);
    if (read_only_) {
      open_read_only();
    } else {
      // The connection is used under mutex_ only, so SQLite's own serialising would be a second lock.
      open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    }
    try {
      // Another process may hold the file for a moment; an accepted insert is on disk when answered.
      check(sqlite3_busy_timeout(db_, 5000), "busy timeout");
      // A damaged file answers some questions and not others, and ranks new records wrongly: it is
      // refused before anything is written to it.
      quick_check();
      if (!read_only_) {
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        exec(SCHEMA);
        add_proof_columns();
      }
      insert_ = std::make_unique<Statement>(
          db_,
          "INSERT INTO scores (map, nick, time, score, version, checksum, date, upload_key) VALUES (?,?,?,?,?,?,?,?)");
      rank_ = std::make_unique<Statement>(
          db_,
          "SELECT COUNT(*) FROM scores WHERE map = ? AND (time < ? OR (time = ? AND id <= ?)) AND proof <> 'rejected'");
      page_ = std::make_unique<Statement>(
          db_,
          "SELECT map, nick, time, score, version, checksum, date FROM scores WHERE map = ? AND proof <> 'rejected'"
          " ORDER BY time, id LIMIT ? OFFSET ?");
      count_ = std::make_unique<Statement>(db_, "SELECT COUNT(*) FROM scores WHERE map = ? AND proof <> 'rejected'");
      maps_ = std::make_unique<Statement>(
          db_, "SELECT map, COUNT(*) FROM scores WHERE proof <> 'rejected' GROUP BY map ORDER BY map");
      proof_page_ = std::make_unique<Statement>(
          db_, (std::string("SELECT ") + PROOF_FIELDS +
                " FROM scores WHERE map = ? AND (proof = ? OR (? = '' AND proof <> 'rejected'))"
                " ORDER BY time, id LIMIT ? OFFSET ?").c_str());
      keyed_ = std::make_unique<Statement>(
          db_, (std::string("SELECT ") + PROOF_FIELDS +
                ", EXISTS (SELECT 1 FROM replays WHERE score_id = scores.id) FROM scores"
                " WHERE map = ? AND upload_key = ? ORDER BY id DESC LIMIT 1").c_str());
      add_upload_ = std::make_unique<Statement>(
          db_, "INSERT OR IGNORE INTO replays (score_id, recording, uploaded) VALUES (?, ?, strftime('%s','now'))");
      set_proof_ = std::make_unique<Statement>(db_, "UPDATE scores SET proof = ?, proof_note = ? WHERE id = ?");
      upload_ = std::make_unique<Statement>(
          db_, "SELECT r.recording FROM replays r JOIN scores s ON s.id = r.score_id WHERE r.score_id = ? AND s.proof = ?");
      unjudged_ = std::make_unique<Statement>(
          db_, (std::string("SELECT ") + PROOF_FIELDS +
                " FROM scores JOIN replays ON replays.score_id = scores.id WHERE proof = 'unverified'"
                " ORDER BY replays.uploaded, id LIMIT ?").c_str());
    } catch (const StoreDamaged&) {
      close();
      throw;
    } catch (const StoreError& e) {
      close();
      throw StoreError(true, std::string("sqlite: cannot open ") + file + ": " + e.what());
    }
  }
  ~SqliteStore() override { close(); }

  int insert(const protocol::Record& r) override {
    if (read_only_)
      throw StoreError(true, "sqlite: " + file_ + " can only be read (" + read_only_how_ +
                                 "): records cannot be stored");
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
      bind(s, 8, r.key);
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

  std::vector<protocol::Record> proof_page(const std::string& map, int start, int count,
                                           std::string_view proof) override {
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*proof_page_);
    bind(s, 1, map);
    bind(s, 2, std::string(proof));
    bind(s, 3, std::string(proof));
    bind_int(s, 4, count);
    bind_int64(s, 5, static_cast<sqlite3_int64>(start) - 1);
    std::vector<protocol::Record> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      out.push_back(proof_row(s));
      out.back().position = start + static_cast<int>(out.size()) - 1;
    }
    if (rc != SQLITE_DONE) fail(s);
    return out;
  }

  std::optional<protocol::Record> keyed_record(const std::string& map, const std::string& key,
                                               bool& has_upload) override {
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*keyed_);
    bind(s, 1, map);
    bind(s, 2, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(s);
    protocol::Record r = proof_row(s);
    has_upload = sqlite3_column_int(s, 11) != 0;
    check(sqlite3_reset(s), "reset");
    return r;
  }

  bool add_upload(int64_t id, const std::string& recording) override {
    writable("recordings cannot be stored");
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*add_upload_);
    bind_int64(s, 1, id);
    check(sqlite3_bind_blob64(s, 2, recording.data(), recording.size(), SQLITE_TRANSIENT), "bind");
    step_done(s);
    return sqlite3_changes(db_) == 1;
  }

  void set_proof(int64_t id, std::string_view proof, const std::string& note) override {
    writable("a record's state cannot be stored");
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*set_proof_);
    bind(s, 1, std::string(proof));
    bind(s, 2, note);
    bind_int64(s, 3, id);
    step_done(s);
  }

  std::optional<std::string> upload(int64_t id, std::string_view proof) override {
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*upload_);
    bind_int64(s, 1, id);
    bind(s, 2, std::string(proof));
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(s);
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
    std::string bytes = p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, 0))) : std::string();
    check(sqlite3_reset(s), "reset");
    return bytes;
  }

  std::vector<protocol::Record> unjudged_uploads(int limit) override {
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*unjudged_);
    bind_int(s, 1, limit);
    std::vector<protocol::Record> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(proof_row(s));
    if (rc != SQLITE_DONE) fail(s);
    return out;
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
  void open(const std::string& name, int flags) {
    if (const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      close();
      throw StoreError(true, "sqlite: cannot open " + file_ + ": " + why);
    }
  }

  // Read-only, the file is read with its write-ahead log when the log's index (-shm) is there to read;
  // a file closed cleanly has neither, and SQLite cannot make the index on a read-only mount, so then
  // the file is opened as immutable, which needs no index (nobody can change a read-only file).
  void open_read_only() {
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    open(file_uri(file_) + "?mode=ro", flags);
    read_only_how_ = "opened read-only";
    if (sqlite3_exec(db_, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) return;
    close();
    open(file_uri(file_) + "?immutable=1", flags);
    read_only_how_ = "opened immutable";
  }

  // A database made before records were proven by replay gets their columns; a new one gets them here too.
  void add_proof_columns() {
    std::vector<std::string> have;
    {
      Statement info(db_, "PRAGMA table_info(scores)");
      int rc;
      while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) have.push_back(column_text(info.get(), 1));
      if (rc != SQLITE_DONE) fail();
    }
    for (const auto& [name, type] : PROOF_COLUMNS)
      if (std::find(have.begin(), have.end(), name) == have.end())
        exec((std::string("ALTER TABLE scores ADD COLUMN ") + name + " " + type).c_str());
    exec(PROOF_SCHEMA);
  }

  void writable(const char* what) {
    if (read_only_) throw StoreError(true, "sqlite: " + file_ + " can only be read (" + read_only_how_ + "): " + what);
  }

  // A row of PROOF_FIELDS.
  static protocol::Record proof_row(sqlite3_stmt* s) {
    protocol::Record r;
    r.map = column_text(s, 0);
    r.nick = column_text(s, 1);
    r.time = sqlite3_column_int(s, 2);
    r.score = sqlite3_column_int(s, 3);
    r.version = column_text(s, 4);
    r.checksum = sqlite3_column_int(s, 5);
    r.date = sqlite3_column_int64(s, 6);
    r.id = sqlite3_column_int64(s, 7);
    r.key = column_text(s, 8);
    r.proof = column_text(s, 9);
    r.proof_note = column_text(s, 10);
    return r;
  }

  void quick_check() {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &s, nullptr);
    std::string first;
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        if (first.empty()) first = column_text(s, 0);
    }
    const std::string why = sqlite3_errmsg(db_);
    sqlite3_finalize(s);
    if (rc == SQLITE_DONE && first == "ok") return;
    if (rc == SQLITE_DONE || rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB)
      throw StoreDamaged("sqlite: " + file_ + " is damaged (" + (first.empty() ? why : first) +
                         "); it is not served: restore it from a backup, or save what is readable with "
                         "sqlite3's .recover into a new file");
    throw StoreError(true, "sqlite: cannot check " + file_ + ": " + why);
  }

  // The statements must be finalised before the connection closes.
  void close() {
    insert_.reset();
    rank_.reset();
    page_.reset();
    count_.reset();
    maps_.reset();
    proof_page_.reset();
    keyed_.reset();
    add_upload_.reset();
    set_proof_.reset();
    upload_.reset();
    unjudged_.reset();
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
  const std::string file_;
  bool read_only_ = false;
  std::string read_only_how_;
  std::chrono::milliseconds wait_;
  std::timed_mutex mutex_;
  std::unique_ptr<Statement> insert_, rank_, page_, count_, maps_;
  std::unique_ptr<Statement> proof_page_, keyed_, add_upload_, set_proof_, upload_, unjudged_;
};

}  // namespace

std::unique_ptr<ScoreStore> open_sqlite_store(const std::string& file, const StoreLimits& limits) {
  return std::make_unique<SqliteStore>(file, limits);
}
