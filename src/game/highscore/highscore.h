// Highscore records, the sort both stores share, the local tables under data/highscore/ and the page on show.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "protocol/protocol.h"

class HighscoreEntry;
using HighscoreEntryPtr = std::shared_ptr<HighscoreEntry>;
using HighscorePage = std::vector<HighscoreEntryPtr>;

// One record. Columns of toArray/fromArray and of sorting: 0 time, 1 score, 2 map, 3 nick, 4 date,
// 5 version, 6 checksum.
class HighscoreEntry {
 public:
  int time = 0;      // length of the game in ms; lower is better
  int score = 0;
  int date = 0;      // POSIX seconds
  int checksum = 0;  // data checksum of the map's files
  int position = 0;  // 1-based rank in its table; set by get, never stored
  std::string map;
  std::string nick;
  std::string version;

  static constexpr int COLUMNS = 7;
  using Row = std::array<std::string, COLUMNS>;

  static HighscoreEntryPtr create(int time, int score, const std::string& map, const std::string& nick, int date,
                                  const std::string& version, int checksum);
  Row toArray() const;
  // Sets every field but position; numbers are read as the text files read them.
  void fromArray(const Row& row);

  // Longest map, nick or version text taken from the online service: a record shows on one table row.
  static constexpr std::size_t MAX_TEXT_FIELD = 100;
  // The record as it travels to and from the online service, every field; texts coming in are cut to
  // MAX_TEXT_FIELD.
  protocol::Record to_record() const;
  static HighscoreEntryPtr from_record(const protocol::Record& r);
};

class Highscore {
 public:
  // typ 0: a stable bubble sort, ascending by the integer value of column `index`; any other typ
  // keeps the order. The record objects stay where they are and take over the sorted contents,
  // so each keeps its own position.
  static HighscorePage& sort(HighscorePage& entry, int index, int typ);
};

// The table of one map in "data/highscore/<map>.txt", fastest first, never truncated.
class HighscoreLocal : public Highscore {
 public:
  // Stores the record in its map's table; returns its 1-based position there, or -1 when the table could
  // not be written (the table is then as before, and `why`, when given, says why).
  static int insert(const HighscoreEntryPtr& newEntry, std::string* why = nullptr);
  // A page from position `start` (below 1 counts as 1): positions start to start + count, which is
  // count + 1 records, when the table reaches that far, else start to the end. The game passes
  // sortby "0" and typ 0, which keep the table order. Positions are numbered from start.
  static HighscorePage get(const std::string& map, int start, int count, const std::string& sortby, int typ);
  // Every record of the map's file in file order, read in one pass; empty when there is no file. Each
  // section is one record, read from its own lines.
  static HighscorePage loadFile(const std::string& map);
  // Rewrites the map's file with the records in order (the folder is made when missing). False when the
  // file could not be written, with the reason in `why` (when given); the old file is then unchanged.
  static bool saveFile(const std::string& map, const HighscorePage& entry, std::string* why = nullptr);
  static std::string file_path(const std::string& map);
};

// The page the highscore screen shows, and the map (its folder) whose table it is from.
extern HighscorePage h;
extern std::string h_map;

// A record's time as the table shows it: hh:mm:ss (hours may grow past two digits), "--:--:--" for none.
std::string highscore_time_text(int ms);
