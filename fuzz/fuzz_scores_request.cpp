// Fuzz target: the highscore service's answer to one game query, with an in-memory table behind it.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scores/service.h"

namespace {

// Keeps each map's records in rank order; small and bounded, so inputs do not pile up state.
class MemoryStore : public ScoreStore {
 public:
  int insert(const protocol::Record& r) override {
    auto& t = tables_[r.map];
    if (t.size() > 200) t.clear();
    std::size_t at = 0;
    while (at < t.size() && t[at].time <= r.time) ++at;
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), r);
    return static_cast<int>(at) + 1;
  }
  std::vector<protocol::Record> page(const std::string& map, int start, int count) override {
    std::vector<protocol::Record> out;
    const auto& t = tables_[map];
    for (int i = start - 1; i >= 0 && i < static_cast<int>(t.size()) && i < start - 1 + count; ++i) {
      out.push_back(t[static_cast<std::size_t>(i)]);
      out.back().position = i + 1;
    }
    return out;
  }
  int count(const std::string& map) override { return static_cast<int>(tables_[map].size()); }
  std::vector<MapCount> maps() override {
    std::vector<MapCount> out;
    for (const auto& [name, t] : tables_) out.push_back({name, static_cast<int>(t.size())});
    return out;
  }

 private:
  std::map<std::string, std::vector<protocol::Record>> tables_;
};

ScoreService* service() {
  static ScoreService* s = [] {
    ServiceOptions o;
    o.insert_limit = 0;
    // The maps the seed queries name, with the checksums they carry.
    std::vector<GameMap> maps{{"ta_blitz", 12345}, {"Green Hills", -7}};
    return new ScoreService([] { return std::make_unique<MemoryStore>(); }, maps, o);
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string query(reinterpret_cast<const char*>(data), size);
  const std::string answer = service()->answer(query, "127.0.0.1");
  // The game reads only the last line of the response: an answer must never span lines.
  if (answer.find('\n') != std::string::npos || answer.find('\r') != std::string::npos) std::abort();
  return 0;
}
