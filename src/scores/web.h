// The leaderboard's HTML pages: plain markup with inline CSS, no outside assets, readable on a phone.
#pragma once

#include <string>
#include <vector>

#include "protocol/protocol.h"

struct MapBoard {
  std::string map;    // the folder name: links and the game's requests
  std::string title;  // the level's proper name: what the page shows
  int records = 0;
  std::vector<protocol::Record> top;  // nicks in UTF-8
};

// verified_only: the tables hold the verified records alone, and the switch offers every record.
std::string render_index(const std::vector<MapBoard>& boards, bool verified_only = false);
// One page of a map's whole table; page counts from 1.
std::string render_map_page(const std::string& map, const std::string& title, int total, int page, int page_size,
                            const std::vector<protocol::Record>& records, bool verified_only = false);
// The operator's page: rejected records with the first difference their replay found.
std::string render_rejected_page(const std::vector<protocol::Record>& rejected);
// Where a verified record's recording is downloaded: "/replays/ID.rec".
std::string replay_link(int64_t id);
std::string render_message_page(const std::string& title, const std::string& message);
