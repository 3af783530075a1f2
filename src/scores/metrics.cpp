// The service's counters and their text for /metrics.
#include "scores/metrics.h"

#include <cstdio>
#include <sstream>

namespace {

// Label values come from fixed lists, but a backslash, quote or line end would still break the line.
std::string label(const std::string& value) {
  std::string out;
  for (const char c : value) {
    // A backslash or quote gets a backslash before it, and a line end becomes the two characters
    // \n.
    if (c == '\\' || c == '"') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::string number(double v, int digits = 17) {
  char buf[40];
  // 17 significant digits give back the same double when read; the bucket bounds use 6, so 0.001
  // prints as "0.001".
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

void header(std::ostringstream& out, const char* name, const char* type, const char* help) {
  out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

void ServiceMetrics::request(const std::string& route, int status, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_[{route, status}];
  // A negative duration still counts the request but stays out of the histogram, so the
  // histogram's count can be lower than the requests counted.
  if (seconds < 0) return;
  std::size_t i = 0;
  while (i < kBuckets.size() && seconds > kBuckets[i]) ++i;
  ++duration_counts_[i];
  ++duration_count_;
  duration_sum_ += seconds;
}

void ServiceMetrics::insert(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++inserts_[reason];
}

void ServiceMetrics::store_error(const std::string& kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++store_errors_[kind];
}

std::string ServiceMetrics::exposition() const {
  // One lock for the whole text, so every counter comes from the same moment.
  std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream out;
  header(out, "pellaron_scores_requests_total", "counter", "Requests answered, by route pattern and HTTP status.");
  // The std::map keys come out sorted, so the lines keep the same order from one scrape to the
  // next.
  for (const auto& [key, n] : requests_)
    out << "pellaron_scores_requests_total{route=\"" << label(key.first) << "\",status=\"" << key.second << "\"} "
        << n << '\n';

  header(out, "pellaron_scores_request_duration_seconds", "histogram",
         "Time from a request's first handler to its answer.");
  // The bucket lines are cumulative: each one adds all the faster buckets below it.
  long long cumulative = 0;
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    cumulative += duration_counts_[i];
    out << "pellaron_scores_request_duration_seconds_bucket{le=\"" << number(kBuckets[i], 6) << "\"} " << cumulative
        << '\n';
  }
  // The count includes the slot beyond 5 s, which no finite bucket line shows.
  out << "pellaron_scores_request_duration_seconds_bucket{le=\"+Inf\"} " << duration_count_ << '\n';
  out << "pellaron_scores_request_duration_seconds_sum " << number(duration_sum_) << '\n';
  out << "pellaron_scores_request_duration_seconds_count " << duration_count_ << '\n';

  header(out, "pellaron_scores_inserts_total", "counter",
         "Game records offered: result=\"accepted\", or the refusal's reason.");
  for (const auto& [reason, n] : inserts_)
    out << "pellaron_scores_inserts_total{result=\"" << label(reason) << "\"} " << n << '\n';

  header(out, "pellaron_scores_store_errors_total", "counter",
         "Database failures met by requests: connect, statement or other.");
  for (const auto& [kind, n] : store_errors_)
    out << "pellaron_scores_store_errors_total{kind=\"" << label(kind) << "\"} " << n << '\n';

  header(out, "pellaron_scores_open_connections", "gauge",
         "Client connections accepted and not yet closed, including those waiting for a serving thread.");
  // An atomic read, not covered by mutex_, so it can be a moment out of step with the other
  // counters.
  out << "pellaron_scores_open_connections " << connections_.load() << '\n';
  return out.str();
}
