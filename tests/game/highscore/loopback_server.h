// A tiny highscore service stand-in on 127.0.0.1: records each request and answers it as a test scripts.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
 public:
  // The handler gets the connection and the request read from it; it writes its answer and returns
  // (the connection is closed after). Connections are served one after the other.
  using Handler = std::function<void(int fd, const std::string& request, LoopbackServer& server)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  bool stopping() const { return stop_; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(m_);
    return requests_;
  }

  // Waits up to ms, ending early when the server is being torn down.
  void pause(int ms) const {
    for (int waited = 0; waited < ms && !stop_; waited += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  static void send_text(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // What a web server sends for an answer line: a status line, a header, a blank line, the answer.
  static std::string http(const std::string& answer) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n<!-- highscore -->\r\n" + answer + "\r\n";
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      const std::string request = read_request(c);
      {
        std::lock_guard<std::mutex> lock(m_);
        requests_.push_back(request);
      }
      handler_(c, request, *this);
      ::close(c);
    }
  }
  // The request ends with its body (Content-length bytes) and one more empty line; read no further.
  std::string read_request(int c) {
    std::string r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline && !stop_) {
      const auto head_end = r.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const auto cl = r.find("Content-length: ");
        const std::size_t length = cl == std::string::npos ? 0 : std::stoul(r.substr(cl + 16));
        if (r.size() >= head_end + 4 + length + 4) break;
      }
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      r.append(buf, static_cast<std::size_t>(n));
    }
    return r;
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
