// The key/value text format of the game's data and save files, read the same by the game, the highscore
// protocol and the pellaron-scores service: lines, comments, sections, entries, numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Blanks and control bytes (codes up to space) removed from both ends.
std::string trim_blanks(std::string_view s);
// Only A to Z change: the files are 8-bit text and other bytes keep their meaning.
std::string lower_ascii(std::string s);
// Leading blanks skipped, optional sign, then decimal digits ("$" hexadecimal, "%" binary); anything
// after the number is ignored, no digits give 0. Out-of-range values saturate.
int32_t text_to_int(std::string_view s);
// Leading blanks skipped, optional sign, then the standard decimal form ("." point, optional exponent);
// text that does not begin with a number gives 0. Too large saturates, too small becomes 0.
float text_to_float(std::string_view s);

namespace keyvalue {

struct Line {
  std::string text;  // comment removed, trimmed, never empty
  int number = 0;    // as an editor counts lines: line feeds only, from 1
};

// The meaningful lines of a file's bytes. A line ends at a line feed, at a zero byte or at the end;
// carriage returns are dropped wherever they stand; everything from the first `comment` on is cut (an
// empty marker cuts nothing); the rest is trimmed, and lines left empty are dropped.
std::vector<Line> numbered_lines(std::string_view bytes, std::string_view comment = "//");
std::vector<std::string> lines(std::string_view bytes, std::string_view comment = "//");

// Any line holding "[" heads a section, whatever else it holds.
bool is_header(std::string_view line);
// The text between the first "[" and the first "]" after it; the rest of the line without a "]".
std::string section_name(std::string_view header);

// The lines a selection holds: every line (header lines too) for the tag "ALL", exactly so; otherwise
// the entry lines of the first section, at header position min_number or later (counted from 0), whose
// header holds "[" + tag + "]" in any letter case. Empty when no header qualifies.
std::vector<std::string_view> select(const std::vector<std::string>& lines, std::string_view tag, int min_number);

// The sections of a file's lines indexed by the names in their header lines, so that a selection finds its
// section without reading every header again: select() with an index gives what select() gives without one.
class SectionIndex {
 public:
  SectionIndex() = default;
  explicit SectionIndex(const std::vector<std::string>& lines);
  std::size_t line_count() const { return line_count_; }
  std::size_t section_count() const { return header_lines_.size(); }
  // The position (from 0) of the header select() takes for `tag` at min_number or later; -1 when none.
  // `lines` are those the index was made of.
  int find(const std::vector<std::string>& lines, std::string_view tag, int min_number) const;
  // Where the header line of section k stands among the lines, and the line after the section's last entry.
  std::size_t header_line(int k) const { return header_lines_[static_cast<std::size_t>(k)]; }
  std::size_t section_end(int k) const;

 private:
  std::size_t line_count_ = 0;
  std::vector<std::size_t> header_lines_;
  // Each "[name]" of a header line (no brackets inside it), lower-cased, with the sections that hold it.
  std::unordered_map<std::string, std::vector<int>> by_name_;
};
std::vector<std::string_view> select(const std::vector<std::string>& lines, const SectionIndex& index,
                                     std::string_view tag, int min_number);

struct Entry {
  std::string key;  // trimmed, case kept
  std::string value;  // trimmed, case kept
  bool delimited = false;
};
// Split at the first delimiter; a line without one (or an empty delimiter) is both key and value.
Entry split_entry(std::string_view line, std::string_view delimiter = ":");

// The value of the first line of `selection` whose key is `name` (any case, trimmed); none when no
// line has that key.
std::optional<std::string> find(const std::vector<std::string_view>& selection, std::string_view name,
                                std::string_view delimiter = ":");

}  // namespace keyvalue
