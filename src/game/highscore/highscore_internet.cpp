// The online highscore client: bounded HTTP/1.0 exchanges with the highscore service, insert and page requests.
#include "highscore/highscore_internet.h"

#include <algorithm>
#include <cctype>

#include "platform.h"
#include "protocol/protocol.h"
#include "world/world.h"

const char* const DEFAULT_HIGHSCORE_HOST = "scores.pellaron.example.org";

OnlineClient online_client;

// These references alias the fields of online_client, so HighscoreInternet::HIGHSCORE_HOST and
// online_client.HIGHSCORE_HOST are the same storage, and `online_client = {}` resets both.
std::string& HighscoreInternet::HIGHSCORE_HOST = online_client.HIGHSCORE_HOST;
int& HighscoreInternet::HIGHSCORE_PORT = online_client.HIGHSCORE_PORT;
std::string& HighscoreInternet::HIGHSCORE_SCRIPT = online_client.HIGHSCORE_SCRIPT;
int& HighscoreInternet::last_exchange_ms = online_client.last_exchange_ms;
bool& HighscoreInternet::last_exchange_connected = online_client.last_exchange_connected;
bool& HighscoreInternet::last_insert_judged = online_client.last_insert_judged;

void HighscoreInternet::set_host(const std::string& host_setting) {
  HIGHSCORE_HOST = host_setting;
  HIGHSCORE_PORT = 80;
  // The split is at the last colon. "host:8080" gives host "host" and port 8080. "host:",
  // "host:abc", "host:0" and "host:70000" keep the whole setting as the host, with port 80.
  const auto colon = host_setting.rfind(':');
  if (colon == std::string::npos || colon + 1 == host_setting.size()) return;
  int port = 0;
  for (size_t i = colon + 1; i < host_setting.size(); ++i) {
    // The check runs before each new digit, so port is at most 65535 before it is multiplied; the
    // largest value reached is 65535·10+9 = 655359, which still fits in an int.
    if (!std::isdigit(static_cast<unsigned char>(host_setting[i])) || port > 65535) return;
    port = port * 10 + (host_setting[i] - '0');
  }
  if (port < 1 || port > 65535) return;
  HIGHSCORE_HOST = host_setting.substr(0, colon);
  HIGHSCORE_PORT = port;
}

std::string HighscoreInternet::send(const std::string& querry) {
  const ExchangeResult x = tcp_exchange(HIGHSCORE_HOST, HIGHSCORE_PORT, protocol::game_request(HIGHSCORE_SCRIPT, querry),
                                        EXCHANGE_LIMIT_MS, MAX_ANSWER_BYTES);
  // The time and connection state are recorded so that upload_replay can use whatever is left of
  // the limit after this exchange.
  last_exchange_ms = x.elapsed_ms;
  last_exchange_connected = x.connected();
  if (!x.connected()) {
    World::createMGUIMSG("Connection Error", "01: Server does not respond");
    return "";
  }
  // An answer line the server never ended still counts, as when it closes the connection after it.
  const std::string result = protocol::answer_line(x.bytes);
  // The server connected but sent no answer line, so the caller gets "".
  if (result.empty()) World::createMGUIMSG("Connection Error", "02: Database not reachable");
  return result;
}

int HighscoreInternet::insert(const HighscoreEntryPtr& entry) {
  seed_random(static_cast<uint32_t>(millisecs()));
  MaskKey key{};
  // rand_int(1, 256) & 255 turns 256 into 0, so each key byte covers 0 to 255. The key is kept so
  // the recording upload can name this record.
  for (auto& r : key) r = static_cast<unsigned char>(rand_int(1, 256) & 255);
  online_client.last_insert_key = key;
  const std::string answer = send(protocol::insert_query(entry->to_record(), key));
  last_insert_judged = answer.find("[pos=") != std::string::npos;
  const std::string position = protocol::position_text(answer);
  // As text, "-" and the empty string sort before "0", so negative codes and missing positions
  // take this branch.
  if (position < "0") {
    const int code = protocol::read_int(position);
    // The message text is filled in only when the position is exactly the decimal form of its
    // code: "-3" reads as -3, prints back as "-3", and gets error_message(-3); otherwise the box
    // has no text.
    World::createMGUIMSG("SERVER ERROR", std::to_string(code) == position ? protocol::error_message(code) : "");
  }
  return protocol::read_int(position);
}

void HighscoreInternet::upload_replay(const std::string& map, const std::string& recording) {
  if (recording.size() > protocol::MAX_REPLAY_BYTES) {
    print_error("pellaron: the recording of this game is too large to send; its record stays unverified");
    return;
  }
  // For example, an insert that took 1200 ms leaves 3800 ms; one that took 4500 ms would leave 500
  // ms, which is raised to the 1000 ms floor.
  const int left = std::max(1000, EXCHANGE_LIMIT_MS - last_exchange_ms);
  const ExchangeResult x = tcp_exchange(HIGHSCORE_HOST, HIGHSCORE_PORT,
                                        protocol::replay_request(map, online_client.last_insert_key, recording), left,
                                        64 * 1024);
  const int status = protocol::response_status(x.bytes);
  // A 2xx answer, or 404 from a service without this request, ends the upload silently.
  if ((status >= 200 && status < 300) || status == 404) return;
  // The reasons are tried in order, so a connection that never opened is reported as such even
  // when it also timed out.
  const std::string why = !x.connected()                         ? "the service does not respond"
                          : x.status == ExchangeStatus::TimedOut ? "no answer in time"
                          : status == 0                          ? "no answer"
                                                                 : "the service answered " + std::to_string(status);
  print_error("pellaron: the recording of this game was not taken (" + why + "); its record stays unverified");
}

HighscorePage HighscoreInternet::get(const std::string& map, int start, int count, const std::string&, int) {
  // The page is always ordered by "time"; the sortby and typ parameters are ignored.
  const std::string answer = send(protocol::get_query(map, start, count, "time"));
  if (answer.empty()) return {};
  return get_entries(answer, start);
}

HighscorePage HighscoreInternet::get_entries(const std::string& content, int start_position) {
  HighscorePage out;
  for (const protocol::Record& r : protocol::parse_records(content, start_position))
    out.push_back(HighscoreEntry::from_record(r));
  return out;
}

void HighscoreInternet::fill_entry(HighscoreEntry& e, const std::string& content) {
  // The record makes a round trip: fields missing from `content` keep their current values, and
  // from_record cuts the texts to MAX_TEXT_FIELD and carries the position over.
  protocol::Record r = e.to_record();
  protocol::fill_record(r, content);
  e = *HighscoreEntry::from_record(r);
}

// The calendar seconds are narrowed to int, matching the int date field of HighscoreEntry.
int CurrentTime() { return static_cast<int>(calendar_seconds()); }
