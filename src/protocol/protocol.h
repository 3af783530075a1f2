// What the game's online highscore client and the pellaron-scores service share: hex and masking, the
// insert and page requests, the answer format, the error codes and the checksum of a map's data files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- Hex text and masking (upper-case hex digits throughout). ----

// The byte's low 8 bits as two hex digits.
std::string Hex2(int zahl);
// Every character's low 8 bits as two hex digits, in order.
std::string StringToHex(std::string_view satz);
// One hex digit's value: code - 48 below "9" + 1, else code - 55. Other codes give nonsense, not errors.
int HexToInt(int character);
// content with "0" put in front until it has length characters.
std::string set_minlength(std::string content, int length);

// The four random bytes of one insert request; they travel in clear as its key field.
using MaskKey = std::array<unsigned char, 4>;
// XORs each pair of hex digits with the key's mask bytes, cycling every four pairs; a trailing single
// digit is dropped. Applying it twice gives the text back, so it both masks and unmasks.
std::string KODIERE(std::string_view text, const MaskKey& key);

// ---- CRC-32 (ISO-HDLC / IEEE 802.3) and the data checksum of a map. ----

extern const std::array<uint32_t, 256> crc_table;
uint32_t crc32_bytes(std::string_view bytes);
// CRC-32 of a regular file's bytes; 0 when it is missing, not a regular file or unreadable.
uint32_t crc_file(const std::string& name);
// The running data checksum is a plain 32-bit sum of file CRCs, stored as the game's int.
inline int32_t checksum_add(int32_t sum, uint32_t crc) {
  return static_cast<int32_t>(static_cast<uint32_t>(sum) + crc);
}
// The IMAGE value of every preset of an airplanes.txt or bombs.txt, in section order, as the game's
// preset loaders look them up (first section of each name, first IMAGE key, "" when it has none).
std::vector<std::string> preset_images(const std::string& file);
// The checksum the game computes when it loads the level folder `folder` of the run tree `root`:
// levels.txt, config.txt, airplanes.txt and bombs.txt, then every distinct airplane picture
// (gfx/AIRPLANES/) and bomb picture (gfx/BOMBS/) the presets name. None when one of the four files
// is missing, because the game refuses to start such a level.
std::optional<int32_t> map_data_checksum(const std::string& root, const std::string& folder);

namespace protocol {

// Negative positions answered instead of a rank.
enum Error : int {
  CHECKSUM_WRONG = -1,
  MISSING_DATA = -2,
  DATABASE_GET_ERROR = -3,
  DATABASE_CONNECT_ERROR = -4,
  INVALID_OPTIONS = -5,
  COL_DOES_NOT_EXIST = -6,
  DATATYPE_WRONG = -7,
  STARTLINE_WRONG = -8,
  LINECOUNT_WRONG = -9,
  INVALID_CHARS = -10,
  NO_ACTION = -11,
  // The sender's address used up its inserts for the minute (the service's per-address limit).
  TOO_MANY_INSERTS = -12,
};
// "01:CHECKSUM WRONG" ... "12:TOO MANY RECORDS, WAIT A MINUTE" for the codes above, "" for any other value.
std::string error_message(int code);

// The largest score a finished game can claim: money_earned / 10, times at most 4 for unstoppable waves
// and 2 more when all were, where money_earned is an int that stops at its largest value.
constexpr int32_t MAX_RECORD_SCORE = INT32_MAX / 10 * 4 * 2;
// The longest time a record may claim, in milliseconds: the game's tables and the leaderboard give the
// hours of a time two digits, so 99:59:59 is the longest they lay out.
constexpr int32_t MAX_RECORD_TIME_MS = 100 * 3600 * 1000 - 1;

// One highscore record as it travels; date (POSIX seconds) only in answers, position only in pages.
struct Record {
  int32_t time = 0;
  int32_t score = 0;
  std::string map, nick, version;
  int32_t checksum = 0;
  int32_t position = 0;
  int64_t date = 0;
  // The service's side of a record proven by replay: the insert's key field (8 hex digits), the row's id,
  // its state (PROOF_UNVERIFIED, PROOF_VERIFIED or PROOF_REJECTED) and, when rejected, the first difference.
  std::string key;
  int64_t id = 0;
  std::string proof;
  std::string proof_note;
};

// Integer text as the game's data files read it: blanks, an optional sign, then decimal digits
// ("$" hex, "%" binary); anything after is ignored, no digits give 0, too large saturates.
int32_t read_int(std::string_view text);

// ---- Requests. A query starts with "?" and travels both in the request target and as the body. ----

// "?action=insert_highscore&" + the length fields and the masked fields of the record.
std::string insert_query(const Record& r, const MaskKey& key);
// "?action=get_highscores&mapname=...&start=...&count=...&sortby=..." with every blank made "+".
std::string get_query(const std::string& map, int start, int count, const std::string& sortby = "time");

// The whole HTTP request the game sends for a query: "POST " + script + query + " HTTP/1.0", the header
// "Content-length: " + the query's length, an empty line, the query as the body and one more empty line,
// each line ended by CR LF.
std::string game_request(std::string_view script, std::string_view query);

// The action named by a query ("" when it names none).
std::string query_action(std::string_view query);

// A parsed insert: on error, `error` holds the negative code and `record` is partial.
struct InsertRequest {
  int error = 0;
  Record record;  // time, score, map, nick, version and checksum
  MaskKey key{};
};
// Unmasks and checks the layout of an insert query: every field upper-case hex of its announced length
// (MISSING_DATA when short or a text field is empty, DATATYPE_WRONG when long, not hex or the
// checksum not a decimal int). It does not judge the values (nick characters, version, checksum).
InsertRequest parse_insert_query(std::string_view query);

struct GetRequest {
  int error = 0;
  std::string map;
  int start = 1;
  int count = 10;
  std::string sortby = "time";
};
// Reads mapname ("+" as blank; MISSING_DATA when absent or empty), start (a positive number, else
// STARTLINE_WRONG), count (1 to max_count, else LINECOUNT_WRONG) and sortby ("time" when absent;
// anything else COL_DOES_NOT_EXIST).
GetRequest parse_get_query(std::string_view query, int max_count = 100);

// ---- Answers: the whole answer sits on the last line of the HTTP response. ----

// The line of a response the game reads its answer from: the last one ended by a line feed or a zero byte,
// or the bytes after it when the response does not end with a line end; carriage returns are dropped.
std::string answer_line(std::string_view response);

// "[pos=" + position + "]": a rank or a negative error code.
std::string position_answer(int position);
// The text after "[pos=" up to the next "]", or "-1" when the answer has no "[pos=".
std::string position_text(std::string_view answer);

// Fields carried per record: map, version, checksum, pos, nick, time, score, date. Text fields must
// hold no "[", "]" or line end, which the service guarantees by refusing them at insert.
std::string record_answer(const Record& r);
std::string records_answer(const std::vector<Record>& records);

// Most records a page answer is read into; a longer answer is cut there.
constexpr std::size_t MAX_PAGE_RECORDS = 1000;
// Reads every "[[...]]" record of an answer; positions become start_position, start_position + 1, ...
// (never past the largest int32) whatever the answer's "pos" fields say. A record whose "]]" never comes is
// left out: the answer was cut short there, and a cut field (a time of 61 for 61000) must not count.
// Linear in the answer's length and never throws.
std::vector<Record> parse_records(std::string_view content, int start_position);
// Fills r from a record's "[name=value]" fields; unknown names are ignored.
void fill_record(Record& r, std::string_view content);

// ---- Replays: the recording of a won Time Attack game, posted after its insert was answered with a rank,
// so the service can play it back and mark the record verified. ----

// The largest recording a replay upload may carry; a Time Attack game is well under it.
constexpr std::size_t MAX_REPLAY_BYTES = std::size_t{1} << 20;
// Where uploads go, whatever script the game's inserts are posted to.
constexpr std::string_view REPLAY_PATH = "/api/replays";
// A record's states.
constexpr std::string_view PROOF_UNVERIFIED = "unverified", PROOF_VERIFIED = "verified", PROOF_REJECTED = "rejected";

// The key field of an insert: the four bytes as 8 upper-case hex digits.
std::string key_hex(const MaskKey& key);
// "POST /api/replays?map=MAP&key=KEY HTTP/1.0" with "Content-Length" and the recording as the body (the map
// name percent-encoded), each header line ended by CR LF.
std::string replay_request(std::string_view map, const MaskKey& key, std::string_view recording);
// The line `pellaron --replay` prints for a replayed Time Attack game that reached its record, without the
// program's "pellaron: " in front: "record map=HEX nick=HEX time=N score=N" (texts as StringToHex of their bytes).
std::string replay_record_line(const Record& r);
// The record of such a line; none for any other line.
std::optional<Record> read_replay_record_line(std::string_view line);
// The status code of an HTTP response's first line ("HTTP/1.1 202 Accepted" gives 202); 0 when it has none.
int response_status(std::string_view response);

}  // namespace protocol
