// The pellaron-scores service: game actions, leaderboard pages and JSON over its HTTP server.
#include "scores/service.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "protocol/keyvalue.h"
#include "scores/http_server.h"
#include "scores/log.h"
#include "scores/text.h"
#include "scores/web.h"

using protocol::Record;

namespace {

// Characters the page request or the "[name=value]" answer cannot carry in a map name, or bytes that are
// no text a database stores (not UTF-8). A name that fails here names no table, in any store.
bool servable_map_name(const std::string& name) {
  if (name.empty() || !valid_utf8(name)) return false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 32 && c != ' ') return false;
    if (c == 127 || ch == '[' || ch == ']' || ch == '&' || ch == '+' || ch == '=' || ch == '?' || ch == '#' ||
        ch == '%')
      return false;
  }
  return true;
}

// Whether the game offers the folder on its Time Attack page, the only place records come from: not the
// level template, nor a level whose config.txt says "ARCADE: 0", read as the game reads it.
// Its proper name too (STORY_NAME, as UTF-8), which the pages show; the folder name when it names none.
bool time_attack_level(const std::filesystem::path& folder, std::string& title) {
  if (folder.filename() == "PATTERN") return false;
  std::ifstream in(folder / "config.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto lines = keyvalue::lines(bytes);
  const auto all = keyvalue::select(lines, "ALL", 0);
  const std::string name = keyvalue::find(all, "STORY_NAME").value_or("");
  // The game's texts are one byte per character.
  title = valid_utf8(name) ? name : nick_to_utf8(name).value_or("");
  if (title.empty()) title = folder.filename().string();
  return keyvalue::find(all, "ARCADE") != "0";
}

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Records as the game reads them: its one byte per character.
std::vector<Record> for_game(std::vector<Record> records) {
  for (auto& r : records) r.nick = utf8_to_latin1(r.nick);
  return records;
}

// A non-negative decimal number within [lo, hi], else none.
std::optional<int> number_param(const http::Request& req, const char* name, int fallback, int lo, int hi) {
  if (!req.has_param(name)) return fallback;
  const std::string v = req.get_param_value(name);
  if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int n = std::stoi(v);
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

nlohmann::json record_json(const Record& r) {
  nlohmann::json j{{"position", r.position}, {"nick", r.nick},       {"time", r.time}, {"time_text", format_time(r.time)},
                   {"score", r.score},       {"date", r.date},       {"date_text", format_date(r.date)},
                   {"version", r.version},   {"id", r.id},           {"state", r.proof}};
  if (r.proof == protocol::PROOF_VERIFIED) j["replay"] = replay_link(r.id);
  return j;
}

// "?verified=1" asks for the verified records alone.
bool verified_param(const http::Request& req) {
  return req.has_param("verified") && req.get_param_value("verified") != "0";
}

// "ID.rec" of a recording's address.
std::optional<int64_t> record_id(const std::string& name) {
  if (name.size() < 5 || name.size() > 22 || name.compare(name.size() - 4, 4, ".rec") != 0) return std::nullopt;
  const std::string digits = name.substr(0, name.size() - 4);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stoll(digits);
}

void send_recording(http::Response& res, int64_t id, const std::string& bytes) {
  res.set_content(bytes, "application/octet-stream");
  res.set_header("Content-Disposition", "attachment; filename=\"pellaron-" + std::to_string(id) + ".rec\"");
}

// A peer on this machine: 127.0.0.0/8 or ::1, also as an IPv4-mapped IPv6 address.
bool loopback(std::string address) {
  if (address.rfind("::ffff:", 0) == 0) address.erase(0, 7);
  return address == "::1" || address.rfind("127.", 0) == 0;
}

void send_json(http::Response& res, const nlohmann::json& j, int status = 200) {
  res.status = status;
  res.set_content(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// The game posts; people and scripts get. The game's action names its route in the log.
bool game_route(const http::Request& req) { return req.method == "POST" && req.path != protocol::REPLAY_PATH; }
bool api_route(const http::Request& req) { return req.path == "/api" || req.path.rfind("/api/", 0) == 0; }

std::string route_of(const http::Request& req) {
  std::string route = req.method + " " + req.path;
  if (game_route(req) && req.has_param("action")) route += "?action=" + req.get_param_value("action");
  return route;
}

const char* status_title(int status) {
  switch (status) {
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 403: return "Forbidden";
    case 409: return "Already uploaded";
    case 413: return "Request too large";
    case 414: return "Address too long";
    case 431: return "Request header too large";
    case 503: return "Database unavailable";
    default: return status >= 500 ? "Internal error" : "Bad request";
  }
}

// An error in the format of the route that was asked: the game's code on its last line, JSON for /api,
// a page for people. `message` says what went wrong in words; the status's own name when empty.
void error_answer(const http::Request& req, http::Response& res, int status, std::string message) {
  using namespace protocol;
  res.status = status;
  if (message.empty()) message = std::string(status_title(status)) + ".";
  if (game_route(req)) {
    const int code = status == 503   ? DATABASE_CONNECT_ERROR
                     : status >= 500 ? DATABASE_GET_ERROR
                     : status == 413 ? DATATYPE_WRONG
                                     : MISSING_DATA;
    res.set_content(position_answer(code), "text/plain");
  } else if (api_route(req)) {
    send_json(res, {{"error", message}}, status);
  } else {
    res.set_content(render_message_page(status_title(status), message), "text/html; charset=utf-8");
  }
}

// The route pattern a request met, for the metrics' labels: raw paths and actions come from clients
// and would let any of them add labels without end.
std::string route_pattern(const http::Request& req) {
  if (game_route(req)) {
    const std::string action = req.has_param("action") ? req.get_param_value("action") : "";
    if (action == "insert_highscore" || action == "get_highscores") return "POST " + action;
    if (req.path == protocol::REPLAY_PATH) return "POST " + req.path;
    return "POST other";
  }
  if (req.method != "GET" && req.method != "HEAD") return "other";
  if (req.path == "/" || req.path == "/api/maps" || req.path == "/api/scores" || req.path == "/healthz" ||
      req.path == "/metrics")
    return "GET " + req.path;
  if (req.path.rfind("/map/", 0) == 0 && req.path.size() > 5) return "GET /map/{name}";
  if (req.path.rfind("/replays/", 0) == 0) return "GET /replays/{id}.rec";
  if (req.path.rfind("/operator", 0) == 0) return "GET /operator";
  return "other";
}

// "01:CHECKSUM WRONG" as a label value: "CHECKSUM_WRONG".
std::string code_name(int code) {
  std::string name = protocol::error_message(code);
  if (const auto colon = name.find(':'); colon != std::string::npos) name.erase(0, colon + 1);
  std::replace(name.begin(), name.end(), ' ', '_');
  return name.empty() ? "code_" + std::to_string(code) : name;
}

// When the calling thread's request reached its first handler, for the duration histogram.
struct RequestClock {
  const void* id = nullptr;
  std::chrono::steady_clock::time_point start;
};
thread_local RequestClock request_clock;

}  // namespace

// The game's answer to a database failure; the failure itself goes to the log.
std::string ScoreService::store_failed(const StoreError& e) {
  const int code = e.connect() ? protocol::DATABASE_CONNECT_ERROR : protocol::DATABASE_GET_ERROR;
  metrics_.store_error(e.connect() ? "connect" : "statement");
  scores_log::error(protocol::error_message(code) + ": " + e.what());
  return protocol::position_answer(code);
}

std::vector<GameMap> scan_game_maps(const std::string& game_root, std::ostream& log) {
  namespace fs = std::filesystem;
  std::vector<GameMap> out;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(game_root) / "data", ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    const auto sum = map_data_checksum(game_root, name);
    std::string title;
    if (!sum || !time_attack_level(it->path(), title)) continue;
    if (!servable_map_name(name)) {
      log << "skipping level folder \"" << name << "\": its name cannot travel in a highscore request\n";
      continue;
    }
    out.push_back({name, *sum, title});
  }
  std::sort(out.begin(), out.end(), [](const GameMap& a, const GameMap& b) { return a.name < b.name; });
  return out;
}

ScoreService::ScoreService(StoreFactory open_store, std::vector<GameMap> maps, ServiceOptions options)
    : open_store_(std::move(open_store)), options_(std::move(options)), own_limit_(options_.insert_limit) {
  http::ServerLimits limits;
  limits.workers = std::max(1, options_.threads);
  limits.max_connections = static_cast<std::size_t>(std::max(1, options_.max_connections));
  limits.request_timeout = options_.request_timeout;
  limits.idle_timeout = options_.idle_timeout;
  limits.upload_path = std::string(protocol::REPLAY_PATH);
  limits.max_upload_body = protocol::MAX_REPLAY_BYTES;
  server_ = std::make_unique<http::Server>(limits);
  for (auto& m : maps) {
    maps_[m.name] = m.checksum;
    titles_[m.name] = m.title;
  }
  if (!options_.verify.game_binary.empty())
    verifier_ = std::make_unique<Verifier>(
        options_.verify, [this](const Record& r, std::string_view proof, const std::string& note) {
          store().set_proof(r.id, proof, note);
        });
  routes();
}

ScoreService::~ScoreService() { stop(); }

std::string ScoreService::title_of(const std::string& map) const {
  const auto it = titles_.find(map);
  return it != titles_.end() && !it->second.empty() ? it->second : map;
}

int ScoreService::start() {
  server_->set_connection_counter([this](int change) {
    if (change > 0) {
      metrics_.connection_opened();
    } else {
      metrics_.connection_closed();
    }
  });
  const int port = server_->start(options_.bind, options_.port);
  queue_unjudged();
  return port;
}

Verifier::Counts ScoreService::replay_counts() const { return verifier_ ? verifier_->counts() : Verifier::Counts{}; }

void ScoreService::queue_unjudged() {
  if (!verifier_) return;
  try {
    int queued = 0;
    for (const auto& r : store().unjudged_uploads(options_.verify.queue)) {
      const auto bytes = store().upload(r.id, protocol::PROOF_UNVERIFIED);
      if (bytes && verifier_->offer({r, *bytes})) ++queued;
    }
    if (queued > 0) scores_log::note("replay", std::to_string(queued) + " uploads left unjudged are queued again");
  } catch (const StoreError& e) {
    scores_log::error(std::string("the uploads left unjudged cannot be read: ") + e.what());
  }
}

std::vector<Record> ScoreService::shown_page(const std::string& map, int start, int count, bool verified_only) {
  return store().proof_page(map, start, count, verified_only ? protocol::PROOF_VERIFIED : std::string_view());
}

void ScoreService::upload_replay(const http::Request& req, http::Response& res) {
  const std::string map = req.get_param_value("map"), key = req.get_param_value("key");
  const bool key_ok = key.size() == 8 && std::all_of(key.begin(), key.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
                      });
  if (!servable_map_name(map) || !key_ok)
    return error_answer(req, res, 400, "expected map=NAME and key=the insert's 8 hex digits, and the recording as the body");
  if (req.body.size() > protocol::MAX_REPLAY_BYTES)
    return error_answer(req, res, 413, "a recording may have at most " + std::to_string(protocol::MAX_REPLAY_BYTES) + " bytes");
  if (req.body.rfind("PELLARON-RECORDING ", 0) != 0)
    return error_answer(req, res, 400, "the body is not a Pellaron recording");
  if (!verifier_) return error_answer(req, res, 503, "this service does not replay recordings");
  bool has_upload = false;
  const auto record = store().keyed_record(map, key, has_upload);
  if (!record) return error_answer(req, res, 404, "no record of " + map + " was inserted with the key " + key);
  if (has_upload || record->proof != protocol::PROOF_UNVERIFIED)
    return error_answer(req, res, 409, "a recording was uploaded for this record already");
  if (!verifier_->reserve()) {
    res.set_header("Retry-After", "60");
    return error_answer(req, res, 503, "the replay queue is full; the record stays unverified");
  }
  bool added = false;
  try {
    added = store().add_upload(record->id, req.body);
  } catch (...) {
    verifier_->release();
    throw;
  }
  if (!added) {
    verifier_->release();
    return error_answer(req, res, 409, "a recording was uploaded for this record already");
  }
  verifier_->submit({*record, req.body});
  res.status = 202;
  send_json(res, {{"id", record->id}, {"state", std::string(protocol::PROOF_UNVERIFIED)}, {"queued", replay_counts().waiting}}, 202);
}

void ScoreService::wait() { server_->wait(); }

void ScoreService::stop() { server_->stop(); }

ScoreStore& ScoreService::store() {
  std::lock_guard<std::mutex> lock(store_mutex_);
  if (store_) return *store_;
  // A database that is down is asked again at most once a second, not by every request.
  const auto now = std::chrono::steady_clock::now();
  if (last_open_try_ == std::chrono::steady_clock::time_point{} || now - last_open_try_ >= std::chrono::seconds(1)) {
    last_open_try_ = now;
    try {
      store_ = open_store_();
      if (store_) return *store_;
      open_error_ = "no store";
    } catch (const std::exception& e) {
      open_error_ = e.what();
    }
  }
  throw StoreError(true, "cannot open the database: " + open_error_);
}

LimitVerdict ScoreService::charge_insert(const std::string& address) {
  if (options_.insert_limit <= 0) return {};
  if (const auto shared = store().charge_insert(address, options_.insert_limit)) return *shared;
  return own_limit_.charge(address);
}

std::string ScoreService::answer(std::string_view query, const std::string& address, int* retry_after) {
  const std::string action = protocol::query_action(query);
  if (action == "insert_highscore") return insert(query, address, retry_after);
  if (action == "get_highscores") return get(query);
  return protocol::position_answer(protocol::NO_ACTION);
}

std::string ScoreService::insert(std::string_view query, const std::string& address, int* retry_after) {
  std::string refusal;
  try {
    const int code = insert_code(query, address, refusal, retry_after);
    metrics_.insert(code > 0 ? "accepted" : refusal.empty() ? code_name(code) : refusal);
    return protocol::position_answer(code);
  } catch (const StoreError& e) {
    metrics_.insert(code_name(e.connect() ? protocol::DATABASE_CONNECT_ERROR : protocol::DATABASE_GET_ERROR));
    return store_failed(e);
  }
}

int ScoreService::insert_code(std::string_view query, const std::string& address, std::string& refusal,
                              int* retry_after) {
  using namespace protocol;
  InsertRequest in = parse_insert_query(query);
  if (in.error) return in.error;
  Record& r = in.record;
  const auto nick = nick_to_utf8(r.nick);
  if (!nick || r.nick.size() > 20) return INVALID_CHARS;
  r.nick = *nick;
  // A nick of blanks alone shows as an empty row: it is no nick, as an empty one is not.
  if (r.nick.find_first_not_of(' ') == std::string::npos) return MISSING_DATA;
  if (std::find(options_.versions.begin(), options_.versions.end(), r.version) == options_.versions.end())
    return INVALID_OPTIONS;
  if (r.time <= 0 || r.time > MAX_RECORD_TIME_MS || r.score < 0 || r.score > MAX_RECORD_SCORE) return DATATYPE_WRONG;
  const auto served = maps_.find(r.map);
  if (served == maps_.end() || served->second != r.checksum) return CHECKSUM_WRONG;
  // Only a record that would be stored counts against its sender, so a client's broken requests never
  // use up a player's inserts.
  const LimitVerdict limit = charge_insert(address);
  if (!limit.allowed) {
    refusal = "rate_limited";
    if (retry_after) *retry_after = static_cast<int>(limit.retry_after.count());
    return TOO_MANY_INSERTS;
  }
  r.date = now_seconds();
  return store().insert(r);
}

std::string ScoreService::get(std::string_view query) {
  using namespace protocol;
  const GetRequest g = parse_get_query(query);
  if (g.error) return position_answer(g.error);
  // The same answer from every store for a name no table can have.
  if (!servable_map_name(g.map)) return "[records=0]";
  try {
    const auto records = store().page(g.map, g.start, g.count);
    // The game takes an empty last line for a dead server, so an empty page still says something.
    if (records.empty()) return "[records=0]";
    return records_answer(for_game(records));
  } catch (const StoreError& e) {
    return store_failed(e);
  }
}

std::vector<MapCount> ScoreService::map_list() {
  std::map<std::string, int> counts;
  for (const auto& [name, sum] : maps_) counts[name] = 0;
  for (const auto& m : store().maps()) counts[m.map] = m.records;
  std::vector<MapCount> out;
  for (const auto& [name, n] : counts) out.push_back({name, n});
  return out;
}

void ScoreService::routes() {
  auto& svr = *server_;

  svr.set_pre_routing_handler([](const http::Request& req) {
    scores_log::request_started(&req, req.remote_addr, route_of(req));
    request_clock = {&req, std::chrono::steady_clock::now()};
  });
  svr.set_logger([this](const http::Request& req, const http::Response& res) {
    scores_log::request_answered(&req, req.remote_addr, route_of(req), res.status);
    double seconds = -1;
    if (request_clock.id == &req)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - request_clock.start).count();
    request_clock = {};
    metrics_.request(route_pattern(req), res.status, seconds);
  });
  // Errors the library answers itself (no such page, a malformed or oversized request) get the route's
  // format too; an answer a route has written already stays.
  svr.set_error_handler([](const http::Request& req, http::Response& res) {
    if (!res.body.empty()) return;
    error_answer(req, res, res.status, "");
  });
  // A database failure on a page or in the JSON ends its route here; the game's actions answer theirs
  // with its codes themselves.
  svr.set_exception_handler([this](const http::Request& req, http::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const StoreError& e) {
      metrics_.store_error(e.connect() ? "connect" : "statement");
      scores_log::error(e.what());
      // The page would otherwise have to show an empty table for a database that could not say.
      error_answer(req, res, 503, e.connect() ? "The database cannot be reached." : "The database cannot answer.");
    } catch (const std::exception& e) {
      metrics_.store_error("other");
      scores_log::error(e.what());
      error_answer(req, res, 500, "");
    } catch (...) {
      scores_log::error("an exception of unknown type");
      error_answer(req, res, 500, "");
    }
  });

  // Before the game's catch-all: the recording of a game whose insert was answered.
  svr.Post(std::string(protocol::REPLAY_PATH), [this](const http::Request& req, http::Response& res) {
    upload_replay(req, res);
  });

  // The game posts to whatever script its settings name; the query is in the target and the body.
  svr.Post(".*", [this](const http::Request& req, http::Response& res) {
    std::string_view query;
    const auto mark = req.target.find('?');
    if (mark != std::string::npos) {
      query = std::string_view(req.target).substr(mark);
    } else {
      query = req.body;
    }
    int retry_after = 0;
    res.set_content(answer(query, req.remote_addr, &retry_after), "text/plain");
    // The refusal of the limit is told in HTTP's terms too, for proxies and scripts.
    if (retry_after > 0) {
      res.status = 429;
      res.set_header("Retry-After", std::to_string(retry_after));
    }
  });

  svr.Get("/", [this](const http::Request& req, http::Response& res) {
    const bool verified_only = verified_param(req);
    std::vector<MapBoard> boards;
    for (const auto& m : map_list()) {
      MapBoard b{m.map, title_of(m.map), m.records, {}};
      if (m.records > 0) b.top = shown_page(m.map, 1, 10, verified_only);
      boards.push_back(std::move(b));
    }
    res.set_content(render_index(boards, verified_only), "text/html; charset=utf-8");
  });

  // A verified record's recording, to watch with pellaron --replay FILE.
  svr.Get("/replays/(.+)", [this](const http::Request& req, http::Response& res) {
    const auto id = record_id(req.matches[1]);
    const auto bytes = id ? store().upload(*id, protocol::PROOF_VERIFIED) : std::nullopt;
    if (!bytes) return error_answer(req, res, 404, "No verified record has this recording.");
    send_recording(res, *id, *bytes);
  });

  // The operator's view of rejected records and their recordings: answered to this machine only.
  svr.Get("/operator", [this](const http::Request& req, http::Response& res) {
    if (!loopback(req.remote_addr)) return error_answer(req, res, 403, "This page is shown on the service's own machine only.");
    std::vector<Record> rejected;
    for (const auto& m : map_list()) {
      auto some = store().proof_page(m.map, 1, 1000, protocol::PROOF_REJECTED);
      rejected.insert(rejected.end(), some.begin(), some.end());
    }
    res.set_content(render_rejected_page(rejected), "text/html; charset=utf-8");
  });
  svr.Get("/operator/replays/(.+)", [this](const http::Request& req, http::Response& res) {
    if (!loopback(req.remote_addr)) return error_answer(req, res, 403, "This page is shown on the service's own machine only.");
    const auto id = record_id(req.matches[1]);
    const auto bytes = id ? store().upload(*id, protocol::PROOF_REJECTED) : std::nullopt;
    if (!bytes) return error_answer(req, res, 404, "No rejected record has this recording.");
    send_recording(res, *id, *bytes);
  });

  svr.Get("/map/(.+)", [this](const http::Request& req, http::Response& res) {
    const std::string map = req.matches[1];
    const auto page = number_param(req, "page", 1, 1, 1000000);
    if (!page) return error_answer(req, res, 400, "The page number is not a number.");
    if (!servable_map_name(map)) return error_answer(req, res, 404, "No map is called \"" + map + "\".");
    ScoreStore& s = store();
    const int total = s.count(map);
    if (total == 0 && maps_.count(map) == 0) return error_answer(req, res, 404, "No map is called \"" + map + "\".");
    const int size = std::max(1, options_.page_size);
    // A page past the end shows the last one, as a link kept from a longer table expects some records.
    const int last = std::max(1, (total + size - 1) / size);
    const int shown = std::min(*page, last);
    const bool verified_only = verified_param(req);
    const auto records = shown_page(map, (shown - 1) * size + 1, size, verified_only);
    res.set_content(render_map_page(map, title_of(map), total, shown, size, records, verified_only),
                    "text/html; charset=utf-8");
  });

  // For a load balancer or systemd watchdog script: one cheap query, plain text.
  svr.Get("/healthz", [this](const http::Request&, http::Response& res) {
    try {
      store().check_reachable();
      res.set_content("ok\n", "text/plain");
    } catch (const std::exception& e) {
      const auto* store_error = dynamic_cast<const StoreError*>(&e);
      metrics_.store_error(!store_error ? "other" : store_error->connect() ? "connect" : "statement");
      scores_log::error(e.what());
      res.status = 503;
      res.set_content("unavailable: the database does not answer\n", "text/plain");
    }
  });

  // Answered on the I/O thread, so it still answers while every worker waits for the database.
  svr.Get(
      "/metrics",
      [this](const http::Request&, http::Response& res) {
        res.set_content(metrics_.exposition(), "text/plain; version=0.0.4; charset=utf-8");
      },
      http::Runs::io);

  svr.Get("/api/maps", [this](const http::Request&, http::Response& res) {
    nlohmann::json maps = nlohmann::json::array();
    for (const auto& m : map_list()) {
      nlohmann::json j{{"map", m.map}, {"records", m.records}, {"served", maps_.count(m.map) > 0}};
      if (const auto it = maps_.find(m.map); it != maps_.end()) j["checksum"] = it->second;
      maps.push_back(std::move(j));
    }
    send_json(res, {{"maps", maps}});
  });

  svr.Get("/api/scores", [this](const http::Request& req, http::Response& res) {
    const std::string map = req.get_param_value("map");
    const auto start = number_param(req, "start", 1, 1, 1000000000);
    const auto count = number_param(req, "count", 10, 1, 100);
    if (map.empty() || !start || !count)
      return error_answer(req, res, 400, "expected map=NAME, start from 1 and count from 1 to 100");
    nlohmann::json scores = nlohmann::json::array();
    int total = 0;
    if (servable_map_name(map)) {
      total = store().count(map);
      for (const auto& r : shown_page(map, *start, *count, verified_param(req))) scores.push_back(record_json(r));
    }
    send_json(res, {{"map", map}, {"start", *start}, {"count", *count}, {"total", total}, {"scores", scores}});
  });
}
