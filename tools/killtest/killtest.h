// Kill tests: the game's saves and the highscore service killed with SIGKILL at random moments, and what survives.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace killtest {

// ---- The game's three player files, saved by a child process that is killed mid-save. ----

struct SavesOptions {
  int kills = 1000;
  uint64_t seed = 1;
  std::string folder;    // an existing empty folder that will hold the run tree
  int max_delay_us = 0;  // longest wait before a kill; 0 picks twice a measured save cycle (at least 3 ms)
};

struct FileTally {
  std::string path;     // relative to the run tree
  int old_version = 0;  // the save in flight had not replaced the file yet
  int new_version = 0;  // the file held the most recent save begun
  int in_flight = 0;    // kills that landed while this file was being saved
  int failures = 0;
};

struct SavesReport {
  int kills = 0;
  int files_checked = 0;
  std::vector<FileTally> files;  // settings, profile, highscore table
  int kills_in_flight = 0;       // kills that landed while any save was in flight
  int failures = 0;
  int kills_leaving_temp = 0;  // kills after which a new temporary file lay beside a player file
  int most_temps_at_once = 0;
  int temps_at_end = 0;           // after the last kill, before any further save
  int temps_after_next_save = 0;  // after one more save of each file, as the next start of the game does
  int max_delay_us = 0;
  double cycle_ms = 0;                // one save of all three files, measured before the kills
  std::vector<std::string> problems;  // the first few failures, described
};

// Runs the whole test in options.folder; the working directory is restored afterwards.
SavesReport run_saves(const SavesOptions& options, std::ostream& log);
void print_saves(const SavesReport& r, std::ostream& out);

// ---- The highscore service killed while clients insert, then restarted on the same database. ----

struct ScoresOptions {
  std::string server;  // the pellaron-scores program
  std::string game;    // a game run tree whose data/ holds the map
  std::string map = "ta_blitz";
  std::string db = "sqlite";  // "sqlite" (a fresh file in folder) or a PostgreSQL connection string on this machine
  std::string folder;         // an existing folder for the database file and the service's logs
  int rounds = 20;
  int clients = 6;
  uint64_t seed = 1;
};

struct ScoresReport {
  int rounds = 0;
  long answered = 0;           // inserts answered with a rank
  long refused = 0;            // inserts answered with an error code
  std::map<int, long> refused_codes;
  long unanswered = 0;         // inserts whose connection failed or broke at a kill
  long in_flight_at_kill = 0;  // inserts sent and not yet answered when the service was killed
  long stored_unanswered = 0;  // unanswered inserts that were stored all the same
  long missing = 0;            // answered inserts not in the table after a restart
  long wrong = 0;              // answered inserts stored with other values, or more than once
  long records_in_table = 0;
  std::string error;  // why the test could not run (the service did not start, ...)
  std::vector<std::string> problems;
};

ScoresReport run_scores(const ScoresOptions& options, std::ostream& log);
void print_scores(const ScoresReport& r, std::ostream& out);

// Whether a PostgreSQL connection string stays on this machine: no host, a unix socket folder,
// localhost or 127.0.0.1. Refuses text libpq cannot read.
bool postgres_is_local(const std::string& conninfo);

}  // namespace killtest
