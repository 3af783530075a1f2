// Group commit: inserts that arrive while a commit runs wait, and go together in the next transaction.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/protocol.h"

// One sync then answers many inserts. Whoever finds no commit running commits everything waiting (it
// "leads"); the others sleep until their batch is over. Each is answered only after its own commit.
class GroupCommit {
 public:
  // Stores the records in one transaction and answers their ranks in order, each as if inserted alone
  // in that order; throws when none of them was stored.
  using Commit = std::function<std::vector<int>(const std::vector<const protocol::Record*>&)>;

  // `store` names the database in errors. `one_map`: a batch holds records of one map only (the first
  // waiting one's). `wait`: how long an insert may wait for its batch to start before it fails as a
  // database that cannot be reached.
  GroupCommit(std::string store, Commit commit, bool one_map, std::chrono::milliseconds wait)
      : store_(std::move(store)), commit_(std::move(commit)), one_map_(one_map), wait_(wait) {}

  int insert(const protocol::Record& r);

 private:
  struct Waiting {
    const protocol::Record* record = nullptr;
    int rank = 0;
    std::exception_ptr error;
    bool done = false;
  };
  void lead(std::unique_lock<std::mutex>& lock);

  const std::string store_;
  const Commit commit_;
  const bool one_map_;
  const std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<Waiting*> waiting_;  // not yet in a batch, in order of arrival
  bool committing_ = false;
};
