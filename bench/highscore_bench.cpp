// Local highscore tables of 20,000 records: opening one and entering a new fastest record, each beside the
// earlier way of doing it (a section look-up from the top of the file for every record, and a bubble sort)
// as the baseline of the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/numtext.h"
#include "files/parser.h"
#include "highscore/highscore.h"
#include "platform.h"

namespace {

constexpr int RECORDS = 20000;

// A temporary working folder holding data/highscore/m.txt with `records` records, removed at the end.
class TableFolder {
 public:
  explicit TableFolder(int records) {
    old_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "pellaron-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    path_ = tmpl;
    std::filesystem::current_path(path_);
    HighscorePage table;
    for (int i = 1; i <= records; ++i)
      table.push_back(HighscoreEntry::create(i * 100, i, "m", "player" + std::to_string(i), 1700000000 + i, "1.36", 4711));
    ok_ = HighscoreLocal::saveFile("m", table);
  }
  ~TableFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  bool ok() const { return ok_; }

 private:
  std::filesystem::path old_;
  std::string path_;
  bool ok_ = false;
};

// The earlier reading: every record selected by its section's name, each selection scanning from the top.
HighscorePage load_by_section_lookup(const std::string& map) {
  HighscorePage out;
  ParserPtr file = Parser::create(HighscoreLocal::file_path(map), 0, ":", "//");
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

// The earlier sort: the records' rows, neighbours swapped while the left time is greater, pass after pass.
void bubble_sort_by_time(HighscorePage& entry) {
  std::vector<HighscoreEntry::Row> rows;
  for (const auto& e : entry) rows.push_back(e->toArray());
  std::vector<int> key(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) key[i] = text_to_int(rows[i][0]);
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
  for (std::size_t i = 0; i < entry.size(); ++i) entry[i]->fromArray(rows[i]);
}

// The loaded table as new objects (the sorts move contents between them) with a record faster than all.
HighscorePage with_new_fastest(const HighscorePage& table) {
  HighscorePage page;
  page.reserve(table.size() + 1);
  for (const auto& e : table) page.push_back(std::make_shared<HighscoreEntry>(*e));
  page.push_back(HighscoreEntry::create(1, 0, "m", "new", 0, "1.36", 4711));
  return page;
}

void BM_OpenTableBySectionLookup(benchmark::State& state) {
  TableFolder folder(static_cast<int>(state.range(0)));
  if (!folder.ok()) return state.SkipWithError("the table could not be written");
  for (auto _ : state) benchmark::DoNotOptimize(load_by_section_lookup("m"));
}

void BM_OpenTableOnePass(benchmark::State& state) {
  TableFolder folder(static_cast<int>(state.range(0)));
  if (!folder.ok()) return state.SkipWithError("the table could not be written");
  for (auto _ : state) benchmark::DoNotOptimize(HighscoreLocal::loadFile("m"));
}

// Entering a record faster than all others: the loaded table sorted with it (no file written).
void BM_SortNewFastestRecordBubble(benchmark::State& state) {
  TableFolder folder(static_cast<int>(state.range(0)));
  const HighscorePage table = HighscoreLocal::loadFile("m");
  for (auto _ : state) {
    HighscorePage page = with_new_fastest(table);
    bubble_sort_by_time(page);
    benchmark::DoNotOptimize(page.front()->time);
  }
}

void BM_SortNewFastestRecord(benchmark::State& state) {
  TableFolder folder(static_cast<int>(state.range(0)));
  const HighscorePage table = HighscoreLocal::loadFile("m");
  for (auto _ : state) {
    HighscorePage page = with_new_fastest(table);
    Highscore::sort(page, 0, 0);
    benchmark::DoNotOptimize(page.front()->time);
  }
}

}  // namespace

BENCHMARK(BM_OpenTableBySectionLookup)->Arg(RECORDS)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTableOnePass)->Arg(RECORDS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNewFastestRecordBubble)->Arg(RECORDS)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNewFastestRecord)->Arg(RECORDS)->Unit(benchmark::kMillisecond);
