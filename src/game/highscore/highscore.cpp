// Highscore records, their shared sort and the local tables, one text file per map.
#include "highscore/highscore.h"

#include <cstdint>

#include "files/numtext.h"
#include "files/parser.h"
#include "platform.h"

HighscorePage h;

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
    std::vector<int> key(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) key[i] = text_to_int(rows[i][index]);
    for (std::size_t pass = 0; pass < rows.size(); ++pass) {
      bool swapped = false;
      for (std::size_t j = 0; j + 1 < rows.size(); ++j) {
        if (key[j] > key[j + 1]) {
          std::swap(key[j], key[j + 1]);
          std::swap(rows[j], rows[j + 1]);
          swapped = true;
        }
      }
      if (!swapped) break;
    }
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
  for (std::size_t i = 0; i < file->areas.size(); ++i) {
    file->set_content(file->areas[i], static_cast<int>(i));
    auto e = std::make_shared<HighscoreEntry>();
    e->nick = file->get("Nick", "");
    e->time = file->getint("Time", 0);
    e->score = file->getint("Score", 0);
    e->map = file->get("Map", "");
    e->date = file->getint("Date", 0);
    e->version = file->get("Version", "");
    e->checksum = file->getint("Checksum", 0);
    out.push_back(e);
  }
  return out;
}

void HighscoreLocal::saveFile(const std::string& map, const HighscorePage& entry) {
  // A player's first record must not be lost because the folder was never shipped.
  if (file_type(HIGHSCORE_DIR) != 2) {
    if (file_type("data") == 0) make_dir("data");
    make_dir(HIGHSCORE_DIR);
  }
  StreamPtr s = open_write(file_path(map));
  if (!s) return;
  int index = 0;
  for (const auto& e : entry) {
    if (!e) continue;
    write_line(s, std::string("[").append(std::to_string(index++)).append("]"));  // GCC 12: no false -Wrestrict
    write_line(s, "Nick: " + one_line(e->nick));
    write_line(s, "Time: " + std::to_string(e->time));
    write_line(s, "Score: " + std::to_string(e->score));
    write_line(s, "Map: " + one_line(e->map));
    write_line(s, "Date: " + std::to_string(e->date));
    write_line(s, "Version: " + one_line(e->version));
    write_line(s, "Checksum: " + std::to_string(e->checksum));
  }
  close_stream(s);
}

int HighscoreLocal::insert(const HighscoreEntryPtr& newEntry) {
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
  saveFile(map, table);
  return position;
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
