// The online highscore client: where the service lives and one HTTP exchange with it.
#pragma once

#include <string>

// The service the game talks to when the Host setting names none.
extern const char* const DEFAULT_HIGHSCORE_HOST;

class HighscoreInternet {
 public:
  static std::string HIGHSCORE_HOST;    // from the Host setting; "name" or "name:port"
  static int HIGHSCORE_PORT;            // 80 unless the Host setting names a port
  static std::string HIGHSCORE_SCRIPT;  // from the Script setting

  // Takes the Host setting apart into HIGHSCORE_HOST and HIGHSCORE_PORT.
  static void set_host(const std::string& host_setting);
  // One exchange: the last line of the answer, or "" (with a "Connection Error" box) on failure.
  static std::string send(const std::string& querry);
};
