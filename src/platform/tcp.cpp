// One bounded TCP exchange: lookup, connection, request and answer under one deadline and a size limit, journalled.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounded up, so a wait of this long reaches the deadline.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// The lookup runs on its own thread because getaddrinfo has no timeout of its own; when it takes
// too long the caller walks away and the thread cleans up after itself. It touches nothing but its job.
struct Lookup {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  addrinfo* result = nullptr;
  ~Lookup() {
    if (result) freeaddrinfo(result);
  }
};

const addrinfo* resolve(const std::string& host, int port, Clock::time_point deadline, std::shared_ptr<Lookup>& keep) {
  auto job = std::make_shared<Lookup>();
  keep = job;
  std::thread([job, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0) res = nullptr;
    std::lock_guard<std::mutex> lock(job->m);
    job->result = res;
    job->done = true;
    job->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(job->m);
  if (!job->cv.wait_until(lock, deadline, [&] { return job->done; })) return nullptr;
  return job->result;
}

// Closes the socket on every way out.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits for `events` on fd until the deadline: 1 ready, 0 deadline passed, -1 error.
int wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const int left = ms_left(deadline);
    if (left == 0) return 0;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r > 0) return 1;
  }
}

// A non-blocking socket connected to one address, or -1.
int connect_one(const addrinfo* ai, Clock::time_point deadline) {
  Socket s{::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol)};
  if (s.fd < 0) return -1;
  if (::connect(s.fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    if (errno != EINPROGRESS || wait_for(s.fd, POLLOUT, deadline) != 1) return -1;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
  }
  int one = 1;
  ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const int fd = s.fd;
  s.fd = -1;
  return fd;
}

ExchangeStatus send_all(int fd, const std::string& bytes, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return ExchangeStatus::Broken;
    const int ready = wait_for(fd, POLLOUT, deadline);
    if (ready < 0) return ExchangeStatus::Broken;
    if (ready == 0) return ExchangeStatus::TimedOut;
  }
  return ExchangeStatus::Closed;  // sent; the answer decides how the exchange ends
}

ExchangeStatus receive_all(int fd, std::string& out, std::size_t max_bytes, Clock::time_point deadline) {
  char buf[16384];
  while (out.size() < max_bytes) {
    const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, max_bytes - out.size()), 0);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return ExchangeStatus::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return ExchangeStatus::Broken;
    const int ready = wait_for(fd, POLLIN, deadline);
    if (ready < 0) return ExchangeStatus::Broken;
    if (ready == 0) return ExchangeStatus::TimedOut;
  }
  return ExchangeStatus::TooLong;
}

ExchangeResult exchange_live(const std::string& host, int port, const std::string& request, int deadline_ms,
                             std::size_t max_bytes) {
  ExchangeResult r;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(std::max(deadline_ms, 0));
  Socket s;
  // A program that replays strangers' recordings (the highscore service's check) runs without network.
  const char* offline = std::getenv("PELLARON_OFFLINE");
  const bool allowed = !offline || std::string(offline) != "1";
  if (allowed && !host.empty() && port > 0 && port <= 65535) {
    std::shared_ptr<Lookup> lookup;
    for (const addrinfo* ai = resolve(host, port, deadline, lookup); ai && s.fd < 0; ai = ai->ai_next) {
      s.fd = connect_one(ai, deadline);
      if (Clock::now() >= deadline) break;
    }
  }
  if (s.fd >= 0) {
    r.status = send_all(s.fd, request, deadline);
    if (r.status == ExchangeStatus::Closed) r.status = receive_all(s.fd, r.bytes, max_bytes, deadline);
  }
  r.elapsed_ms = static_cast<int>(
      std::min<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), INT32_MAX));
  return r;
}

}  // namespace

ExchangeResult tcp_exchange(const std::string& host, int port, const std::string& request, int deadline_ms,
                            std::size_t max_bytes) {
  platform_detail::check_main_thread("a network exchange");
  if (platform_detail::replaying()) return platform_detail::replay_exchange(host, port, request);
  const ExchangeResult r = exchange_live(host, port, request, deadline_ms, max_bytes);
  JournalEntry e;
  e.kind = JournalEntry::Online;
  e.text = host;
  e.value = port;
  e.request = request;
  e.status = static_cast<int>(r.status);
  e.millis = r.elapsed_ms;
  e.answer = r.bytes;
  platform_detail::journal(e);
  return r;
}
