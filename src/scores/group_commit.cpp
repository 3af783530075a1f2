// Group commit: the leader takes the waiting inserts, commits them at once and wakes their senders.
#include "scores/group_commit.h"

#include <algorithm>
#include <string>

#include "scores/store.h"

int GroupCommit::insert(const protocol::Record& r) {
  Waiting me;
  me.record = &r;
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_.push_back(&me);
  const auto deadline = std::chrono::steady_clock::now() + wait_;
  while (!me.done) {
    if (!committing_) {
      lead(lock);
      continue;
    }
    // A batch that started is waited for to its end (the database bounds it); one that never started
    // for this insert is given up after the bounded wait, as the single connection was before.
    if (finished_.wait_until(lock, deadline) == std::cv_status::timeout && !me.done) {
      const auto at = std::find(waiting_.begin(), waiting_.end(), &me);
      if (at != waiting_.end()) {
        waiting_.erase(at);
        throw StoreError(true, store_ + ": the database stayed busy with other inserts for " +
                                   std::to_string(wait_.count()) + " ms");
      }
    }
  }
  if (me.error) std::rethrow_exception(me.error);
  return me.rank;
}

void GroupCommit::lead(std::unique_lock<std::mutex>& lock) {
  committing_ = true;
  std::vector<Waiting*> batch;
  if (one_map_) {
    const std::string map = waiting_.front()->record->map;
    const auto rest = std::stable_partition(waiting_.begin(), waiting_.end(),
                                            [&](const Waiting* w) { return w->record->map == map; });
    batch.assign(waiting_.begin(), rest);
    waiting_.erase(waiting_.begin(), rest);
  } else {
    batch.assign(waiting_.begin(), waiting_.end());
    waiting_.clear();
  }
  lock.unlock();
  std::vector<const protocol::Record*> records;
  for (const Waiting* w : batch) records.push_back(w->record);
  try {
    const std::vector<int> ranks = commit_(records);
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->rank = ranks.at(i);
  } catch (...) {
    for (Waiting* w : batch) w->error = std::current_exception();
  }
  lock.lock();
  for (Waiting* w : batch) w->done = true;
  committing_ = false;
  finished_.notify_all();
}
