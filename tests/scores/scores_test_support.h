// Shared by the service tests: a small game run tree, the game's own bytes on a loopback socket, and
// a throw-away store in SQLite or, when PELLARON_TEST_PG names a server, in a PostgreSQL schema.
#pragma once

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "scores/service.h"
#include "scores/store.h"
#include "test_support.h"

namespace scores_test {

// Four data files per level; "alpha" names two pictures, one of them twice; "broken" lacks bombs.txt.
inline void make_game_tree(const std::string& root) {
  for (const std::string map : {"alpha", "Green Hills"}) {
    write_file(root + "/data/" + map + "/levels.txt", "[LEVEL_1]\nAIRPLANES: 1\n// " + map + "\n");
    write_file(root + "/data/" + map + "/config.txt", "START_MONEY: 100\n");
    write_file(root + "/data/" + map + "/airplanes.txt", "[A]\nIMAGE: a.png\n[B]\nIMAGE: a.png\n");
    write_file(root + "/data/" + map + "/bombs.txt", "[R]\nIMAGE: r.png\n");
  }
  write_file(root + "/data/broken/levels.txt", "x");
  write_file(root + "/data/broken/config.txt", "x");
  write_file(root + "/data/broken/airplanes.txt", "x");
  write_file(root + "/gfx/AIRPLANES/a.png", "not really a picture");
  write_file(root + "/gfx/BOMBS/r.png", "nor this");
}

// One exchange exactly as the game makes it: the query in the request target and as the body, then an
// empty line, on HTTP/1.0; everything read to the end. Returns the whole response.
inline std::string game_exchange(int port, const std::string& query, const std::string& script = "/highscore.php") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "POST " + script + query + " HTTP/1.0\r\nContent-length: " +
                                std::to_string(query.size()) + "\r\n\r\n" + query + "\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) response.append(buf, static_cast<std::size_t>(n));
    if (n < 0) response += "\n<connection reset>";
  }
  ::close(fd);
  return response;
}

// What the game keeps of a response: its last line, line ends excluded.
inline std::string last_line(const std::string& response) {
  std::string line = response.substr(response.rfind('\n') == std::string::npos ? 0 : response.rfind('\n') + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

inline const char* postgres_under_test() {
  const char* pg = std::getenv("PELLARON_TEST_PG");
  return pg && *pg ? pg : nullptr;
}

// A schema of its own in the test server, dropped again at the end, so tests may run side by side.
class PgSchema {
 public:
  explicit PgSchema(const std::string& base) : base_(base) {
    std::random_device rd;
    name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000000u);
    exec("CREATE SCHEMA " + name_);
  }
  ~PgSchema() { exec("DROP SCHEMA IF EXISTS " + name_ + " CASCADE"); }
  // The base connection string with the schema as the search path.
  std::string conninfo() const {
    const bool uri = base_.rfind("postgresql://", 0) == 0 || base_.rfind("postgres://", 0) == 0;
    if (uri) return base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_;
    return base_ + " options='-csearch_path=" + name_ + "'";
  }
  bool exec(const std::string& sql) const {
    PGconn* c = PQconnectdb(base_.c_str());
    bool ok = false;
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, ("SET client_min_messages = warning; " + sql).c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }
  const std::string& name() const { return name_; }

 private:
  std::string base_, name_;
};

}  // namespace scores_test
