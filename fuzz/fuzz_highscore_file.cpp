// Fuzz target: a local highscore table file, read as a page and then given one more record.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "highscore/highscore.h"
#include "platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_temp_dir();
  platform_init(PlatformMode::Headless);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string map = "fz";
  fuzz::write_bytes(HighscoreLocal::file_path(map), data, size);
  const HighscorePage table = HighscoreLocal::loadFile(map);
  const HighscorePage page = HighscoreLocal::get(map, 2, 10, "0", 0);
  if (page.size() > 11) std::abort();
  HighscoreLocal::get(map, -5, 1 << 30, "0", 0);
  const int pos = HighscoreLocal::insert(HighscoreEntry::create(61000, 500, map, "fuzz:er", 1700000000, "1.36", 42));
  if (pos < 1 || pos > static_cast<int>(table.size()) + 1) std::abort();
  // The rewritten table holds every record it read and the new one.
  if (HighscoreLocal::loadFile(map).size() != table.size() + 1) std::abort();
  return 0;
}
