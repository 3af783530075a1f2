// The highscore protocol: hex and masking, the insert and page requests, answers and the data checksum.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "test_support.h"

using namespace protocol;
using namespace std::string_literals;

namespace {

// The nick is exactly 20 characters and the checksum is negative, so the length fields and the
// signed checksum text are both exercised; tests change single fields on copies of this record.
Record sample_record() {
  Record r;
  r.time = 61000;
  r.score = 500;
  r.map = "tundra";
  r.nick = "Twenty characters !!";
  r.version = "1.36";
  r.checksum = -123456789;
  return r;
}

// Drops everything up to and including the first '&', leaving the hex payload. With no '&', find
// gives npos, npos + 1 wraps to 0, and the whole query comes back.
std::string rest_of_insert(const std::string& query) { return query.substr(query.find('&') + 1); }

}  // namespace

// StringToHex writes two uppercase digits per byte, set_minlength pads on the left but never
// truncates, and Hex2 keeps only the low byte, so 0x1AB gives "AB".
TEST(ProtocolHex, HelpersOnKnownValues) {
  EXPECT_EQ(StringToHex("AB"), "4142");
  EXPECT_EQ(StringToHex(std::string("\xff\x01", 2)), "FF01");
  EXPECT_EQ(set_minlength("1F", 8), "0000001F");
  EXPECT_EQ(set_minlength("123456789", 8), "123456789");
  EXPECT_EQ(HexToInt('C'), 12);
  EXPECT_EQ(HexToInt('7'), 7);
  EXPECT_EQ(Hex2(0x1AB), "AB");
}

TEST(ProtocolHex, MaskingUsesTheKeysMaskBytesAndUndoesItself) {
  // Mask bytes: (max(r, 1) * 7459) mod 256, so 0 and 1 both give 0x23, 2 gives 0x46, 255 gives 0xDD.
  const MaskKey key{1, 0, 2, 255};
  // Masking "00" bytes shows the mask itself: 23, 23, 46, DD, then 23 again, because the fifth
  // byte wraps back to the key's first entry.
  EXPECT_EQ(KODIERE("0000000000", key), "232346DD23");
  EXPECT_EQ(KODIERE("000", key), "23");  // a trailing single digit is dropped
  const std::string text = StringToHex("Green Hills");
  EXPECT_NE(KODIERE(text, key), text);
  // Masking twice with the same key gives back the input, so one function both masks and unmasks.
  EXPECT_EQ(KODIERE(KODIERE(text, key), key), text);
}

TEST(ProtocolInsert, QueryLayoutAndLengthFields) {
  const MaskKey key{0x10, 0x20, 0x00, 0xFF};
  const std::string q = insert_query(sample_record(), key);
  ASSERT_EQ(q.rfind("?action=insert_highscore&", 0), 0u);
  const std::string rest = rest_of_insert(q);
  // map of 6 characters, nick of 20, version of 4, checksum "-123456789" of 10.
  EXPECT_EQ(rest.substr(0, 8), "0614040A");
  // Fields in order map, time, nick, score, key, version, checksum; the key travels in clear.
  EXPECT_EQ(rest.size(), 8u + 12 + 8 + 40 + 8 + 8 + 8 + 20);
  // The key starts after map (12 digits), lengths (8), time (8), nick (40) and score (8), at
  // offset 76, and is sent unmasked: {0x10, 0x20, 0x00, 0xFF} reads "102000FF".
  EXPECT_EQ(rest.substr(8 + 12 + 8 + 40 + 8, 8), "102000FF");
  // Each field is unmasked on its own from the key's first byte; 61000 is 0xEE48, padded to eight
  // digits.
  EXPECT_EQ(KODIERE(rest.substr(8 + 12, 8), key), "0000EE48");  // 61000
  EXPECT_EQ(KODIERE(rest.substr(8, 12), key), StringToHex("tundra"));
}

TEST(ProtocolInsert, RoundTripsEveryField) {
  for (const MaskKey& key : {MaskKey{0, 0, 0, 0}, MaskKey{1, 2, 3, 4}, MaskKey{255, 128, 7, 0}}) {
    Record r = sample_record();
    r.time = -5;  // the layout carries any 32-bit value; the service judges it
    r.score = 0x7FFFFFFF;
    // Building and parsing back must keep every field, including a negative time and the largest
    // positive score.
    const InsertRequest in = parse_insert_query(insert_query(r, key));
    ASSERT_EQ(in.error, 0);
    EXPECT_EQ(in.key, key);
    EXPECT_EQ(in.record.time, r.time);
    EXPECT_EQ(in.record.score, r.score);
    EXPECT_EQ(in.record.map, r.map);
    EXPECT_EQ(in.record.nick, r.nick);
    EXPECT_EQ(in.record.version, r.version);
    EXPECT_EQ(in.record.checksum, r.checksum);
  }
}

TEST(ProtocolInsert, MalformedQueriesGetTheirCodes) {
  const MaskKey key{9, 8, 7, 6};
  const std::string good = insert_query(sample_record(), key);
  const std::string head = good.substr(0, good.find('&') + 1);
  const std::string rest = rest_of_insert(good);
  std::string lower = rest;
  // The parser takes only uppercase hex digits; the ASSERT_NE below checks that the payload holds
  // a letter, so lowercasing really changes it.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, rest);
  Record no_nick = sample_record();
  no_nick.nick = "";
  // The checksum field is the last one: put there three bytes that unmask to "12x".
  const std::size_t sum_len = 2 * static_cast<std::size_t>(HexToInt(rest[6]) * 16 + HexToInt(rest[7]));
  std::string bad_sum = rest.substr(0, rest.size() - sum_len) + KODIERE(StringToHex("12x"), key);
  // The checksum length becomes 03 so the layout still adds up and only the non-numeric checksum
  // is wrong.
  bad_sum.replace(6, 2, "03");
  const struct {
    std::string query;
    int error;
  } cases[] = {
      {"?action=insert_highscore", MISSING_DATA},
      {head, MISSING_DATA},
      {head + "0614", MISSING_DATA},
      {good.substr(0, good.size() - 2), MISSING_DATA},
      {insert_query(no_nick, key), MISSING_DATA},
      {good + "00", DATATYPE_WRONG},
      {head + "0614040g" + rest.substr(8), DATATYPE_WRONG},
      {head + lower, DATATYPE_WRONG},
      {head + bad_sum, DATATYPE_WRONG},
  };
  // Absent payload, a cut length prefix, a truncated field and an empty nick count as missing
  // data; trailing bytes, a non-hex digit, lowercase hex and a non-numeric checksum count as a
  // wrong data type.
  for (const auto& c : cases) EXPECT_EQ(parse_insert_query(c.query).error, c.error) << c.query;
}

TEST(ProtocolGet, QueryMakesBlanksPlusAndParsesBack) {
  const std::string q = get_query("Green Hills", 1, 10);
  // The sort column "time" is always appended, and the space in the map name becomes '+'.
  EXPECT_EQ(q, "?action=get_highscores&mapname=Green+Hills&start=1&count=10&sortby=time");
  EXPECT_EQ(query_action(q), "get_highscores");
  const GetRequest g = parse_get_query(q);
  EXPECT_EQ(g.error, 0);
  EXPECT_EQ(g.map, "Green Hills");
  EXPECT_EQ(g.start, 1);
  EXPECT_EQ(g.count, 10);
}

TEST(ProtocolGet, BadParametersGetTheirCodes) {
  const struct {
    std::string query;
    int error;
  } cases[] = {
      {"?action=get_highscores&start=1&count=10", MISSING_DATA},
      {"?action=get_highscores&mapname=&start=1", MISSING_DATA},
      {"?action=get_highscores&mapname=a&start=0&count=10", STARTLINE_WRONG},
      {"?action=get_highscores&mapname=a&start=-3&count=10", STARTLINE_WRONG},
      {"?action=get_highscores&mapname=a&start=x&count=10", STARTLINE_WRONG},
      {"?action=get_highscores&mapname=a&start=1&count=0", LINECOUNT_WRONG},
      {"?action=get_highscores&mapname=a&start=1&count=101", LINECOUNT_WRONG},
      {"?action=get_highscores&mapname=a&start=1&count=99999999999", LINECOUNT_WRONG},
      {"?action=get_highscores&mapname=a&start=1&count=10&sortby=score", COL_DOES_NOT_EXIST},
      {"?action=get_highscores&mapname=a&start=5&count=100&sortby=time", 0},
      {"?action=get_highscores&mapname=a", 0},
  };
  // Start must be a positive number and count lie in 1..100; a count too big for an int is refused
  // rather than wrapped. Only "time" sorts, and a query with just a map name passes, so start and
  // count are optional.
  for (const auto& c : cases) EXPECT_EQ(parse_get_query(c.query).error, c.error) << c.query;
  // query_action gives an empty string when there is no action parameter.
  EXPECT_EQ(query_action("?mapname=a"), "");
  EXPECT_EQ(query_action(""), "");
}

TEST(ProtocolAnswer, PositionTextAndErrorMessages) {
  // position_text reads the number after "[pos=" anywhere in the text, even without a closing
  // bracket, and gives "-1" when there is no marker.
  EXPECT_EQ(position_text("HTTP junk [pos=7] more"), "7");
  EXPECT_EQ(position_text(position_answer(-4)), "-4");
  EXPECT_EQ(position_text("no position here"), "-1");
  EXPECT_EQ(position_text("[pos=12"), "12");
  // Negative codes map to texts with a two-digit prefix; 0 and codes outside the table, such as
  // -13, give an empty string.
  EXPECT_EQ(error_message(-1), "01:CHECKSUM WRONG");
  EXPECT_EQ(error_message(-4), "04:DATABASE CONNECT ERROR");
  EXPECT_EQ(error_message(-10), "10:INVALID CHARS");
  EXPECT_EQ(error_message(-11), "11:NO ACTION");
  EXPECT_EQ(error_message(0), "");
  EXPECT_EQ(error_message(-12), "12:TOO MANY RECORDS, WAIT A MINUTE");
  EXPECT_EQ(error_message(-13), "");
}

TEST(ProtocolRequest, TheGamesHttpRequestCarriesTheQueryTwice) {
  // The query goes both onto the path and into the body, and Content-length counts only the
  // query's bytes; the body is followed by two line ends even when it is empty.
  EXPECT_EQ(game_request("/highscore.php", ""), "POST /highscore.php HTTP/1.0\r\nContent-length: 0\r\n\r\n\r\n\r\n");
  EXPECT_EQ(game_request("/hs/s.php", "?a=1"),
            "POST /hs/s.php?a=1 HTTP/1.0\r\nContent-length: 4\r\n\r\n?a=1\r\n\r\n");
}

TEST(ProtocolAnswer, TheAnswerLineIsTheLastLineTheGameReads) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n[pos=3]", "[pos=3]"},        // the service's own: no line end after it
      {"HTTP/1.0 200 OK\r\n\r\n[pos=3]\r\n", "[pos=3]"},    // a web server's: a line end after it
      {"a\nb\0c\0"s, "c"},                                  // a zero byte ends a line too
      {"a\rb\r", "ab"},                                       // bare carriage returns are dropped
      {"\r\n", ""},
      {"", ""},
  };
  // An empty line after a final line end does not replace the last real line, so both answer
  // shapes give "[pos=3]".
  for (const auto& [response, line] : cases) EXPECT_EQ(answer_line(response), line) << response;
}

TEST(ProtocolAnswer, RecordsRoundTripWithPositionsFromTheCaller) {
  Record a = sample_record();
  a.position = 42;
  a.date = 1700000000;
  Record b = a;
  b.nick = "Second";
  b.time = 99000;
  b.position = 1;
  // Positions in the answer are ignored; records are numbered from the caller's start, so a and b,
  // carrying 42 and 1, come back as 5 and 6.
  const auto page = parse_records(records_answer({a, b}), 5);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].position, 5);
  EXPECT_EQ(page[1].position, 6);
  EXPECT_EQ(page[0].map, a.map);
  EXPECT_EQ(page[0].nick, a.nick);
  EXPECT_EQ(page[0].version, a.version);
  EXPECT_EQ(page[0].checksum, a.checksum);
  EXPECT_EQ(page[0].time, 61000);
  EXPECT_EQ(page[0].score, 500);
  EXPECT_EQ(page[0].date, 1700000000);
  EXPECT_EQ(page[1].nick, "Second");
  EXPECT_EQ(page[1].time, 99000);
}

TEST(ProtocolAnswer, HostileAnswersAreReadSafely) {
  // Field order and unknown names do not matter; a field without "=" is skipped.
  auto page = parse_records("xx[total=2][[[time=61000][junk][other=1][nick=a=b][score=12abc]]]tail", 1);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].time, 61000);
  EXPECT_EQ(page[0].nick, "a=b");
  EXPECT_EQ(page[0].score, 12);
  // A record that never closes was cut short: it is left out, so a cut time (61 of 61000) never shows.
  EXPECT_EQ(parse_records("[[[time=1]]][[[time=61", 1).size(), 1u);
  EXPECT_TRUE(parse_records("[[[nick=a][time=61000]", 1).empty());
  // Numbering stops at the largest position.
  page = parse_records("[[]][[]][[]]", 2147483646);
  ASSERT_EQ(page.size(), 3u);
  // Starting at 2147483646, the second record gets 2147483647 and the third stays there instead of
  // wrapping.
  EXPECT_EQ(page[1].position, 2147483647);
  EXPECT_EQ(page[2].position, 2147483647);
  // Closers before openers and a "[[" that never closes give no records.
  EXPECT_TRUE(parse_records("]]]][[", 1).empty());
  EXPECT_TRUE(parse_records("", 1).empty());
  // Binary bytes, unbalanced brackets and a flood of records stay bounded.
  std::string binary;
  // i * 37 wraps through every byte value, including zero bytes and brackets.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>(i * 37));
  EXPECT_LE(parse_records(binary, 1).size(), MAX_PAGE_RECORDS);
  std::string flood;
  for (int i = 0; i < 100000; ++i) flood += "[[]]";
  // 100000 empty records are cut to MAX_PAGE_RECORDS.
  EXPECT_EQ(parse_records(flood, 1).size(), MAX_PAGE_RECORDS);
  // Numbers that overflow saturate instead of wrapping.
  page = parse_records("[[[time=99999999999][score=-99999999999][checksum=$FFFFFFFF]]]", 1);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].time, 2147483647);
  EXPECT_EQ(page[0].score, -2147483647 - 1);
  EXPECT_EQ(page[0].checksum, 2147483647);
}

TEST(ProtocolChecksum, Crc32OfBytesAndFiles) {
  TempDir dir;
  // 0x352441C2 is the standard CRC-32 of "abc"; empty input gives 0.
  EXPECT_EQ(crc32_bytes("abc"), 0x352441C2u);
  EXPECT_EQ(crc32_bytes(""), 0u);
  write_file("abc.txt", "abc");
  write_file("empty.txt", "");
  std::filesystem::create_directory("folder");
  EXPECT_EQ(crc_file("abc.txt"), 0x352441C2u);
  EXPECT_EQ(crc_file("empty.txt"), 0u);
  // A missing file and a directory both give 0, the same as an empty file, so a caller cannot tell
  // them apart.
  EXPECT_EQ(crc_file("missing.txt"), 0u);
  EXPECT_EQ(crc_file("folder"), 0u);
  // checksum_add adds a CRC to a signed running sum: -1 plus 2 gives 1.
  EXPECT_EQ(checksum_add(-1, 2u), 1);
}

TEST(ProtocolChecksum, PresetImagesFollowTheKeyValueRules) {
  TempDir dir;
  write_file("a.txt",
             "// header comment [NOT]\r\n"
             "[Jet]\r\n  Image  : jet.png // trailing\r\nIMAGE: second.png\r\n"
             "[NOIMAGE]\nHP: 4\n"
             "[jet]\nIMAGE: shadowed.png\n"  // a second section of the same name: never read
             "[COLON]\nimage: a:b.png\n"
             "xx [EMPTY] yy\nIMAGE:\n"
             "[LAST]\0IMAGE: last.png"s);
  // One entry per section header in file order. Names match without regard to case, and a repeated
  // name takes the first section's value. The first IMAGE key wins and is trimmed and cut at "//".
  // Only the first colon splits key from value. A section without IMAGE gives "", a header may
  // have text around it, and a zero byte ends a line.
  EXPECT_EQ(preset_images("a.txt"),
            (std::vector<std::string>{"jet.png", "", "jet.png", "a:b.png", "", "last.png"}));
  // A file that cannot be read gives an empty list.
  EXPECT_TRUE(preset_images("missing.txt").empty());
}
