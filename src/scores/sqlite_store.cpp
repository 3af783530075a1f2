// The SQLite store: one writer that commits the inserts waiting together, read connections beside it, and
// each map's order kept in memory beside the file, so ranks and deep pages are found without counting rows.
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include "scores/group_commit.h"
#include "scores/log.h"
#include "scores/store.h"

namespace {

const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " map TEXT NOT NULL, nick TEXT NOT NULL, time INTEGER NOT NULL, score INTEGER NOT NULL,"
    " version TEXT NOT NULL, checksum INTEGER NOT NULL, date INTEGER NOT NULL);"
    // Each map's number of records, kept in the insert's transaction, for whoever reads the file.
    "CREATE TABLE IF NOT EXISTS map_counts (map TEXT PRIMARY KEY, records INTEGER NOT NULL) WITHOUT ROWID;";

// A record's place in its map's table: time, then order of arrival (the row id grows with every insert).
using RankKey = std::pair<int, sqlite3_int64>;
// A balanced tree that also knows each subtree's size, so the rank of a key and the key at a rank are
// found in O(log n): a million records cost about 64 MB and a second to read at start-up.
using RankTree = __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, std::less<RankKey>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

// Records proven by replay: each record's key and state, and the recordings uploaded for them. Added to a
// database made before them by the columns it lacks. A rejected record is in no count and on no public
// page: it leaves the in-memory order and map_counts in the transaction that rejects it.
const char* const PROOF_COLUMNS[][2] = {{"upload_key", "TEXT NOT NULL DEFAULT ''"},
                                        {"proof", "TEXT NOT NULL DEFAULT 'unverified'"},
                                        {"proof_note", "TEXT NOT NULL DEFAULT ''"}};
// The table in order, every field of a row beside its key: a page is one run of neighbouring index
// entries. Rows are stored in order of arrival, so the ten rows of a page in a large table lie on ten
// different pages of the table, each read from the disk cache; here they share one or two. It replaces
// an index of the key alone (scores_by_rank), dropped from a file made before it when it is opened.
const char* const PROOF_SCHEMA =
    "CREATE INDEX IF NOT EXISTS scores_in_order ON scores (map, time, id, nick, score, version, checksum, date,"
    " upload_key, proof, proof_note);"
    "DROP INDEX IF EXISTS scores_by_rank;"
    "CREATE INDEX IF NOT EXISTS scores_by_key ON scores (map, upload_key);"
    "CREATE TABLE IF NOT EXISTS replays (score_id INTEGER PRIMARY KEY, recording BLOB NOT NULL,"
    " uploaded INTEGER NOT NULL);";
// Room for the upper levels of a million records' indexes (some 4 MB) and more: below them each page
// costs a read from the disk cache. Five connections use at most 80 MB.
const char* const CACHE_SIZE = "PRAGMA cache_size = -16384";

#define PROOF_FIELDS "map, nick, time, score, version, checksum, date, id, upload_key, proof, proof_note"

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

// One connection with its statements, used by one thread at a time.
class Connection {
 public:
  // `name` is the file or its URI. Another process may hold the file for a moment, so statements wait
  // for it a while.
  Connection(const std::string& file, const std::string& name, int flags) {
    if (const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw StoreError(true, "sqlite: cannot open " + file + ": " + why);
    }
    check(sqlite3_busy_timeout(db_, 5000), "busy timeout");
  }
  // The statements must be finalised before the connection closes.
  ~Connection() {
    insert.reset();
    add_count.reset();
    set_proof.reset();
    page.reset();
    proof_page.reset();
    health.reset();
    keyed.reset();
    upload.reset();
    unjudged.reset();
    if (const int rc = sqlite3_close(db_); rc != SQLITE_OK)
      scores_log::error(std::string("sqlite: close: ") + sqlite3_errstr(rc));
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() { return db_; }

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
  // A failed statement may have ended the transaction already; then there is nothing to undo.
  void rollback() {
    if (!sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
      scores_log::error(std::string("sqlite: rollback: ") + sqlite3_errmsg(db_));
  }
  // Every statement is stepped to its end or reset by fail(), so this reset has no earlier failure to
  // repeat; the bindings are all replaced.
  sqlite3_stmt* use(Statement& st) {
    check(sqlite3_reset(st.get()), "reset");
    return st.get();
  }
  void bind(sqlite3_stmt* s, int i, const std::string& text) {
    check(sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT), "bind");
  }
  void bind_int(sqlite3_stmt* s, int i, int v) { check(sqlite3_bind_int(s, i, v), "bind"); }
  void bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) { check(sqlite3_bind_int64(s, i, v), "bind"); }
  void step_done(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) fail(s);
  }

  // The writer's statements, then each reader's.
  std::unique_ptr<Statement> insert, add_count, set_proof;
  std::unique_ptr<Statement> page, proof_page, keyed, upload, unjudged, health;

 private:
  sqlite3* db_ = nullptr;
};

std::string column_text(sqlite3_stmt* s, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

class SqliteStore : public ScoreStore {
 public:
  SqliteStore(const std::string& file, const StoreLimits& limits)
      : file_(file),
        wait_(limits.wait),
        group_("sqlite", [this](const auto& batch) { return commit(batch); }, false, limits.wait) {
    read_only_ = read_only_place(file);
    try {
      // Connections are each used by one thread at a time, so SQLite's own serialising would be a
      // second lock.
      if (read_only_) {
        open_read_only();
      } else {
        writer_ = std::make_unique<Connection>(file_, file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                                  SQLITE_OPEN_NOMUTEX);
      }
      Connection& first = read_only_ ? *readers_.front() : *writer_;
      if (::stat(file_.c_str(), &opened_) != 0)
        throw StoreError(true, "sqlite: " + file_ + ": " + std::strerror(errno));
      // A damaged file answers some questions and not others, and ranks new records wrongly: it is
      // refused before anything is written to it.
      quick_check(first);
      if (!read_only_) {
        // An accepted insert is on disk when answered: FULL syncs the log at every commit.
        writer_->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        writer_->exec(CACHE_SIZE);
        writer_->exec(SCHEMA);
        add_proof_columns(*writer_);
        writer_->insert = std::make_unique<Statement>(
            writer_->get(), "INSERT INTO scores (map, nick, time, score, version, checksum, date, upload_key)"
                            " VALUES (?,?,?,?,?,?,?,?)");
        writer_->set_proof = std::make_unique<Statement>(
            writer_->get(), "UPDATE scores SET proof = ?, proof_note = ? WHERE id = ?");
        writer_->add_count = std::make_unique<Statement>(
            writer_->get(), "INSERT INTO map_counts (map, records) VALUES (?, ?)"
                            " ON CONFLICT (map) DO UPDATE SET records = records + excluded.records");
      }
      load_ranks(first);
      // In WAL mode readers see the last commit and never wait for the writer, nor it for them.
      const std::size_t readers = static_cast<std::size_t>(std::clamp(limits.connections / 2, 1, 4));
      while (readers_.size() < readers)
        readers_.push_back(std::make_unique<Connection>(file_, reader_name_, reader_flags_));
      for (auto& r : readers_) {
        r->exec(CACHE_SIZE);
        // From a key a tree found, so a deep page reads its rows and no others: the public table's
        // (?5 empty: every record but the rejected ones) or the records in state ?5.
        r->page = std::make_unique<Statement>(
            r->get(), "SELECT " PROOF_FIELDS " FROM scores WHERE map = ?1 AND (time, id) >= (?2, ?3)"
                      " AND (proof = ?5 OR (?5 = '' AND proof <> 'rejected')) ORDER BY time, id LIMIT ?4");
        r->proof_page = std::make_unique<Statement>(
            r->get(), "SELECT " PROOF_FIELDS " FROM scores WHERE map = ? AND proof = ?"
                      " ORDER BY time, id LIMIT ? OFFSET ?");
        r->keyed = std::make_unique<Statement>(
            r->get(), "SELECT " PROOF_FIELDS ", EXISTS (SELECT 1 FROM replays WHERE score_id = scores.id)"
                      " FROM scores WHERE map = ? AND upload_key = ? AND upload_key <> '' ORDER BY id DESC LIMIT 1");
        r->upload = std::make_unique<Statement>(
            r->get(), "SELECT r.recording FROM replays r JOIN scores s ON s.id = r.score_id"
                      " WHERE r.score_id = ? AND s.proof = ?");
        r->unjudged = std::make_unique<Statement>(
            r->get(), "SELECT " PROOF_FIELDS " FROM scores JOIN replays ON replays.score_id = scores.id"
                      " WHERE proof = 'unverified' ORDER BY replays.uploaded, id LIMIT ?");
        r->health = std::make_unique<Statement>(r->get(), "SELECT COUNT(*) FROM map_counts");
        free_readers_.push_back(r.get());
      }
    } catch (const StoreDamaged&) {
      throw;
    } catch (const StoreError& e) {
      throw StoreError(true, std::string("sqlite: cannot open ") + file + ": " + e.what());
    }
  }

  int insert(const protocol::Record& r) override {
    if (read_only_)
      throw StoreError(true, "sqlite: " + file_ + " can only be read (" + read_only_how_ +
                                 "): records cannot be stored");
    return group_.insert(r);
  }

  void load(const std::vector<protocol::Record>& records) override {
    if (records.empty()) return;
    if (read_only_) throw StoreError(true, "sqlite: " + file_ + " can only be read: records cannot be stored");
    std::vector<const protocol::Record*> batch;
    for (const auto& r : records) batch.push_back(&r);
    commit(batch);
  }

  std::vector<protocol::Record> page(const std::string& map, int start, int count) override {
    return ordered_page(ranks_, map, start, count, "");
  }

  std::vector<protocol::Record> proof_page(const std::string& map, int start, int count,
                                           std::string_view proof) override {
    // The public table is the in-memory order's, which holds every record but the rejected ones.
    if (proof.empty()) return page(map, start, count);
    if (proof == protocol::PROOF_VERIFIED) return ordered_page(verified_, map, start, count, proof);
    ReaderLease lease(*this);
    Connection& c = *lease.reader;
    sqlite3_stmt* s = c.use(*c.proof_page);
    c.bind(s, 1, map);
    c.bind(s, 2, std::string(proof));
    c.bind_int(s, 3, count);
    c.bind_int64(s, 4, static_cast<sqlite3_int64>(start) - 1);
    return rows(c, s, start);
  }

  std::optional<protocol::Record> keyed_record(const std::string& map, const std::string& key,
                                               bool& has_upload) override {
    ReaderLease lease(*this);
    Connection& c = *lease.reader;
    sqlite3_stmt* s = c.use(*c.keyed);
    c.bind(s, 1, map);
    c.bind(s, 2, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) c.fail(s);
    protocol::Record r = proof_row(s);
    has_upload = sqlite3_column_int(s, 11) != 0;
    c.check(sqlite3_reset(s), "reset");
    return r;
  }

  bool add_upload(int64_t id, const std::string& recording) override {
    writable("recordings cannot be stored");
    std::lock_guard<std::mutex> lock(writer_mutex_);
    Connection& w = *writer_;
    Statement add(w.get(),
                  "INSERT OR IGNORE INTO replays (score_id, recording, uploaded) VALUES (?, ?, strftime('%s','now'))");
    w.bind_int64(add.get(), 1, id);
    w.check(sqlite3_bind_blob64(add.get(), 2, recording.data(), recording.size(), SQLITE_TRANSIENT), "bind");
    w.step_done(add.get());
    return sqlite3_changes(w.get()) == 1;
  }

  void set_proof(int64_t id, std::string_view proof, const std::string& note) override {
    writable("a record's state cannot be stored");
    std::lock_guard<std::mutex> lock(writer_mutex_);
    Connection& w = *writer_;
    w.exec("BEGIN IMMEDIATE");
    std::optional<std::pair<std::string, RankKey>> counted;  // the record, when it has one
    int delta = 0;
    bool was_verified = false;
    try {
      Statement was(w.get(), "SELECT map, time, proof FROM scores WHERE id = ?");
      w.bind_int64(was.get(), 1, id);
      const int rc = sqlite3_step(was.get());
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) w.fail(was.get());
      if (rc == SQLITE_ROW) {
        const std::string was_proof = column_text(was.get(), 2);
        const bool was_rejected = was_proof == protocol::PROOF_REJECTED;
        was_verified = was_proof == protocol::PROOF_VERIFIED;
        const bool rejected = proof == protocol::PROOF_REJECTED;
        delta = was_rejected == rejected ? 0 : rejected ? -1 : 1;
        counted.emplace(column_text(was.get(), 0), RankKey{sqlite3_column_int(was.get(), 1), id});
      }
      sqlite3_stmt* s = w.use(*w.set_proof);
      w.bind(s, 1, std::string(proof));
      w.bind(s, 2, note);
      w.bind_int64(s, 3, id);
      w.step_done(s);
      if (delta != 0) add_count(w, counted->first, delta);
      w.exec("COMMIT");
    } catch (...) {
      w.rollback();
      throw;
    }
    if (!counted) return;
    const bool verified = proof == protocol::PROOF_VERIFIED;
    std::unique_lock<std::shared_mutex> ranks(ranks_mutex_);
    if (delta < 0) ranks_[counted->first].erase(counted->second);
    if (delta > 0) ranks_[counted->first].insert(counted->second);
    if (was_verified && !verified) verified_[counted->first].erase(counted->second);
    if (verified && !was_verified) verified_[counted->first].insert(counted->second);
  }

  std::optional<std::string> upload(int64_t id, std::string_view proof) override {
    ReaderLease lease(*this);
    Connection& c = *lease.reader;
    sqlite3_stmt* s = c.use(*c.upload);
    c.bind_int64(s, 1, id);
    c.bind(s, 2, std::string(proof));
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) c.fail(s);
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
    std::string bytes = p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, 0))) : std::string();
    c.check(sqlite3_reset(s), "reset");
    return bytes;
  }

  std::vector<protocol::Record> unjudged_uploads(int limit) override {
    ReaderLease lease(*this);
    Connection& c = *lease.reader;
    sqlite3_stmt* s = c.use(*c.unjudged);
    c.bind_int(s, 1, limit);
    return rows(c, s, 0);
  }

  // The file's counts, read from the file itself (a read connection's cache is let go first), and the
  // file still the one opened: pages are served from memory, and a file deleted, replaced or on a disk
  // that failed would otherwise go unnoticed until the records written to it are missed.
  void check_reachable() override {
    struct stat now {};
    if (::stat(file_.c_str(), &now) != 0)
      throw StoreError(true, "sqlite: " + file_ + " cannot be found: " + std::strerror(errno));
    if (now.st_dev != opened_.st_dev || now.st_ino != opened_.st_ino)
      throw StoreError(true, "sqlite: " + file_ + " is no longer the file the service opened (replaced or moved)");
    ReaderLease lease(*this);
    Connection& c = *lease.reader;
    sqlite3_db_release_memory(c.get());
    sqlite3_stmt* s = c.use(*c.health);
    if (sqlite3_step(s) != SQLITE_ROW) c.fail(s);
    c.check(sqlite3_reset(s), "reset");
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
  // A read connection borrowed for one page.
  struct ReaderLease {
    SqliteStore& store;
    Connection* reader;
    explicit ReaderLease(SqliteStore& s) : store(s), reader(s.acquire_reader()) {}
    ~ReaderLease() { store.give_back(reader); }
  };

  // A page waits a bounded time for a read connection, then fails as a database that cannot be reached.
  Connection* acquire_reader() {
    std::unique_lock<std::mutex> lock(readers_mutex_);
    if (!reader_free_.wait_for(lock, wait_, [&] { return !free_readers_.empty(); }))
      throw StoreError(true, "sqlite: all " + std::to_string(readers_.size()) + " read connections stayed busy for " +
                                 std::to_string(wait_.count()) + " ms");
    Connection* c = free_readers_.back();
    free_readers_.pop_back();
    return c;
  }
  void give_back(Connection* c) {
    {
      std::lock_guard<std::mutex> lock(readers_mutex_);
      free_readers_.push_back(c);
    }
    reader_free_.notify_one();
  }

  // Records at ranks start .. start + count - 1 of a map's order in `trees` (the public table's, or the
  // verified records' when `proof` names that state), read from the key found at `start`.
  std::vector<protocol::Record> ordered_page(const std::map<std::string, RankTree, std::less<>>& trees,
                                             const std::string& map, int start, int count, std::string_view proof) {
    RankKey from;
    {
      std::shared_lock<std::shared_mutex> ranks(ranks_mutex_);
      const auto tree = trees.find(map);
      if (start < 1 || tree == trees.end() || static_cast<std::size_t>(start) > tree->second.size()) return {};
      from = *tree->second.find_by_order(static_cast<std::size_t>(start) - 1);
    }
    ReaderLease lease(*this);
    Connection& c = *lease.reader;
    sqlite3_stmt* s = c.use(*c.page);
    c.bind(s, 1, map);
    c.bind_int(s, 2, from.first);
    c.bind_int64(s, 3, from.second);
    c.bind_int(s, 4, count);
    c.bind(s, 5, std::string(proof));
    return rows(c, s, start);
  }

  // Every row the statement gives, positions counted from `first` (none when 0).
  static std::vector<protocol::Record> rows(Connection& c, sqlite3_stmt* s, int first) {
    std::vector<protocol::Record> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      out.push_back(proof_row(s));
      if (first > 0) out.back().position = first + static_cast<int>(out.size()) - 1;
    }
    if (rc != SQLITE_DONE) c.fail(s);
    return out;
  }

  // Adds `n` (fewer when negative) to the map's count, within the writer's transaction.
  static void add_count(Connection& w, const std::string& map, int n) {
    sqlite3_stmt* s = w.use(*w.add_count);
    w.bind(s, 1, map);
    w.bind_int(s, 2, n);
    w.step_done(s);
  }

  // Stores the records in one transaction, one sync for all, and answers their ranks in order.
  std::vector<int> commit(const std::vector<const protocol::Record*>& batch) {
    std::lock_guard<std::mutex> lock(writer_mutex_);
    Connection& w = *writer_;
    std::vector<RankKey> keys;
    w.exec("BEGIN IMMEDIATE");
    try {
      std::map<std::string_view, int> added;
      for (const protocol::Record* r : batch) {
        sqlite3_stmt* s = w.use(*w.insert);
        w.bind(s, 1, r->map);
        w.bind(s, 2, r->nick);
        w.bind_int(s, 3, r->time);
        w.bind_int(s, 4, r->score);
        w.bind(s, 5, r->version);
        w.bind_int(s, 6, r->checksum);
        w.bind_int64(s, 7, r->date);
        w.bind(s, 8, r->key);
        w.step_done(s);
        keys.emplace_back(r->time, sqlite3_last_insert_rowid(w.get()));
        ++added[r->map];
      }
      for (const auto& [map, n] : added) add_count(w, std::string(map), n);
      w.exec("COMMIT");
    } catch (...) {
      w.rollback();
      throw;
    }
    // The tree learns of a record once it is committed, so every key in it names a row a reader sees.
    std::unique_lock<std::shared_mutex> ranks(ranks_mutex_);
    std::vector<int> out;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      RankTree& tree = ranks_[batch[i]->map];
      tree.insert(keys[i]);
      out.push_back(static_cast<int>(tree.order_of_key(keys[i])) + 1);
    }
    return out;
  }

  // Read-only, the file is read with its write-ahead log when the log's index (-shm) is there to read;
  // a file closed cleanly has neither, and SQLite cannot make the index on a read-only mount, so then
  // the file is opened as immutable, which needs no index (nobody can change a read-only file).
  void open_read_only() {
    reader_flags_ = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    reader_name_ = file_uri(file_) + "?mode=ro";
    read_only_how_ = "opened read-only";
    readers_.push_back(std::make_unique<Connection>(file_, reader_name_, reader_flags_));
    if (sqlite3_exec(readers_.back()->get(), "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
        SQLITE_OK)
      return;
    readers_.clear();
    reader_name_ = file_uri(file_) + "?immutable=1";
    read_only_how_ = "opened immutable";
    readers_.push_back(std::make_unique<Connection>(file_, reader_name_, reader_flags_));
  }

  // A database made before records were proven by replay gets their columns; a new one gets them here too.
  void add_proof_columns(Connection& c) {
    std::vector<std::string> have;
    {
      Statement info(c.get(), "PRAGMA table_info(scores)");
      int rc;
      while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) have.push_back(column_text(info.get(), 1));
      if (rc != SQLITE_DONE) c.fail();
    }
    for (const auto& [name, type] : PROOF_COLUMNS)
      if (std::find(have.begin(), have.end(), name) == have.end())
        c.exec((std::string("ALTER TABLE scores ADD COLUMN ") + name + " " + type).c_str());
    c.exec(PROOF_SCHEMA);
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

  void quick_check(Connection& c) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c.get(), "PRAGMA quick_check", -1, &s, nullptr);
    std::string first;
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        if (first.empty()) first = column_text(s, 0);
    }
    const std::string why = sqlite3_errmsg(c.get());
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
  void load_ranks(Connection& c) {
    if (!read_only_) c.exec("BEGIN IMMEDIATE");
    try {
      Statement all(c.get(), "SELECT map, time, id, proof = 'verified' FROM scores WHERE proof <> 'rejected'"
                             " ORDER BY map, time, id");
      RankTree* tree = nullptr;
      RankTree* verified = nullptr;
      std::string map;
      int rc;
      while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
        if (!tree || map != column_text(all.get(), 0)) {
          map = column_text(all.get(), 0);
          tree = &ranks_[map];
          verified = &verified_[map];
        }
        const RankKey key{sqlite3_column_int(all.get(), 1), sqlite3_column_int64(all.get(), 2)};
        tree->insert(key);
        if (sqlite3_column_int(all.get(), 3)) verified->insert(key);
      }
      if (rc != SQLITE_DONE) c.fail();
      if (read_only_) return;
      std::map<std::string, sqlite3_int64, std::less<>> kept;
      Statement counts(c.get(), "SELECT map, records FROM map_counts");
      while ((rc = sqlite3_step(counts.get())) == SQLITE_ROW)
        kept[column_text(counts.get(), 0)] = sqlite3_column_int64(counts.get(), 1);
      if (rc != SQLITE_DONE) c.fail();
      bool agree = true;
      for (const auto& [name, records] : ranks_)
        agree = agree && kept[name] == static_cast<sqlite3_int64>(records.size());
      for (const auto& [name, records] : kept) agree = agree && (records == 0 || ranks_.count(name));
      if (!agree)
        c.exec("DELETE FROM map_counts;"
               " INSERT INTO map_counts (map, records) SELECT map, COUNT(*) FROM scores WHERE proof <> 'rejected'"
               " GROUP BY map;");
      c.exec("COMMIT");
    } catch (...) {
      c.rollback();
      throw;
    }
  }

  const std::string file_;
  struct stat opened_ {};  // the file as opened, to tell it from one put in its place
  bool read_only_ = false;
  std::string read_only_how_;
  const std::chrono::milliseconds wait_;
  std::unique_ptr<Connection> writer_;  // none for a file that can only be read
  std::mutex writer_mutex_;
  std::string reader_name_ = file_;
  int reader_flags_ = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  std::vector<std::unique_ptr<Connection>> readers_;
  std::vector<Connection*> free_readers_;
  std::mutex readers_mutex_;
  std::condition_variable reader_free_;
  // Every map's records in table order, as committed, and its verified ones; guarded by ranks_mutex_.
  std::map<std::string, RankTree, std::less<>> ranks_, verified_;
  std::shared_mutex ranks_mutex_;
  GroupCommit group_;
};

}  // namespace

#undef PROOF_FIELDS

std::unique_ptr<ScoreStore> open_sqlite_store(const std::string& file, const StoreLimits& limits) {
  return std::make_unique<SqliteStore>(file, limits);
}
