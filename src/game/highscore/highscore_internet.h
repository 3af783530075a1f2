// The online highscore client: where the service lives, one bounded HTTP/1.0 exchange, insert and page requests.
#pragma once

#include <cstdint>
#include <string>

#include "highscore/highscore.h"
#include "protocol/protocol.h"

// The service the game talks to when the Host setting names none.
extern const char* const DEFAULT_HIGHSCORE_HOST;

// What the online client keeps while the program runs: where the service lives (from the settings) and what
// the last exchange found. Reset as a whole: online_client = {}.
struct OnlineClient {
  std::string HIGHSCORE_HOST = DEFAULT_HIGHSCORE_HOST;  // from the Host setting; "name" or "name:port"
  int HIGHSCORE_PORT = 80;                               // 80 unless the Host setting names a port
  std::string HIGHSCORE_SCRIPT = "/highscore.php";       // from the Script setting
  // How long the last exchange took (real milliseconds), and whether it reached the server.
  int last_exchange_ms = 0;
  bool last_exchange_connected = false;
  // Whether the last insert's answer carried a position ("[pos=...]"), i.e. the service judged the record.
  bool last_insert_judged = false;
  // The key field of the last insert: its recording's upload names the record by it.
  MaskKey last_insert_key{};
};
extern OnlineClient online_client;

class HighscoreInternet : public Highscore {
 public:
  static std::string& HIGHSCORE_HOST;
  static int& HIGHSCORE_PORT;
  static std::string& HIGHSCORE_SCRIPT;
  static int& last_exchange_ms;
  static bool& last_exchange_connected;
  static bool& last_insert_judged;

  // Longest wait for one whole exchange (lookup, connection, request and answer), and the most of an answer
  // read: the game stays responsive and bounded in memory whatever the server does.
  static constexpr int EXCHANGE_LIMIT_MS = 5000;
  static constexpr std::size_t MAX_ANSWER_BYTES = 1 << 20;
  static constexpr std::size_t MAX_TEXT_FIELD = HighscoreEntry::MAX_TEXT_FIELD;

  // Takes the Host setting apart into HIGHSCORE_HOST and HIGHSCORE_PORT.
  static void set_host(const std::string& host_setting);
  // One exchange: the last line of the answer, or "" (with a "Connection Error" box) on failure.
  static std::string send(const std::string& querry);
  // Submits a record: its position in the online table, or a negative code (with a "SERVER ERROR" box).
  static int insert(const HighscoreEntryPtr& entry);
  // Sends the recording of the game whose insert was answered last to the service (protocol::replay_request),
  // within what is left of the exchange limit after that insert. Nothing tells the player: a service that does
  // not know the request (404) is an older one, and any other failure only leaves the record unverified (a line
  // on standard error says why).
  static void upload_replay(const std::string& map, const std::string& recording);
  // A page of the map's online table by time from position start; sortby and typ are not used.
  static HighscorePage get(const std::string& map, int start, int count, const std::string& sortby, int typ);
  // The records of an answer (protocol::parse_records), numbered from start_position whatever their "pos"
  // fields say.
  static HighscorePage get_entries(const std::string& content, int start_position);
  // One record's "[name=value]" fields (protocol::fill_record).
  static void fill_entry(HighscoreEntry& e, const std::string& content);
};

// The current calendar time in POSIX seconds.
int CurrentTime();
