// The game's highscore exchange for tests and tools: one request, built as the game builds it, to a service on 127.0.0.1.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace loopback {

enum class Outcome {
  NotConnected,  // nothing was sent
  Failed,        // sending or receiving failed: a reset, or 10 s without progress
  Incomplete,    // the service closed before a whole HTTP response (status line, headers, announced body)
  Complete,
};

struct Exchange {
  Outcome outcome = Outcome::NotConnected;
  std::string response;  // every byte received
  // The line the game reads its answer from (protocol::answer_line).
  std::string answer() const;
};

// A new blocking connection to 127.0.0.1:port, never anywhere else; -1 when it cannot be made.
int connect_loopback(int port);

// One exchange on a new connection to 127.0.0.1:port, never anywhere else. `connected` runs once the
// connection stands, before the request goes out.
Exchange game_exchange(int port, std::string_view query, std::string_view script = "/highscore.php",
                       const std::function<void()>& connected = {});

}  // namespace loopback
