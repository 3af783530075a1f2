// The game's highscore exchange for tests and tools, on 127.0.0.1 with blocking sockets and a 10 s stall limit.
#include "common/loopback_client.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "protocol/protocol.h"

namespace loopback {

namespace {

// Status line, headers and a body of the announced length (a service killed between headers and body
// closes the connection like one that has finished).
bool whole_http_response(const std::string& response) {
  // Headers are lowercased so the length header matches in any case; searching for it after a line
  // break keeps it off the status line, and 17 is the length of "\r\ncontent-length:".
  // Content-Length 5 with 5 bytes after the blank line is whole, while a missing header is not.
  const auto body = response.find("\r\n\r\n");
  if (response.rfind("HTTP/1.", 0) != 0 || body == std::string::npos) return false;
  std::string headers = response.substr(0, body);
  for (char& c : headers)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto length = headers.find("\r\ncontent-length:");
  return length != std::string::npos &&
         std::strtoul(headers.c_str() + length + 17, nullptr, 10) == response.size() - body - 4;
}

}  // namespace

std::string Exchange::answer() const { return protocol::answer_line(response); }

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Exchange game_exchange(int port, std::string_view query, std::string_view script,
                       const std::function<void()>& connected) {
  Exchange x;
  const int fd = connect_loopback(port);
  if (fd < 0) return x;
  // These limits make a send or receive that stalls for 10 s fail, so the exchange ends as Failed.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connected) connected();
  const std::string request = protocol::game_request(script, query);
  bool ok = true;
  for (std::size_t sent = 0; ok && sent < request.size();) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Interrupted sends are retried, while a send of zero bytes counts as failure.
    ok = n > 0;
    if (ok) sent += static_cast<std::size_t>(n);
  }
  if (ok) {
    char buf[8192];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      // Reading lasts until the service closes: an orderly close keeps ok, while an error or
      // timeout marks it Failed.
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      x.response.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // Only after a clean send and close is the response checked for completeness.
  x.outcome = !ok ? Outcome::Failed : whole_http_response(x.response) ? Outcome::Complete : Outcome::Incomplete;
  return x;
}

}  // namespace loopback
