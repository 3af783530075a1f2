// The key tables of config.txt and levels.txt: docs/levels.md shows them as they are, and their defaults
// are values the level checker accepts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "campaign/level_keys.h"

namespace {

// The text between "<!-- BEGIN name -->" and "<!-- END name -->" in docs/levels.md.
std::string generated_block(const std::string& name) {
  std::ifstream in(std::string(PELLARON_SOURCE_DIR) + "/docs/levels.md");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const std::string begin = "<!-- BEGIN " + name + " -->\n", end = "<!-- END " + name + " -->";
  const auto b = text.find(begin);
  const auto e = text.find(end);
  if (b == std::string::npos || e == std::string::npos || e < b) return "(no block " + name + ")";
  return text.substr(b + begin.size(), e - b - begin.size());
}

// A failure prints the table as it should stand between the markers: paste it over the old one.
TEST(LevelKeys, TheDocumentShowsTheTables) {
  const struct {
    const char* block;
    std::span<const LevelKey> keys;
  } tables[] = {{"config.txt keys", config_keys()}, {"levels.txt keys", wave_keys()}};
  for (const auto& t : tables) {
    const std::string expected = key_table_markdown(t.keys);
    EXPECT_EQ(generated_block(t.block), expected)
        << "docs/levels.md is out of date; the block \"" << t.block << "\" should read:\n" << expected;
  }
}

TEST(LevelKeys, EveryNumberDefaultLiesInItsCheckedRange) {
  for (auto keys : {config_keys(), wave_keys()}) {
    for (const LevelKey& k : keys) {
      if ((k.kind != KeyKind::Int && k.kind != KeyKind::Float) || k.missing != Missing::Default) continue;
      SCOPED_TRACE(k.name);
      if (k.off_below_zero && k.def < 0) continue;
      EXPECT_GE(k.def, k.lo);
      EXPECT_LE(k.def, k.hi);
    }
  }
}

}  // namespace
