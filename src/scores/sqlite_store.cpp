// The SQLite store: one connection guarded by a mutex; each map's order is kept in memory beside the file,
// so ranks and deep pages are found without counting rows.
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <sqlite3.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "scores/log.h"
#include "scores/store.h"

namespace {

const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " map TEXT NOT NULL, nick TEXT NOT NULL, time INTEGER NOT NULL, score INTEGER NOT NULL,"
    " version TEXT NOT NULL, checksum INTEGER NOT NULL, date INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (map, time, id);"
    // Each map's number of records, kept in the insert's transaction, for whoever reads the file.
    "CREATE TABLE IF NOT EXISTS map_counts (map TEXT PRIMARY KEY, records INTEGER NOT NULL) WITHOUT ROWID;";

// A record's place in its map's table: time, then order of arrival (the row id grows with every insert).
using RankKey = std::pair<int, sqlite3_int64>;
// A balanced tree that also knows each subtree's size, so the rank of a key and the key at a rank are
// found in O(log n): a million records cost about 64 MB and a second to read at start-up.
using RankTree = __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, std::less<RankKey>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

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
      }
      insert_ = std::make_unique<Statement>(
          db_, "INSERT INTO scores (map, nick, time, score, version, checksum, date) VALUES (?,?,?,?,?,?,?)");
      // From a key the tree found, so a deep page reads its rows and no others.
      page_ = std::make_unique<Statement>(
          db_,
          "SELECT map, nick, time, score, version, checksum, date FROM scores WHERE map = ?1"
          " AND (time, id) >= (?2, ?3) ORDER BY time, id LIMIT ?4");
      if (!read_only_)
        add_count_ = std::make_unique<Statement>(
            db_, "INSERT INTO map_counts (map, records) VALUES (?, ?)"
                 " ON CONFLICT (map) DO UPDATE SET records = records + excluded.records");
      load_ranks();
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
    sqlite3_int64 id = 0;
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
      id = sqlite3_last_insert_rowid(db_);
      s = use(*add_count_);
      bind(s, 1, r.map);
      bind_int(s, 2, 1);
      step_done(s);
      exec("COMMIT");
    } catch (...) {
      rollback();
      throw;
    }
    // The tree learns of a record once it is committed, so every key in it names a row a reader sees.
    std::unique_lock<std::shared_mutex> ranks(ranks_mutex_);
    RankTree& tree = ranks_[r.map];
    const RankKey key{r.time, id};
    tree.insert(key);
    return static_cast<int>(tree.order_of_key(key)) + 1;
  }

  std::vector<protocol::Record> page(const std::string& map, int start, int count) override {
    RankKey from;
    {
      std::shared_lock<std::shared_mutex> ranks(ranks_mutex_);
      const auto tree = ranks_.find(map);
      if (start < 1 || tree == ranks_.end() || static_cast<std::size_t>(start) > tree->second.size()) return {};
      from = *tree->second.find_by_order(static_cast<std::size_t>(start) - 1);
    }
    const auto lock = take_lock();
    sqlite3_stmt* s = use(*page_);
    bind(s, 1, map);
    bind_int(s, 2, from.first);
    bind_int64(s, 3, from.second);
    bind_int(s, 4, count);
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
    std::shared_lock<std::shared_mutex> ranks(ranks_mutex_);
    const auto tree = ranks_.find(map);
    return tree == ranks_.end() ? 0 : static_cast<int>(tree->second.size());
  }

  std::vector<MapCount> maps() override {
    std::shared_lock<std::shared_mutex> ranks(ranks_mutex_);
    std::vector<MapCount> out;
    for (const auto& [map, tree] : ranks_)
      if (!tree.empty()) out.push_back({map, static_cast<int>(tree.size())});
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

  // Reads every map's order from the file, and makes the file's counts agree with it: a file from before
  // the counts were kept, or one another program added rows to, has them written once here.
  void load_ranks() {
    if (!read_only_) exec("BEGIN IMMEDIATE");
    try {
      Statement all(db_, "SELECT map, time, id FROM scores ORDER BY map, time, id");
      RankTree* tree = nullptr;
      std::string map;
      int rc;
      while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
        if (!tree || map != column_text(all.get(), 0)) {
          map = column_text(all.get(), 0);
          tree = &ranks_[map];
        }
        tree->insert({sqlite3_column_int(all.get(), 1), sqlite3_column_int64(all.get(), 2)});
      }
      if (rc != SQLITE_DONE) fail();
      if (read_only_) return;
      std::map<std::string, sqlite3_int64, std::less<>> kept;
      Statement counts(db_, "SELECT map, records FROM map_counts");
      while ((rc = sqlite3_step(counts.get())) == SQLITE_ROW)
        kept[column_text(counts.get(), 0)] = sqlite3_column_int64(counts.get(), 1);
      if (rc != SQLITE_DONE) fail();
      bool agree = true;
      for (const auto& [name, records] : ranks_) agree = agree && kept[name] == static_cast<sqlite3_int64>(records.size());
      for (const auto& [name, records] : kept) agree = agree && (records == 0 || ranks_.count(name));
      if (!agree)
        exec("DELETE FROM map_counts;"
             " INSERT INTO map_counts (map, records) SELECT map, COUNT(*) FROM scores GROUP BY map;");
      exec("COMMIT");
    } catch (...) {
      rollback();
      throw;
    }
  }

  // A failed statement may have ended the transaction already; then there is nothing to undo.
  void rollback() {
    if (!sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
      scores_log::error(std::string("sqlite: rollback: ") + sqlite3_errmsg(db_));
  }

  // The statements must be finalised before the connection closes.
  void close() {
    insert_.reset();
    page_.reset();
    add_count_.reset();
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
  std::unique_ptr<Statement> insert_, page_, add_count_;
  // Every map's records in table order, as committed; guarded by ranks_mutex_.
  std::map<std::string, RankTree, std::less<>> ranks_;
  std::shared_mutex ranks_mutex_;
};

}  // namespace

std::unique_ptr<ScoreStore> open_sqlite_store(const std::string& file, const StoreLimits& limits) {
  return std::make_unique<SqliteStore>(file, limits);
}
