// Fuzz target: the online service's answer line as the game's client and the shared protocol read it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "highscore/highscore_internet.h"
#include "protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  const HighscorePage page = HighscoreInternet::get_entries(answer, 3);
  for (std::size_t i = 0; i < page.size(); ++i)
    if (!page[i] || page[i]->position != 3 + static_cast<int>(i)) std::abort();  // numbered from start
  HighscoreEntry e;
  HighscoreInternet::fill_entry(e, answer);
  if (e.nick.size() > HighscoreInternet::MAX_TEXT_FIELD || e.map.size() > HighscoreInternet::MAX_TEXT_FIELD)
    std::abort();

  const auto records = protocol::parse_records(answer, 1);
  if (records.size() > protocol::MAX_PAGE_RECORDS) std::abort();
  protocol::Record r;
  protocol::fill_record(r, answer);
  protocol::read_int(protocol::position_text(answer));
  return 0;
}
