// The highscore protocol shared by the game and the service: hex, masking, requests, answers, checksums.
#include "protocol.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>

#include "protocol/keyvalue.h"

namespace {

// Upper-case digits only: is_hex_digit accepts just these, so lower-case hex in a query is refused
// as not hex rather than misread by HexToInt.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::string hex8(int32_t v) {
  // Reinterpreting as unsigned makes a negative value print as its 32 bits, so -1 gives "FFFFFFFF"
  // and 255 gives "000000FF", always exactly 8 digits.
  const uint32_t u = static_cast<uint32_t>(v);
  std::string s(8, '0');
  // Digit i takes the nibble at shift 28 - 4i: i = 0 shifts by 28 for the top nibble and i = 7
  // shifts by 0 for the lowest.
  for (int i = 0; i < 8; ++i) s[static_cast<std::size_t>(i)] = HEX_DIGITS[(u >> (28 - 4 * i)) & 15u];
  return s;
}

// Caller has checked that every character is a hex digit.
uint32_t read_hex8(std::string_view s) {
  uint32_t v = 0;
  // Each digit pushes the earlier ones four bits left, so more than 8 digits would lose the
  // leading ones; the callers pass the 8-digit time and score fields.
  for (char c : s) v = (v << 4) | static_cast<uint32_t>(HexToInt(static_cast<unsigned char>(c)));
  return v;
}

std::string hex_to_bytes(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  // The i + 1 < size test drops a trailing odd digit: "414" yields the single byte 0x41.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(HexToInt(static_cast<unsigned char>(hex[i])) * 16 +
                                    HexToInt(static_cast<unsigned char>(hex[i + 1]))));
  return out;
}

bool read_whole_file(const std::string& name, std::string& bytes) {
  std::error_code ec;
  // The error_code overload does not throw, so a missing path, a directory or a permission error
  // all just give false.
  if (!std::filesystem::is_regular_file(name, ec)) return false;
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching end of file sets eof and fail but not bad, so only a real read error makes this
  // false.
  return !in.bad();
}

// Both views point into the query given to split_params and live only as long as that text.
struct Param {
  std::string_view key, value;
};

// Splits on each "&", then each part on its first "=", with no percent-decoding; "a&&b=1" gives a
// with an empty value, an empty key, and b = "1", in order and with duplicates kept.
std::vector<Param> split_params(std::string_view query) {
  std::vector<Param> out;
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      out.push_back({part, {}});
    } else {
      out.push_back({part.substr(0, eq), part.substr(eq + 1)});
    }
    // The last part has no "&" after it, so the loop ends here; a trailing "&" leaves an empty
    // query and adds no part.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

const std::string_view* find_param(const std::vector<Param>& params, std::string_view key) {
  // The first match wins, so a repeated key keeps its first value; the pointer aims into params
  // and must not outlive it.
  for (const auto& p : params)
    if (p.key == key) return &p.value;
  return nullptr;
}

// A plain decimal number from 1 to 999999999, else none.
std::optional<int> positive_number(std::string_view s) {
  // Nine digits at most keeps v within int, since 999999999 fits; leading zeros pass, so "007"
  // gives 7 while "000" gives 0 and is refused below.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < 1) return std::nullopt;
  return v;
}

}  // namespace

// ---- Hex text and masking ----

std::string Hex2(int zahl) {
  // Masking with 255 wraps any int: -1 gives "FF" and 256 gives "00".
  const int b = zahl & 255;
  return {HEX_DIGITS[b >> 4], HEX_DIGITS[b & 15]};
}

std::string StringToHex(std::string_view satz) {
  std::string out;
  out.reserve(satz.size() * 2);
  // The cast keeps bytes above 127 as 128..255, so they print as "80".."FF".
  for (char c : satz) out += Hex2(static_cast<unsigned char>(c));
  return out;
}

// 58 is the code after '9', so '0' gives 0, 'A' (65) gives 10 and 'F' gives 15; lower-case 'a'
// would give 42.
int HexToInt(int character) { return character < 58 ? character - 48 : character - 55; }

std::string set_minlength(std::string content, int length) {
  // Only pads: content already at or beyond length, or any negative length, comes back unchanged;
  // "1F" with length 8 becomes "0000001F".
  if (static_cast<int>(content.size()) < length)
    content.insert(0, static_cast<std::size_t>(length) - content.size(), '0');
  return content;
}

std::string KODIERE(std::string_view text, const MaskKey& key) {
  int mask[4];
  // A zero key byte counts as 1; byte 1 gives 7459 % 256 = 35 and byte 2 gives 14918 % 256 = 70.
  for (int i = 0; i < 4; ++i) mask[i] = (std::max<int>(key[static_cast<std::size_t>(i)], 1) * 7459) % 256;
  std::string out;
  out.reserve(text.size());
  // Pair j uses mask[j % 4], so the fifth pair reuses the first mask byte; the loop stops once
  // fewer than two digits remain.
  for (std::size_t j = 0; 2 * j + 1 < text.size(); ++j) {
    const int b = HexToInt(static_cast<unsigned char>(text[2 * j])) * 16 +
                  HexToInt(static_cast<unsigned char>(text[2 * j + 1]));
    // Hex2 keeps the low 8 bits, so even non-hex input yields two hex digits per pair.
    out += Hex2(b ^ mask[j % 4]);
  }
  return out;
}

// ---- CRC-32 and the data checksum ----

namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Entry i is byte i shifted through eight bit steps of the reflected CRC-32 polynomial, as the
    // standard table-driven CRC-32 uses.
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

}  // namespace

const std::array<uint32_t, 256> crc_table = make_crc_table();

uint32_t crc32_bytes(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  // The register's low byte XOR the input byte picks the entry, and the register shifts right by
  // 8; with the all-ones start and final inversion, empty input gives 0.
  for (char c : bytes) crc = crc_table[(crc ^ static_cast<unsigned char>(c)) & 255u] ^ (crc >> 8);
  return ~crc;
}

uint32_t crc_file(const std::string& name) {
  std::string bytes;
  // A failed read gives 0, which checksum_add adds as nothing, so an absent picture leaves the sum
  // unchanged.
  if (!read_whole_file(name, bytes)) return 0;
  return crc32_bytes(bytes);
}

std::vector<std::string> preset_images(const std::string& file) {
  std::string bytes;
  // An unreadable presets file yields no images, adding no pictures to the checksum.
  if (!read_whole_file(file, bytes)) return {};
  const std::vector<std::string> lines = keyvalue::lines(bytes);
  std::vector<std::string> images;
  for (const auto& line : lines) {
    // One image per header line, so a name used by two sections yields the same image twice;
    // map_data_checksum skips the repeat.
    if (!keyvalue::is_header(line)) continue;
    // A preset is read from the first section of its name, whichever of them this header is.
    images.push_back(keyvalue::find(keyvalue::select(lines, keyvalue::section_name(line), 0), "image").value_or(""));
  }
  return images;
}

std::optional<int32_t> map_data_checksum(const std::string& root, const std::string& folder) {
  // Paths are plain concatenation, so root is expected without a trailing slash.
  const std::string dir = root + "/data/" + folder + "/";
  int32_t sum = 0;
  // The sum is addition modulo 2^32, so the file order does not change it, but any missing file
  // ends the whole checksum with none.
  for (const char* f : {"levels.txt", "config.txt", "airplanes.txt", "bombs.txt"}) {
    std::string bytes;
    if (!read_whole_file(dir + f, bytes)) return std::nullopt;
    sum = checksum_add(sum, crc32_bytes(bytes));
  }
  // Each loader adds a picture once, the first time a preset names it.
  const std::pair<const char*, const char*> kinds[] = {{"airplanes.txt", "/gfx/AIRPLANES/"},
                                                       {"bombs.txt", "/gfx/BOMBS/"}};
  // A preset without an IMAGE key gives "", whose path is the picture folder itself; crc_file
  // returns 0 for that as it is not a regular file.
  for (const auto& [presets, pictures] : kinds) {
    std::vector<std::string> seen;
    for (const auto& image : preset_images(dir + presets)) {
      // seen is per kind, so one file name listed by both airplanes and bombs is counted once in
      // each folder.
      if (std::find(seen.begin(), seen.end(), image) != seen.end()) continue;
      seen.push_back(image);
      sum = checksum_add(sum, crc_file(root + pictures + image));
    }
  }
  return sum;
}

namespace protocol {

std::string error_message(int code) {
  static const char* const messages[] = {"01:CHECKSUM WRONG",      "02:MISSING DATA",       "03:DATABASE GET ERROR",
                                         "04:DATABASE CONNECT ERROR", "05:INVALID OPTIONS",  "06:COL DOES NOT EXIST",
                                         "07:DATATYPE WRONG",      "08:STARTLINE WRONG",    "09:LINECOUNT WRONG",
                                         "10:INVALID CHARS",       "11:NO ACTION",
                                         "12:TOO MANY RECORDS, WAIT A MINUTE"};
  constexpr int kCodes = static_cast<int>(sizeof messages / sizeof messages[0]);
  // -1 maps to messages[0] and -12 to messages[11]; zero, positive values and anything below -12
  // give "".
  if (code > -1 || code < -kCodes) return "";
  return messages[-code - 1];
}

int32_t read_int(std::string_view text) { return text_to_int(text); }

std::string insert_query(const Record& r, const MaskKey& key) {
  const std::string map = KODIERE(StringToHex(r.map), key);
  const std::string nick = KODIERE(StringToHex(r.nick), key);
  const std::string version = KODIERE(StringToHex(r.version), key);
  // The checksum travels as its decimal text, sign included, so parse_insert_query reads it back
  // with an optional leading "-".
  const std::string checksum = KODIERE(StringToHex(std::to_string(r.checksum)), key);
  // hex8 already gives 8 digits, so set_minlength changes nothing here or for score.
  const std::string time = KODIERE(set_minlength(hex8(r.time), 8), key);
  const std::string score = KODIERE(set_minlength(hex8(r.score), 8), key);
  // The key field stays unmasked so the receiver can rebuild the mask from it before unmasking the
  // other fields.
  const std::string key_field = set_minlength(Hex2(key[0]) + Hex2(key[1]) + Hex2(key[2]) + Hex2(key[3]), 8);
  // Each length counts bytes and wraps at 256, so a 256-byte text announces 0; the parser's field
  // offsets depend on these lengths being exact.
  auto length = [](const std::string& field) { return Hex2(static_cast<int>((field.size() / 2) % 256)); };
  // Four length fields, then map, time, nick, score, key, version and checksum, the order
  // parse_insert_query takes them in.
  return "?action=insert_highscore&" + length(map) + length(nick) + length(version) + length(checksum) + map + time +
         nick + score + key_field + version + checksum;
}

std::string get_query(const std::string& map, int start, int count, const std::string& sortby) {
  std::string q = "?action=get_highscores&mapname=" + map + "&start=" + std::to_string(start) +
                  "&count=" + std::to_string(count) + "&sortby=" + sortby;
  // Blanks become "+" throughout the query; parse_get_query turns "+" back into blanks only in
  // mapname.
  std::replace(q.begin(), q.end(), ' ', '+');
  return q;
}

std::string game_request(std::string_view script, std::string_view query) {
  std::string r = "POST ";
  r += script;
  r += query;
  // Content-length counts only the query, not the two line ends that follow it.
  r += " HTTP/1.0\r\nContent-length: " + std::to_string(query.size()) + "\r\n\r\n";
  r += query;
  r += "\r\n\r\n";
  return r;
}

std::string query_action(std::string_view query) {
  const auto params = split_params(query);
  const auto* action = find_param(params, "action");
  return action ? std::string(*action) : std::string();
}

InsertRequest parse_insert_query(std::string_view query) {
  InsertRequest out;
  // Everything before the first "&", the action included, is skipped without checking.
  const auto amp = query.find('&');
  if (amp == std::string_view::npos) {
    out.error = MISSING_DATA;
    return out;
  }
  const std::string_view rest = query.substr(amp + 1);
  // Fewer than 8 digits cannot even hold the four two-digit length fields.
  if (rest.size() < 8) {
    out.error = MISSING_DATA;
    return out;
  }
  if (!std::all_of(rest.begin(), rest.end(), is_hex_digit)) {
    out.error = DATATYPE_WRONG;
    return out;
  }
  std::size_t len[4];
  for (int i = 0; i < 4; ++i)
    len[i] = 2 * static_cast<std::size_t>(HexToInt(rest[2 * i]) * 16 + HexToInt(rest[2 * i + 1]));
  // Lengths of 3, 4, 5 and 2 bytes expect 8 + 6 + 8 + 10 + 4 + 24 = 60 digits, the 24 being time,
  // score and key.
  const std::size_t expected = 8 + len[0] + len[1] + len[2] + len[3] + 3 * 8;
  if (rest.size() < expected || len[0] == 0 || len[1] == 0 || len[2] == 0 || len[3] == 0) {
    out.error = MISSING_DATA;
    return out;
  }
  // Checked after the short case, so text beyond the announced layout is DATATYPE_WRONG rather
  // than MISSING_DATA.
  if (rest.size() > expected) {
    out.error = DATATYPE_WRONG;
    return out;
  }
  std::size_t at = 8;
  // take cuts consecutive slices starting just after the length fields; the order below must match
  // insert_query.
  auto take = [&](std::size_t n) {
    const std::string_view f = rest.substr(at, n);
    at += n;
    return f;
  };
  const auto map = take(len[0]);
  const auto time = take(8);
  const auto nick = take(len[1]);
  const auto score = take(8);
  const auto key = take(8);
  const auto version = take(len[2]);
  const auto checksum = take(len[3]);
  // The key bytes come from the clear key field, and every masked field is unmasked with them.
  for (std::size_t i = 0; i < 4; ++i)
    out.key[i] = static_cast<unsigned char>(HexToInt(key[2 * i]) * 16 + HexToInt(key[2 * i + 1]));
  Record& r = out.record;
  r.key = std::string(key);
  r.map = hex_to_bytes(KODIERE(map, out.key));
  r.nick = hex_to_bytes(KODIERE(nick, out.key));
  r.version = hex_to_bytes(KODIERE(version, out.key));
  // The 8 unmasked digits are read unsigned and reinterpreted, so "FFFFFFFF" becomes -1.
  r.time = static_cast<int32_t>(read_hex8(KODIERE(time, out.key)));
  r.score = static_cast<int32_t>(read_hex8(KODIERE(score, out.key)));
  const std::string sum = hex_to_bytes(KODIERE(checksum, out.key));
  // Decimal means an optional "-" then 1 to 10 digits, so "-" alone fails and stoll neither throws
  // nor leaves int64 range.
  const std::size_t digits_from = !sum.empty() && sum[0] == '-' ? 1 : 0;
  const bool decimal = sum.size() > digits_from && sum.size() - digits_from <= 10 &&
                       std::all_of(sum.begin() + static_cast<std::ptrdiff_t>(digits_from), sum.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
  const int64_t value = decimal ? std::stoll(sum) : 0;
  // Ten digits can still exceed int32, so the range check rejects values like 9999999999.
  if (!decimal || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    out.error = DATATYPE_WRONG;
    return out;
  }
  r.checksum = static_cast<int32_t>(value);
  return out;
}

GetRequest parse_get_query(std::string_view query, int max_count) {
  GetRequest out;
  const auto params = split_params(query);
  // A repeated mapname keeps its first value.
  const auto* map = find_param(params, "mapname");
  if (!map || map->empty()) {
    out.error = MISSING_DATA;
    return out;
  }
  out.map = std::string(*map);
  // Only "+" is decoded; percent escapes stay as they are.
  std::replace(out.map.begin(), out.map.end(), '+', ' ');
  // An absent start or count keeps the defaults 1 and 10.
  if (const auto* start = find_param(params, "start")) {
    const auto v = positive_number(*start);
    if (!v) {
      out.error = STARTLINE_WRONG;
      return out;
    }
    out.start = *v;
  }
  if (const auto* count = find_param(params, "count")) {
    const auto v = positive_number(*count);
    // With max_count below 1 every given count is refused.
    if (!v || *v > max_count) {
      out.error = LINECOUNT_WRONG;
      return out;
    }
    out.count = *v;
  }
  if (const auto* sortby = find_param(params, "sortby")) {
    // Only "time" is accepted; an empty sortby is COL_DOES_NOT_EXIST too.
    if (*sortby != "time") {
      out.error = COL_DOES_NOT_EXIST;
      return out;
    }
  }
  return out;
}

std::string position_answer(int position) { return "[pos=" + std::to_string(position) + "]"; }

std::string position_text(std::string_view answer) {
  const auto at = answer.find("[pos=");
  if (at == std::string_view::npos) return "-1";
  // The text after "[pos=" is returned unchecked; with no "]" it runs to the end of the answer.
  const std::string_view rest = answer.substr(at + 5);
  return std::string(rest.substr(0, rest.find(']')));
}

std::string answer_line(std::string_view response) {
  std::string last, partial;
  for (char c : response) {
    // "a\nb\n" gives "b", but "x\n\n" gives "" because the empty last line wins.
    if (c == '\n' || c == '\0') {
      // Swapping then clearing moves the finished line into last without copying it.
      last.swap(partial);
      partial.clear();
    } else if (c != '\r') {
      partial.push_back(c);
    }
  }
  return partial.empty() ? last : partial;
}

std::string record_answer(const Record& r) {
  return "[[[map=" + r.map + "][version=" + r.version + "][checksum=" + std::to_string(r.checksum) +
         "][pos=" + std::to_string(r.position) + "][nick=" + r.nick + "][time=" + std::to_string(r.time) +
         "][score=" + std::to_string(r.score) + "][date=" + std::to_string(r.date) + "]]]";
}

std::string records_answer(const std::vector<Record>& records) {
  std::string out;
  for (const auto& r : records) out += record_answer(r);
  return out;
}

std::vector<Record> parse_records(std::string_view content, int start_position) {
  std::vector<Record> out;
  // The record cap keeps a huge answer from growing the result beyond MAX_PAGE_RECORDS.
  while (!content.empty() && out.size() < MAX_PAGE_RECORDS) {
    const auto open = content.find("[[");
    if (open == std::string_view::npos) break;
    const auto close = content.find("]]", open + 2);
    if (close == std::string_view::npos) break;
    Record r;
    // For "[[[map=a][pos=9]]]" the first "]]" is at 15, so fill_record sees "[map=a][pos=9]" with
    // its last bracket, and the stray "]" left after removing 17 characters holds no "[[".
    fill_record(r, content.substr(open + 2, close + 1 - (open + 2)));
    // Positions come from start and index, overwriting any pos field; the int64 sum and cap keep
    // INT32_MAX from wrapping.
    r.position = static_cast<int32_t>(
        std::min<int64_t>(int64_t{start_position} + static_cast<int64_t>(out.size()), INT32_MAX));
    out.push_back(std::move(r));
    content.remove_prefix(close + 2);
  }
  return out;
}

void fill_record(Record& r, std::string_view content) {
  while (true) {
    const auto open = content.find('[');
    if (open == std::string_view::npos) return;
    // An unclosed "[" ends the record; fields read before it stay filled.
    const auto close = content.find(']', open + 1);
    if (close == std::string_view::npos) return;
    const std::string_view field = content.substr(open + 1, close - open - 1);
    content.remove_prefix(close + 1);
    const auto eq = field.find('=');
    // A field without "=" is skipped, and a repeated name overwrites the earlier value.
    if (eq == std::string_view::npos) continue;
    const std::string_view name = field.substr(0, eq);
    const std::string_view value = field.substr(eq + 1);
    if (name == "map") {
      r.map = value;
    } else if (name == "version") {
      r.version = value;
    } else if (name == "nick") {
      r.nick = value;
    } else if (name == "checksum") {
      r.checksum = read_int(value);
    } else if (name == "pos") {
      r.position = read_int(value);
    } else if (name == "time") {
      r.time = read_int(value);
    } else if (name == "score") {
      r.score = read_int(value);
    } else if (name == "date") {
      // read_int yields an int32, so date never exceeds that range.
      r.date = read_int(value);
    }
  }
}

std::string key_hex(const MaskKey& key) {
  std::string out;
  // The same 8 digits insert_query sends as its key field.
  for (unsigned char b : key) out += Hex2(b);
  return out;
}

std::string replay_request(std::string_view map, const MaskKey& key, std::string_view recording) {
  std::string target(REPLAY_PATH);
  target += "?map=";
  for (const char ch : map) {
    const auto c = static_cast<unsigned char>(ch);
    // The unsigned char cast keeps isalnum defined for bytes above 127; every other byte, blank
    // included, becomes "%" and two hex digits.
    if (std::isalnum(c) || ch == '-' || ch == '_' || ch == '.') target += ch;
    else target += "%" + Hex2(c);
  }
  target += "&key=" + key_hex(key);
  // Unlike game_request, the body is the raw recording with no line ends after it, and
  // Content-Length counts it exactly.
  std::string out = "POST " + target + " HTTP/1.0\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                    std::to_string(recording.size()) + "\r\n\r\n";
  out += recording;
  return out;
}

std::string replay_record_line(const Record& r) {
  // Map and nick travel as hex so a blank in them cannot split the space-separated words
  // read_replay_record_line reads.
  return "record map=" + StringToHex(r.map) + " nick=" + StringToHex(r.nick) + " time=" + std::to_string(r.time) +
         " score=" + std::to_string(r.score);
}

std::optional<Record> read_replay_record_line(std::string_view line) {
  // A line shorter than "record " compares unequal and gives none.
  if (line.compare(0, 7, "record ") != 0) return std::nullopt;
  Record r;
  bool have[4] = {};
  std::string_view rest = line.substr(7);
  while (!rest.empty()) {
    const auto sp = rest.find(' ');
    const std::string_view word = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    const auto eq = word.find('=');
    // Every word must be name=value, so a double space (an empty word) or an unknown name makes
    // the whole line none.
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
    // An empty value counts as hex and gives an empty text.
    const bool hex = value.size() % 2 == 0 && std::all_of(value.begin(), value.end(), is_hex_digit);
    // Digits only, so a negative time or score is refused, and 10 digits keep stoll in range
    // before the INT32_MAX check.
    const bool number = !value.empty() && value.size() <= 10 &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (key == "map" && hex) {
      r.map = hex_to_bytes(value);
      have[0] = true;
    } else if (key == "nick" && hex) {
      r.nick = hex_to_bytes(value);
      have[1] = true;
    } else if ((key == "time" || key == "score") && number && std::stoll(std::string(value)) <= INT32_MAX) {
      (key == "time" ? r.time : r.score) = static_cast<int32_t>(std::stoll(std::string(value)));
      have[key == "time" ? 2 : 3] = true;
    } else {
      return std::nullopt;
    }
  }
  // All four of map, nick, time and score must appear; a repeated one overwrites the earlier
  // value.
  if (!(have[0] && have[1] && have[2] && have[3])) return std::nullopt;
  return r;
}

int response_status(std::string_view response) {
  if (response.compare(0, 5, "HTTP/") != 0) return 0;
  const auto sp = response.find(' ');
  // Three characters must follow the first space; "HTTP/1.0 20" gives 0.
  if (sp == std::string_view::npos || response.size() < sp + 4) return 0;
  int code = 0;
  for (std::size_t i = sp + 1; i < sp + 4; ++i) {
    if (response[i] < '0' || response[i] > '9') return 0;
    code = code * 10 + (response[i] - '0');
  }
  return code;
}

}  // namespace protocol
