// Highscore records, their shared sort and the local tables, one text file per map.
#include "highscore/highscore.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "files/numtext.h"
#include "files/parser.h"
#include "platform.h"
#include "protocol/keyvalue.h"

HighscorePage h;
std::string h_map;

namespace {

const char* const HIGHSCORE_DIR = "data/highscore";

// A line break inside a value would split its record in the file, and a "[" would turn its line into the
// header of a record of its own (a damaged table can hand such values over); the value keeps its other bytes.
std::string one_line(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c == '[' ? '(' : c == ']' ? ')' : c);
  return out;
}

}  // namespace

HighscoreEntryPtr HighscoreEntry::create(int time, int score, const std::string& map, const std::string& nick,
                                         int date, const std::string& version, int checksum) {
  auto e = std::make_shared<HighscoreEntry>();
  e->time = time;
  e->score = score;
  e->map = map;
  e->nick = nick;
  e->date = date;
  e->version = version;
  e->checksum = checksum;
  return e;
}

HighscoreEntry::Row HighscoreEntry::toArray() const {
  return {std::to_string(time), std::to_string(score), map, nick, std::to_string(date), version,
          std::to_string(checksum)};
}

void HighscoreEntry::fromArray(const Row& row) {
  time = text_to_int(row[0]);
  score = text_to_int(row[1]);
  map = row[2];
  nick = row[3];
  date = text_to_int(row[4]);
  version = row[5];
  checksum = text_to_int(row[6]);
}

protocol::Record HighscoreEntry::to_record() const {
  protocol::Record r;
  r.time = time;
  r.score = score;
  r.map = map;
  r.nick = nick;
  r.version = version;
  r.checksum = checksum;
  r.position = position;
  r.date = date;
  return r;
}

HighscoreEntryPtr HighscoreEntry::from_record(const protocol::Record& r) {
  auto e = create(r.time, r.score, r.map.substr(0, MAX_TEXT_FIELD), r.nick.substr(0, MAX_TEXT_FIELD),
                  static_cast<int>(r.date), r.version.substr(0, MAX_TEXT_FIELD), r.checksum);
  e->position = r.position;
  return e;
}

HighscorePage& Highscore::sort(HighscorePage& entry, int index, int typ) {
  if (index < 0 || index >= HighscoreEntry::COLUMNS) return entry;
  std::vector<HighscoreEntry::Row> rows;
  rows.reserve(entry.size());
  for (const auto& e : entry) rows.push_back(e ? e->toArray() : HighscoreEntry::Row{});
  if (typ == 0) {
    // Ascending and stable (equal keys keep their order); n log n, so a fast record appended to a long
    // table does not cost a pass per place it climbs.
    std::vector<std::pair<int, std::size_t>> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order[i] = {text_to_int(rows[i][index]), i};
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HighscoreEntry::Row> sorted;
    sorted.reserve(rows.size());
    for (const auto& o : order) sorted.push_back(std::move(rows[o.second]));
    rows = std::move(sorted);
  }
  for (std::size_t i = 0; i < entry.size(); ++i)
    if (entry[i]) entry[i]->fromArray(rows[i]);
  return entry;
}

std::string HighscoreLocal::file_path(const std::string& map) { return std::string(HIGHSCORE_DIR) + "/" + map + ".txt"; }

HighscorePage HighscoreLocal::loadFile(const std::string& map) {
  HighscorePage out;
  ParserPtr file = Parser::create(file_path(map), 0, ":", "//");
  if (!file) return out;
  // One pass over the lines: each header starts a record, and a key's first line in it counts, as a
  // section look-up would find it.
  enum Field { NICK, TIME, SCORE, MAP, DATE, VERSION, CHECKSUM, FIELDS };
  static const char* const KEYS[FIELDS] = {"nick", "time", "score", "map", "date", "version", "checksum"};
  std::array<std::string, FIELDS> value;
  std::array<bool, FIELDS> seen{};
  const auto finish_record = [&] {
    auto e = std::make_shared<HighscoreEntry>();
    e->nick = value[NICK];
    e->time = text_to_int(value[TIME]);
    e->score = text_to_int(value[SCORE]);
    e->map = value[MAP];
    e->date = text_to_int(value[DATE]);
    e->version = value[VERSION];
    e->checksum = text_to_int(value[CHECKSUM]);
    out.push_back(std::move(e));
  };
  bool in_record = false;
  for (const std::string& line : file->whole_content) {
    if (keyvalue::is_header(line)) {
      if (in_record) finish_record();
      in_record = true;
      value = {};
      seen = {};
      continue;
    }
    if (!in_record) continue;
    keyvalue::Entry entry = keyvalue::split_entry(line, file->delimiter);
    const std::string key = lower_ascii(std::move(entry.key));
    for (int f = 0; f < FIELDS; ++f) {
      if (seen[f] || key != KEYS[f]) continue;
      seen[f] = true;
      value[f] = std::move(entry.value);
      break;
    }
  }
  if (in_record) finish_record();
  return out;
}

bool HighscoreLocal::saveFile(const std::string& map, const HighscorePage& entry, std::string* why) {
  // A player's first record must not be lost because the folder was never shipped.
  if (file_type(HIGHSCORE_DIR) != 2) {
    if (file_type("data") == 0) make_dir("data");
    make_dir(HIGHSCORE_DIR);
  }
  std::string bytes;
  int index = 0;
  for (const auto& e : entry) {
    if (!e) continue;
    bytes.append("[").append(std::to_string(index++)).append("]\r\n");
    bytes.append("Nick: ").append(one_line(e->nick)).append("\r\n");
    bytes.append("Time: ").append(std::to_string(e->time)).append("\r\n");
    bytes.append("Score: ").append(std::to_string(e->score)).append("\r\n");
    bytes.append("Map: ").append(one_line(e->map)).append("\r\n");
    bytes.append("Date: ").append(std::to_string(e->date)).append("\r\n");
    bytes.append("Version: ").append(one_line(e->version)).append("\r\n");
    bytes.append("Checksum: ").append(std::to_string(e->checksum)).append("\r\n");
  }
  return save_file(file_path(map), bytes, why);
}

int HighscoreLocal::insert(const HighscoreEntryPtr& newEntry, std::string* why) {
  // The sort moves contents between the objects, the new one's included: remember what to look for.
  const std::string map = newEntry->map, nick = newEntry->nick;
  const int time = newEntry->time;
  HighscorePage table = loadFile(map);
  table.push_back(newEntry);
  sort(table, 0, 0);
  int position = 1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& e = table[i];
    if (e->map == map && e->nick == nick && e->time == time) {
      position = static_cast<int>(i) + 1;
      break;
    }
  }
  // A rank in a table that was never written would mark someone else's record as the player's.
  return saveFile(map, table, why) ? position : -1;
}

HighscorePage HighscoreLocal::get(const std::string& map, int start, int count, const std::string& sortby, int typ) {
  HighscorePage table = loadFile(map);
  if (start < 1) start = 1;
  const int64_t n = static_cast<int64_t>(table.size());
  int64_t last = n;  // 1-based, inclusive
  if (static_cast<int64_t>(start) + count <= n) last = static_cast<int64_t>(start) + count;
  HighscorePage page;
  for (int64_t pos = start; pos <= last; ++pos) page.push_back(table[static_cast<std::size_t>(pos - 1)]);
  sort(page, sortby == "0" ? 1 : 0, typ == 0 ? 1 : 0);
  for (std::size_t i = 0; i < page.size(); ++i) page[i]->position = start + static_cast<int>(i);
  return page;
}
