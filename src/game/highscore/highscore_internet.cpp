// The online highscore client: one HTTP/1.0 exchange with the highscore service.
#include "highscore/highscore_internet.h"

#include <cctype>

#include "platform.h"
#include "world/world.h"

const char* const DEFAULT_HIGHSCORE_HOST = "localhost";

std::string HighscoreInternet::HIGHSCORE_HOST = DEFAULT_HIGHSCORE_HOST;
int HighscoreInternet::HIGHSCORE_PORT = 80;
std::string HighscoreInternet::HIGHSCORE_SCRIPT = "/highscore.php";

void HighscoreInternet::set_host(const std::string& host_setting) {
  HIGHSCORE_HOST = host_setting;
  HIGHSCORE_PORT = 80;
  const auto colon = host_setting.rfind(':');
  if (colon == std::string::npos || colon + 1 == host_setting.size()) return;
  int port = 0;
  for (size_t i = colon + 1; i < host_setting.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(host_setting[i])) || port > 65535) return;
    port = port * 10 + (host_setting[i] - '0');
  }
  if (port < 1 || port > 65535) return;
  HIGHSCORE_HOST = host_setting.substr(0, colon);
  HIGHSCORE_PORT = port;
}

std::string HighscoreInternet::send(const std::string& querry) {
  StreamPtr s = open_tcp_stream(HIGHSCORE_HOST, HIGHSCORE_PORT);
  if (!s) {
    World::createMGUIMSG("Connection Error", "01: Server does not respond");
    return "";
  }
  write_line(s, "POST " + HIGHSCORE_SCRIPT + querry + " HTTP/1.0");
  write_line(s, "Content-length: " + std::to_string(querry.size()));
  write_line(s, "");
  write_line(s, querry);
  write_line(s, "");
  std::string result;
  const int start = millisecs();
  while (!at_eof(s)) {
    result = read_line(s);
    if (millisecs() - start > 5000) break;
  }
  close_stream(s);
  if (result.empty()) World::createMGUIMSG("Connection Error", "02: Database not reachable");
  return result;
}
