// The shared key/value format: line ends and editor line numbers, comment markers, entries and look-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "protocol/keyvalue.h"

using namespace std::string_literals;

namespace {

TEST(KeyValueLines, ZeroBytesEndLinesButEditorNumbersCountLineFeedsOnly) {
  const auto lines = keyvalue::numbered_lines("a: 1\0b: 2\r\n\n \x01\x1f \n c\r: 3 // x\n//all\nd"s);
  std::vector<std::pair<std::string, int>> got;
  for (const auto& l : lines) got.emplace_back(l.text, l.number);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"a: 1", 1}, {"b: 2", 1}, {"c: 3", 4}, {"d", 6}}));
}

TEST(KeyValueLines, CommentMarkerIsTheCallersAndAnEmptyOneCutsNothing) {
  // With "#" as the marker, "//" is ordinary text, "#x" empties its line so it is dropped, and the
  // blanks before "# w" are trimmed.
  EXPECT_EQ(keyvalue::lines("a: b // c\n#x\nk: v # w"s, "#"), (std::vector<std::string>{"a: b // c", "k: v"}));
  EXPECT_EQ(keyvalue::lines("a: b // c"s, ""), (std::vector<std::string>{"a: b // c"}));
  EXPECT_TRUE(keyvalue::lines(""s).empty());
}

TEST(KeyValueEntries, SplitAtTheFirstDelimiterOrNone) {
  struct Case {
    const char* line;
    const char* delimiter;
    const char* key;
    const char* value;
    bool delimited;
  } cases[] = {
      {" Speed :  12 ", ":", "Speed", "12", true}, {"TIME: 12:30", ":", "TIME", "12:30", true},
      {"HELLO", ":", "HELLO", "HELLO", false},     {":lonely", ":", "", "lonely", true},
      {"a => b = c", "=>", "a", "b = c", true},    {"a: b", "", "a: b", "a: b", false},
  };
  for (const auto& c : cases) {
    // Key and value are trimmed; with no delimiter, or an empty one, both hold the whole line and
    // delimited is false.
    const auto e = keyvalue::split_entry(c.line, c.delimiter);
    EXPECT_EQ(e.key, c.key) << c.line;
    EXPECT_EQ(e.value, c.value) << c.line;
    EXPECT_EQ(e.delimited, c.delimited) << c.line;
  }
}

TEST(KeyValueEntries, FindTakesTheFirstKeyInAnyCaseAndTellsEmptyFromMissing) {
  const auto lines = keyvalue::lines("[S]\nArcade: 0\nARCADE: 1\nEMPTY:\n[T]\nOTHER: x\n"s);
  // The tag matches the header "[S]" in any letter case.
  const auto s = keyvalue::select(lines, "s", 0);
  // The asked key is trimmed and compared in any case, and the first match "Arcade: 0" wins over
  // the later "ARCADE: 1".
  EXPECT_EQ(keyvalue::find(s, " arcade "), "0");
  // A present key with nothing after the delimiter gives an empty string, unlike a missing key,
  // which gives nullopt.
  EXPECT_EQ(keyvalue::find(s, "empty"), "");
  EXPECT_EQ(keyvalue::find(s, "other"), std::nullopt);
  // Under "ALL" the header lines are selected too: "[S]" has no delimiter, so it is its own key
  // and its own value.
  EXPECT_EQ(keyvalue::find(keyvalue::select(lines, "ALL", 0), "[s]"), "[S]");
  EXPECT_EQ(keyvalue::find(keyvalue::select(lines, "all", 0), "arcade"), std::nullopt);
}

TEST(KeyValueText, TrimLowerAndIntegers) {
  // Bytes up to the blank are cut from both ends, but 0x7F is kept.
  EXPECT_EQ(trim_blanks("\x01\t A b \x7f\r\x1f"), "A b \x7f");
  // Only A to Z change: the bytes on each side of them and high bytes stay.
  EXPECT_EQ(lower_ascii("AZaz\xC4@["), "azaz\xC4@[");
  // Traced: "$" reads hex, "%" reads binary up to the first other digit ("101" is 5), a sign
  // followed by a blank gives 0, and values out of range clamp to the int32 bounds.
  const std::pair<const char*, int32_t> ints[] = {{"12abc", 12},        {"$1f", 31},     {"$", 0},     {"%1012", 5},
                                                  {" \t-4", -4},        {"+ 5", 0},      {"abc", 0},   {"-$10", -16},
                                                  {"4294967296", 2147483647}, {"-2147483649", -2147483647 - 1}};
  for (const auto& [text, value] : ints) EXPECT_EQ(text_to_int(text), value) << text;
}

}  // namespace

namespace {

// What select() takes for every tag and start: the plain reading of every header, line by line.
void expect_index_selects_as_the_scan(const std::vector<std::string>& lines, const std::vector<std::string>& tags) {
  // Minimums from -1 to two past the section count also test starts below and beyond every
  // section.
  const keyvalue::SectionIndex index(lines);
  const int sections = static_cast<int>(index.section_count());
  for (const auto& tag : tags)
    for (int min = -1; min <= sections + 1; ++min)
      ASSERT_EQ(keyvalue::select(lines, index, tag, min), keyvalue::select(lines, tag, min))
          << "tag " << testing::PrintToString(tag) << " from " << min;
}

}  // namespace

// The index answers every selection as the scan of all headers does: names in any letter case, several names
// and brackets in one header, a name that is a part of another, names holding "[" or "]", duplicates.
TEST(KeyValueSections, IndexSelectsWhatTheScanSelects) {
  // Headers holding several names, stray brackets, names that are prefixes of others and repeats
  // of "[A]".
  const std::vector<std::string> lines = {
      "before: 1", "[A]",     "a: 1", "foo [b] bar [A]", "b: 2", "[a]",   "a: 3", "[LEVEL_10]", "x: 10",
      "[level_1]", "x: 1",    "[[c]", "c: 1",            "[d[e]]", "d: 1", "[]",    "e: 0",       "[open",
      "o: 1",      "NAME: [x]", "[A][a]", "z: 9",        "[x]y]",  "[A]",
  };
  expect_index_selects_as_the_scan(lines, {"A", "a", "b", "B", "LEVEL_1", "level_10", "c", "[c", "d[e", "e", "e]",
                                           "", "open", "x", "x]y", "y", "]", "[", "nowhere", "ALL", "all"});
}

TEST(KeyValueSections, IndexSelectsWhatTheScanSelectsInRandomBytes) {
  std::mt19937 rng(5);
  const char alphabet[] = {'[', ']', 'a', 'A', 'b', ' ', ':', '\n'};
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += alphabet[rng() % sizeof alphabet];
  // Random brackets, blanks and line feeds make many malformed and repeated headers.
  const std::vector<std::string> lines = keyvalue::lines(bytes);
  std::vector<std::string> tags = {"a", "A", "b", "ab", "a[b", "[a", "", "a]"};
  // Each header's own name is added as a tag, so the tags include names that really occur.
  for (const auto& l : lines)
    if (keyvalue::is_header(l)) tags.push_back(keyvalue::section_name(l));
  // At most 60 tags, as each one is compared at every start.
  tags.resize(std::min<std::size_t>(tags.size(), 60));
  expect_index_selects_as_the_scan(lines, tags);
}
