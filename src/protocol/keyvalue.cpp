// The key/value text format: line splitting, comments, trimming, sections, entries and numbers.
#include "protocol/keyvalue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

std::string trim_blanks(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return std::string(s.substr(a, b - a));
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

// Where a number's digits begin: after leading blanks and an optional sign.
std::size_t number_start(std::string_view s, bool& neg) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
  neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  return i;
}

}  // namespace

int32_t text_to_int(std::string_view s) {
  bool neg;
  std::size_t i = number_start(s, neg);
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i < s.size() && s[i] == '%') {
    base = 2;
    ++i;
  }
  // Accumulate in 64 bits and saturate, so absurd values in a player's file cannot overflow.
  const int64_t cap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    if (d >= base) break;
    value = value * base + d;
    if (value > cap) value = cap;
  }
  if (neg) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

float text_to_float(std::string_view s) {
  bool neg;
  const std::size_t i = number_start(s, neg);
  // from_chars reads only the plain decimal form and never depends on the locale.
  double d = 0.0;
  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  if (first == last || !((*first >= '0' && *first <= '9') || *first == '.')) return 0.0f;
  auto res = std::from_chars(first, last, d, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large saturates, too small becomes 0: strtod tells which (no program of ours changes the locale).
    d = std::strtod(std::string(first, res.ptr).c_str(), nullptr);
  } else if (res.ec != std::errc()) {
    return 0.0f;
  }
  if (!std::isfinite(d)) return 0.0f;
  if (d > std::numeric_limits<float>::max()) d = std::numeric_limits<float>::max();
  const float f = static_cast<float>(d);
  return neg ? -f : f;
}

namespace keyvalue {

std::vector<Line> numbered_lines(std::string_view bytes, std::string_view comment) {
  std::vector<Line> out;
  std::string raw;
  int number = 1;
  auto keep = [&] {
    if (!comment.empty()) {
      const auto c = raw.find(comment);
      if (c != std::string::npos) raw.resize(c);
    }
    std::string t = trim_blanks(raw);
    raw.clear();
    if (!t.empty()) out.push_back({std::move(t), number});
  };
  for (const char c : bytes) {
    if (c == '\n') {
      keep();
      ++number;
    } else if (c == '\0') {
      keep();  // ends a line for the reader, though an editor shows none
    } else if (c != '\r') {
      raw.push_back(c);
    }
  }
  keep();
  return out;
}

std::vector<std::string> lines(std::string_view bytes, std::string_view comment) {
  std::vector<std::string> out;
  for (Line& l : numbered_lines(bytes, comment)) out.push_back(std::move(l.text));
  return out;
}

bool is_header(std::string_view line) { return line.find('[') != std::string_view::npos; }

std::string section_name(std::string_view header) {
  const auto open = header.find('[');
  if (open == std::string_view::npos) return {};
  const auto close = header.find(']', open + 1);
  return std::string(header.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                             : close - open - 1));
}

std::vector<std::string_view> select(const std::vector<std::string>& lines, std::string_view tag, int min_number) {
  std::vector<std::string_view> out;
  if (tag == "ALL") {
    out.assign(lines.begin(), lines.end());
    return out;
  }
  std::string wanted = "[";
  wanted += lower_ascii(std::string(tag));
  wanted += ']';
  // 0: not yet in the section, 1: inside it, -1: past it.
  int found = 0;
  for (const auto& l : lines) {
    const bool header = is_header(l);
    if (header) --min_number;
    if (min_number < 0 && found == 0 && header && lower_ascii(l).find(wanted) != std::string::npos) {
      found = 1;
    } else if (found == 1 && header) {
      found = -1;
      break;
    } else if (found == 1) {
      out.push_back(l);
    }
  }
  return out;
}

SectionIndex::SectionIndex(const std::vector<std::string>& lines) : line_count_(lines.size()) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!is_header(l)) continue;
    const int k = static_cast<int>(header_lines_.size());
    header_lines_.push_back(i);
    // Every "[" followed by text without brackets and a "]": one pass, however many brackets the line holds.
    std::size_t open = std::string::npos;
    for (std::size_t j = 0; j < l.size(); ++j) {
      if (l[j] == '[') {
        open = j;
      } else if (l[j] == ']' && open != std::string::npos) {
        std::vector<int>& at = by_name_[lower_ascii(l.substr(open + 1, j - open - 1))];
        if (at.empty() || at.back() != k) at.push_back(k);
        open = std::string::npos;
      }
    }
  }
}

std::size_t SectionIndex::section_end(int k) const {
  const auto next = static_cast<std::size_t>(k) + 1;
  return next < header_lines_.size() ? header_lines_[next] : line_count_;
}

int SectionIndex::find(const std::vector<std::string>& lines, std::string_view tag, int min_number) const {
  const std::string wanted = "[" + lower_ascii(std::string(tag)) + "]";
  const auto holds = [&](int k) { return lower_ascii(lines[header_line(k)]).find(wanted) != std::string::npos; };
  const int first = std::max(min_number, 0);
  // A tag holding "]" can match across names: such tags are looked for the long way.
  if (tag.find(']') != std::string_view::npos) {
    for (int k = first; k < static_cast<int>(header_lines_.size()); ++k)
      if (holds(k)) return k;
    return -1;
  }
  // "[tag]" ends in a "]" whose name (the text after the last "[" before it) is the tag's text after its own
  // last "[": only headers holding that name can match, and for a tag without "[" each of them does.
  const auto open = tag.rfind('[');
  const std::string name = lower_ascii(std::string(open == std::string_view::npos ? tag : tag.substr(open + 1)));
  const auto it = by_name_.find(name);
  if (it == by_name_.end()) return -1;
  for (auto k = std::lower_bound(it->second.begin(), it->second.end(), first); k != it->second.end(); ++k)
    if (open == std::string_view::npos || holds(*k)) return *k;
  return -1;
}

std::vector<std::string_view> select(const std::vector<std::string>& lines, const SectionIndex& index,
                                     std::string_view tag, int min_number) {
  if (tag == "ALL") return std::vector<std::string_view>(lines.begin(), lines.end());
  const int k = index.find(lines, tag, min_number);
  if (k < 0) return {};
  return std::vector<std::string_view>(lines.begin() + static_cast<std::ptrdiff_t>(index.header_line(k) + 1),
                                       lines.begin() + static_cast<std::ptrdiff_t>(index.section_end(k)));
}

Entry split_entry(std::string_view line, std::string_view delimiter) {
  const auto d = delimiter.empty() ? std::string_view::npos : line.find(delimiter);
  if (d == std::string_view::npos) {
    std::string whole = trim_blanks(line);
    return {whole, whole, false};
  }
  return {trim_blanks(line.substr(0, d)), trim_blanks(line.substr(d + delimiter.size())), true};
}

std::optional<std::string> find(const std::vector<std::string_view>& selection, std::string_view name,
                                std::string_view delimiter) {
  const std::string key = lower_ascii(trim_blanks(name));
  for (const auto line : selection) {
    Entry e = split_entry(line, delimiter);
    if (lower_ascii(std::move(e.key)) == key) return std::move(e.value);
  }
  return std::nullopt;
}

}  // namespace keyvalue
