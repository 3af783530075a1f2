// Where pellaron-scores keeps its tables: one SQLite file or a PostgreSQL database, behind one interface.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/protocol.h"
#include "scores/insert_limit.h"

// A failed database operation. `connect` tells a database that cannot be reached from a statement that
// failed, because the game is told the two apart.
class StoreError : public std::runtime_error {
 public:
  StoreError(bool connect, const std::string& what) : std::runtime_error(what), connect_(connect) {}
  bool connect() const { return connect_; }

 private:
  bool connect_;
};

// A database whose file is damaged: serving it would rank new records wrongly, so it is not served at all.
class StoreDamaged : public StoreError {
 public:
  explicit StoreDamaged(const std::string& what) : StoreError(true, what) {}
};

struct MapCount {
  std::string map;
  int records = 0;
};

// Every map's table is kept in order of time, fastest first; equal times in order of arrival.
// Implementations are safe to call from many threads at once. Text is stored as given (UTF-8).
class ScoreStore {
 public:
  virtual ~ScoreStore() = default;
  // Stores the record (time, score, map, nick, version, checksum, date) and returns its 1-based rank;
  // answered once the record is durable.
  virtual int insert(const protocol::Record& r) = 0;
  // Stores many records at once without telling their ranks: for growing a table to measure it.
  virtual void load(const std::vector<protocol::Record>& records) {
    for (const auto& r : records) insert(r);
  }
  // Records at ranks start .. start + count - 1 (fewer at the end), with their positions set.
  virtual std::vector<protocol::Record> page(const std::string& map, int start, int count) = 0;
  virtual int count(const std::string& map) = 0;
  // Every map that has records, by name.
  virtual std::vector<MapCount> maps() = 0;
  // Throws the StoreError of a database that cannot be used: for a health check, so it asks the
  // database itself, cheaply.
  virtual void check_reachable() { count(""); }
  // For a database several services share: counts one insert from `address` against `per_minute` in the
  // database itself, so the limit holds across them. None when the store is one service's alone (an
  // SQLite file) and the service's own count is the whole truth.
  virtual std::optional<LimitVerdict> charge_insert(const std::string& address, int per_minute) {
    (void)address;
    (void)per_minute;
    return std::nullopt;
  }

  // ---- Records proven by replay. Stores without them (test doubles) show their pages without states and
  // refuse the rest as a failed statement. ----
  // Records whose state is `proof` ("" for every state but rejected, as the public table shows them) at ranks
  // start .. start + count - 1 of that selection, with their id, key, state and positions set.
  virtual std::vector<protocol::Record> proof_page(const std::string& map, int start, int count,
                                                   std::string_view proof) {
    if (proof.empty()) return page(map, start, count);
    return {};
  }
  // The latest record of `map` inserted with `key`, and whether a recording was uploaded for it.
  virtual std::optional<protocol::Record> keyed_record(const std::string& map, const std::string& key,
                                                       bool& has_upload) {
    (void)map, (void)key, (void)has_upload;
    throw StoreError(false, "this store keeps no replays");
  }
  // Keeps `recording` for the record `id` unless it has one already; false then.
  virtual bool add_upload(int64_t id, const std::string& recording) {
    (void)id, (void)recording;
    throw StoreError(false, "this store keeps no replays");
  }
  // Sets the record's state and, for a rejected one, the first difference found.
  virtual void set_proof(int64_t id, std::string_view proof, const std::string& note) {
    (void)id, (void)proof, (void)note;
    throw StoreError(false, "this store keeps no replays");
  }
  // The recording uploaded for record `id` when the record is in state `proof`; none otherwise.
  virtual std::optional<std::string> upload(int64_t id, std::string_view proof) {
    (void)id, (void)proof;
    throw StoreError(false, "this store keeps no replays");
  }
  // Uploads still unjudged (a service stopped before their replay): their records, oldest first.
  virtual std::vector<protocol::Record> unjudged_uploads(int limit) {
    (void)limit;
    throw StoreError(false, "this store keeps no replays");
  }
};

// How long a request waits for the database, and how many it may use at once.
struct StoreLimits {
  // PostgreSQL connections, opened as requests need them, and SQLite's read connections (half as many,
  // one to four); the service passes its thread count.
  int connections = 8;
  // Longest wait for a free connection (or, in SQLite, for the one connection); then the operation
  // fails with a connect StoreError, so a busy database answers an error instead of holding the client.
  std::chrono::milliseconds wait{2000};
  // Longest a PostgreSQL operation may take from its start, the wait for a connection included: a server
  // that stops answering (stopped, overloaded, its host gone) fails it as a database that cannot be
  // reached, and its connection is dropped. The server gives up a statement after as long itself.
  std::chrono::milliseconds answer{2000};
};

// "sqlite:FILE" (the file is created when missing), or a PostgreSQL connection string
// ("postgresql://..." / "postgres://..." or "key=value ..." words). Throws StoreError when the
// database cannot be opened or its table made, StoreDamaged when the SQLite file fails its check,
// std::invalid_argument for any other text. An SQLite file that cannot be written (a read-only file or
// mount) is opened for reading only: its pages are served, its inserts fail as a database that cannot
// be reached.
std::unique_ptr<ScoreStore> open_store(const std::string& db, const StoreLimits& limits = {});

std::unique_ptr<ScoreStore> open_sqlite_store(const std::string& file, const StoreLimits& limits = {});
std::unique_ptr<ScoreStore> open_postgres_store(const std::string& conninfo, const StoreLimits& limits = {});
