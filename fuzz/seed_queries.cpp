// Writes seed inputs made with the game's own protocol code: service queries and service answers.
// Usage: fuzz_seed_queries <request folder> <answer folder>
#include <fstream>
#include <string>

#include "protocol/protocol.h"

namespace {

// Opens in binary mode, so the file holds exactly the bytes the protocol code produced. If the
// folder is missing, the stream fails and nothing is written, with no error.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every seed record carries version "1.36". Position keeps its default here and is set by hand
// only for the answer seeds below.
protocol::Record record(const std::string& map, const std::string& nick, int time, int score, int checksum) {
  protocol::Record r;
  r.map = map;
  r.nick = nick;
  r.time = time;
  r.score = score;
  r.version = "1.36";
  r.checksum = checksum;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly two folder arguments are required; any other count exits with status 2 before anything
  // is written.
  if (argc != 3) return 2;
  const std::string req = argv[1], ans = argv[2];
  // Checksums match the maps the request target serves.
  put(req + "/insert_ok", protocol::insert_query(record("ta_blitz", "Ace", 61000, 500, 12345), {7, 0, 200, 255}));
  put(req + "/insert_blank", protocol::insert_query(record("Green Hills", "a b:c", 1, 0, -7), {1, 2, 3, 4}));
  // Checksum 1 differs from the 12345 that ta_blitz carries, so this insert's checksum does not
  // match its map's.
  put(req + "/insert_bad_sum", protocol::insert_query(record("ta_blitz", "Zed", 9000, 12, 1), {9, 9, 9, 9}));
  put(req + "/get_page", protocol::get_query("ta_blitz", 1, 10));
  put(req + "/get_blank", protocol::get_query("Green Hills", 3, 100));
  // A raw query whose action none of the protocol helpers build.
  put(req + "/no_action", "?action=delete_all");

  // Times 61000 and 62000 put Ace before Bo, so the positions 1 and 2 set below agree with time
  // order.
  std::vector<protocol::Record> page{record("ta_blitz", "Ace", 61000, 500, 12345),
                                     record("ta_blitz", "Bo", 62000, 400, 12345)};
  page[0].position = 1;
  page[1].position = 2;
  put(ans + "/page", protocol::records_answer(page));
  put(ans + "/one", protocol::record_answer(page[0]));
  // An extra line stands before the answer, since the game reads only the last line of a response.
  put(ans + "/pos", "<html>\n" + protocol::position_answer(7));
  put(ans + "/error", protocol::position_answer(protocol::DATABASE_CONNECT_ERROR));
  return 0;
}
