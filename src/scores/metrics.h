// The service's counters for /metrics, written in the Prometheus text exposition format (0.0.4).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class ServiceMetrics {
 public:
  // Upper bounds of the request duration buckets, in seconds; "+Inf" follows.
  static constexpr std::array<double, 8> kBuckets{0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5};

  // `route` is a route pattern from a short fixed list, never a raw path, so no client can grow the
  // label set; `seconds` is negative when the request was refused before it was read.
  void request(const std::string& route, int status, double seconds);
  // `reason` is "accepted" or a refusal's name ("CHECKSUM_WRONG", "rate_limited", ...).
  void insert(const std::string& reason);
  // `kind` is "connect", "statement" or "other".
  void store_error(const std::string& kind);
  void connection_opened() { connections_.fetch_add(1); }
  void connection_closed() { connections_.fetch_sub(1); }

  std::string exposition() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, long long> requests_;
  std::array<long long, kBuckets.size() + 1> duration_counts_{};
  long long duration_count_ = 0;
  double duration_sum_ = 0;
  std::map<std::string, long long> inserts_;
  std::map<std::string, long long> store_errors_;
  std::atomic<long long> connections_{0};
};
