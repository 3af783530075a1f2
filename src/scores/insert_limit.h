// How many records one address may send per minute: the service's own count, for a store only it uses.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

// Whether one more insert is taken; when not, how long until the oldest one of the window ages out.
struct LimitVerdict {
  bool allowed = true;
  std::chrono::seconds retry_after{0};
};

// A sliding window per address. Every charged insert also joins one queue in order of time, so aging out
// takes the oldest entries off its front: O(1) amortised per insert however many addresses are known, and
// an address whose last insert aged out is forgotten.
class InsertLimit {
 public:
  using Clock = std::chrono::steady_clock;
  InsertLimit(int per_window, Clock::duration window = std::chrono::minutes(1))
      : per_window_(per_window), window_(window) {}

  // Counts one insert for `address` when it is within the limit.
  LimitVerdict charge(const std::string& address, Clock::time_point now = Clock::now());
  // Addresses with an insert in the current window (as of the last charge).
  std::size_t addresses() const;

 private:
  using Times = std::deque<Clock::time_point>;
  using Entry = std::pair<const std::string, Times>;  // the map's node, whose address never moves

  const int per_window_;
  const Clock::duration window_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Times> by_address_;
  std::deque<std::pair<Clock::time_point, Entry*>> order_;
};
