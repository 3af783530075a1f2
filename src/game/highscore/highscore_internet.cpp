// The online highscore client: bounded HTTP/1.0 exchanges with the highscore service, insert and page requests.
#include "highscore/highscore_internet.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform.h"
#include "protocol/protocol.h"
#include "world/world.h"

const char* const DEFAULT_HIGHSCORE_HOST = "scores.pellaron.example.org";

std::string HighscoreInternet::HIGHSCORE_HOST = DEFAULT_HIGHSCORE_HOST;
int HighscoreInternet::HIGHSCORE_PORT = 80;
std::string HighscoreInternet::HIGHSCORE_SCRIPT = "/highscore.php";
int64_t (*HighscoreInternet::clock_ms)() = HighscoreInternet::real_clock_ms;
int64_t HighscoreInternet::last_exchange_ms = 0;
bool HighscoreInternet::last_exchange_connected = false;
bool HighscoreInternet::last_insert_judged = false;

namespace {

// How often the waiting game looks at its clock while the exchange runs.
constexpr int POLL_SLICE_MS = 10;

// One exchange, shared by the game and the thread that talks to the server. The thread may outlive
// the game's wait: then it is told to stop and finishes on its own without touching the game.
struct Exchange {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool connected = false;
  std::string last;     // the last line ended by a line feed or a zero byte
  std::string partial;  // the line being received
  std::atomic<bool> abandoned{false};
};

void run_exchange(const std::shared_ptr<Exchange>& x, const std::string& host, int port, const std::string& request) {
  StreamPtr s = open_tcp_stream(host, port);
  {
    std::lock_guard<std::mutex> lock(x->m);
    // Given up on already: the request must not reach the server after the game reported a failure.
    if (s && x->abandoned) s.reset();
    x->connected = s != nullptr;
  }
  if (s && write_bytes(s, request)) {
    std::size_t received = 0;
    while (!x->abandoned && received < HighscoreInternet::MAX_ANSWER_BYTES) {
      const int c = read_byte(s);
      if (c < 0) break;
      ++received;
      std::lock_guard<std::mutex> lock(x->m);
      if (c == '\n' || c == 0) {
        x->last.swap(x->partial);
        x->partial.clear();
      } else if (c != '\r') {
        x->partial.push_back(static_cast<char>(c));
      }
    }
  }
  if (s) close_stream(s);
  std::lock_guard<std::mutex> lock(x->m);
  x->done = true;
  x->cv.notify_all();
}

std::string clip(const std::string& text) { return text.substr(0, HighscoreInternet::MAX_TEXT_FIELD); }

}  // namespace

int64_t HighscoreInternet::real_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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
  const std::string request = "POST " + HIGHSCORE_SCRIPT + querry + " HTTP/1.0\r\n" +
                              "Content-length: " + std::to_string(querry.size()) + "\r\n" + "\r\n" + querry +
                              "\r\n" + "\r\n";
  auto x = std::make_shared<Exchange>();
  const int64_t start = clock_ms();
  // The exchange runs beside the game, which waits for it no longer than the limit in total:
  // a server that trickles its answer cannot hold the game one blocking read after another.
  std::thread(run_exchange, x, HIGHSCORE_HOST, HIGHSCORE_PORT, request).detach();
  bool connected = false;
  std::string result;
  for (;;) {
    std::unique_lock<std::mutex> lock(x->m);
    x->cv.wait_for(lock, std::chrono::milliseconds(POLL_SLICE_MS), [&] { return x->done; });
    last_exchange_ms = clock_ms() - start;
    if (x->done || last_exchange_ms >= EXCHANGE_LIMIT_MS) {
      x->abandoned = true;
      connected = x->connected;
      // An answer line the server never ended still counts, as when it closes the connection after it.
      result = x->partial.empty() ? x->last : x->partial;
      break;
    }
  }
  last_exchange_connected = connected;
  if (!connected) {
    World::createMGUIMSG("Connection Error", "01: Server does not respond");
    return "";
  }
  if (result.empty()) World::createMGUIMSG("Connection Error", "02: Database not reachable");
  return result;
}

int HighscoreInternet::insert(const HighscoreEntryPtr& entry) {
  seed_random(static_cast<uint32_t>(millisecs()));
  MaskKey key{};
  for (auto& r : key) r = static_cast<unsigned char>(rand_int(1, 256) & 255);
  protocol::Record r;
  r.time = entry->time;
  r.score = entry->score;
  r.map = entry->map;
  r.nick = entry->nick;
  r.version = entry->version;
  r.checksum = entry->checksum;
  const std::string answer = send(protocol::insert_query(r, key));
  last_insert_judged = answer.find("[pos=") != std::string::npos;
  const std::string position = protocol::position_text(answer);
  if (position < "0") {
    const int code = protocol::read_int(position);
    World::createMGUIMSG("SERVER ERROR", std::to_string(code) == position ? protocol::error_message(code) : "");
  }
  return protocol::read_int(position);
}

HighscorePage HighscoreInternet::get(const std::string& map, int start, int count, const std::string&, int) {
  const std::string answer = send(protocol::get_query(map, start, count, "time"));
  if (answer.empty()) return {};
  return get_entries(answer, start);
}

HighscorePage HighscoreInternet::get_entries(const std::string& content, int start_position) {
  HighscorePage out;
  const int64_t began = clock_ms();
  std::size_t at = 0;
  while (at < content.size() && out.size() < protocol::MAX_PAGE_RECORDS) {
    const auto open = content.find("[[", at);
    if (open == std::string::npos) break;
    const auto close = content.find("]]", open + 2);
    // A record never closed runs to the end of the answer.
    const std::size_t end = close == std::string::npos ? content.size() : close + 1;
    auto e = std::make_shared<HighscoreEntry>();
    fill_entry(*e, content.substr(open + 2, end - (open + 2)));
    e->position = static_cast<int>(std::min<int64_t>(int64_t{start_position} + static_cast<int64_t>(out.size()), INT32_MAX));
    out.push_back(e);
    if (close == std::string::npos) break;
    at = close + 2;
    if (clock_ms() - began > RECORDS_LIMIT_MS) break;
  }
  return out;
}

void HighscoreInternet::fill_entry(HighscoreEntry& e, const std::string& content) {
  protocol::Record r;
  r.map = e.map;
  r.nick = e.nick;
  r.version = e.version;
  r.time = e.time;
  r.score = e.score;
  r.checksum = e.checksum;
  r.position = e.position;
  r.date = e.date;
  protocol::fill_record(r, content);
  e.map = clip(r.map);
  e.nick = clip(r.nick);
  e.version = clip(r.version);
  e.time = r.time;
  e.score = r.score;
  e.checksum = r.checksum;
  e.position = r.position;
  e.date = static_cast<int>(r.date);
}

int CurrentTime() { return static_cast<int>(calendar_seconds()); }
