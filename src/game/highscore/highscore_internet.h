// The online highscore client: where the service lives, one bounded HTTP/1.0 exchange, insert and page requests.
#pragma once

#include <cstdint>
#include <string>

#include "highscore/highscore.h"

// The service the game talks to when the Host setting names none.
extern const char* const DEFAULT_HIGHSCORE_HOST;

class HighscoreInternet : public Highscore {
 public:
  static std::string HIGHSCORE_HOST;    // from the Host setting; "name" or "name:port"
  static int HIGHSCORE_PORT;            // 80 unless the Host setting names a port
  static std::string HIGHSCORE_SCRIPT;  // from the Script setting

  // Longest wait for one whole exchange (connection, request and answer), and the limits of reading
  // an answer: the game stays responsive and bounded in memory whatever the server does.
  static constexpr int EXCHANGE_LIMIT_MS = 5000;
  static constexpr int RECORDS_LIMIT_MS = 5000;
  static constexpr std::size_t MAX_ANSWER_BYTES = 1 << 20;
  static constexpr std::size_t MAX_TEXT_FIELD = 100;

  // The monotonic clock, in milliseconds, that bounds exchanges and parsing. The real clock, because
  // the game's own clock stands still in headless runs while a socket blocks; tests may replace it.
  static int64_t (*clock_ms)();
  static int64_t real_clock_ms();
  // By that clock: how long the last exchange took, and whether it reached the server and heard a line.
  static int64_t last_exchange_ms;
  static bool last_exchange_connected;
  // Whether the last insert's answer carried a position ("[pos=...]"), i.e. the service judged the record.
  static bool last_insert_judged;

  // Takes the Host setting apart into HIGHSCORE_HOST and HIGHSCORE_PORT.
  static void set_host(const std::string& host_setting);
  // One exchange: the last line of the answer, or "" (with a "Connection Error" box) on failure.
  static std::string send(const std::string& querry);
  // Submits a record: its position in the online table, or a negative code (with a "SERVER ERROR" box).
  static int insert(const HighscoreEntryPtr& entry);
  // A page of the map's online table by time from position start; sortby and typ are not used.
  static HighscorePage get(const std::string& map, int start, int count, const std::string& sortby, int typ);
  // The records of an answer, numbered from start_position whatever their "pos" fields say.
  static HighscorePage get_entries(const std::string& content, int start_position);
  // One record's "[name=value]" fields.
  static void fill_entry(HighscoreEntry& e, const std::string& content);
};

// The current calendar time in POSIX seconds.
int CurrentTime();
