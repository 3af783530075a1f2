// The per-address insert limit kept in the service's memory.
#include "scores/insert_limit.h"

#include <algorithm>

LimitVerdict InsertLimit::charge(const std::string& address, Clock::time_point now) {
  if (per_window_ <= 0) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  // Each address's times sit in the queue in the same order as in its own list, so the front of both
  // leave together.
  while (!order_.empty() && now - order_.front().first >= window_) {
    Entry* e = order_.front().second;
    order_.pop_front();
    e->second.pop_front();
    if (e->second.empty()) by_address_.erase(e->first);
  }
  auto& entry = *by_address_.try_emplace(address).first;
  Times& times = entry.second;
  if (static_cast<int>(times.size()) >= per_window_) {
    const auto left = times.front() + window_ - now;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left);
    return {false, std::max(seconds, std::chrono::seconds(1))};
  }
  times.push_back(now);
  order_.emplace_back(now, &entry);
  return {};
}

std::size_t InsertLimit::addresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return by_address_.size();
}
