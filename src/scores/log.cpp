// The service's log lines: UTC time with milliseconds, the request, and text made safe for one line.
#include "scores/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

namespace scores_log {

namespace {

// Guards both the sink and every write, so a set_sink never swaps the sink while a line is going
// out, and lines from many threads never interleave.
std::mutex sink_mutex;
Sink sink;

// The calling thread's request: a null id means none, and thread_local keeps one thread's error
// lines from naming another thread's request.
struct Current {
  const void* id = nullptr;
  std::string address, route;
  std::chrono::steady_clock::time_point start;
};
thread_local Current current;

std::string now_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The milliseconds left over past the whole second that to_time_t keeps, 0 to 999 for times
  // after the epoch.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  // Sized for any int fields, so the formatting can never be cut short.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

// Text from clients and databases (paths, multi-line server messages) cannot break a line or run on.
std::string one_line(std::string_view text, std::size_t limit = 500) {
  std::string out;
  // Runs of whitespace become one space. A leading run is dropped because blank stays false while
  // out is empty, and a trailing run is dropped because the space is pushed only before a
  // following visible character: "  a\n\n b " gives "a b".
  bool blank = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    // Other control bytes and DEL become '?'; bytes of 128 and up pass, so UTF-8 text stays as it
    // is.
    out.push_back(c < 32 || c == 127 ? '?' : ch);
    // The limit is checked after each push, so the text keeps `limit` characters and then "...".
    if (out.size() >= limit) {
      out += "...";
      break;
    }
  }
  // An empty field becomes "-" so every line keeps the same number of space-separated fields.
  return out.empty() ? "-" : out;
}

void write(const std::string& line) {
  std::lock_guard<std::mutex> lock(sink_mutex);
  if (sink) {
    sink(line);
  } else {
    std::cerr << line << '\n' << std::flush;
  }
}

}  // namespace

Sink set_sink(Sink s) {
  std::lock_guard<std::mutex> lock(sink_mutex);
  // The swap leaves the replaced sink in `s`, which is returned.
  std::swap(sink, s);
  return s;
}

void request_started(const void* id, std::string_view address, std::string_view route) {
  current.id = id;
  current.address = one_line(address, 64);
  current.route = one_line(route, 200);
  current.start = std::chrono::steady_clock::now();
}

void request_answered(const void* id, std::string_view address, std::string_view route, int status) {
  std::string duration = "-";
  // A duration only for the same non-null id that request_started recorded on this thread; any
  // other id gives "-".
  if (current.id == id && id) {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - current.start).count();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1fms", static_cast<double>(us) / 1000.0);
    duration = buf;
  }
  // Cleared, so error lines logged later on this thread say "- -".
  current = Current{};
  write(now_text() + " " + one_line(address, 64) + " " + one_line(route, 200) + " " + std::to_string(status) + " " +
        duration);
}

void error(std::string_view message) {
  // The address and route stored by request_started, already made one-line there.
  const std::string who = current.id ? current.address + " " + current.route : "- -";
  write(now_text() + " " + who + " error: " + one_line(message));
}

void note(std::string_view what, std::string_view message) {
  write(now_text() + " - " + std::string(what) + " " + one_line(message));
}

}  // namespace scores_log
