// The proof of an online Time Attack record: the game recorded from its start, sent after its insert, replayed by the service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/protocol.h"

// What the proof of the running game holds, from the Time Attack page's START to the record. Reset as a
// whole: record_proof = {}.
struct RecordProof {
  bool pending = false;    // an Internet Time Attack game starts with the next frame, where its recording begins
  bool replaying = false;  // this run replays a proof: its record is reported, neither inserted nor sent
  uint32_t replay_seed = 0;
  std::optional<std::string> recording;  // the won game's recording, until it is sent
  bool reached = false;                  // replaying: the game came to its record
  std::string recorded_note;             // replaying: the record the recording holds
  protocol::Record replayed;             // replaying: the record the replay made
};
extern RecordProof record_proof;

// Begins the proof of the game starting now on `map`: its seed (journalled readings, so the replay of a
// recorded session makes the same proof), the capture of the journal with a header naming the map, the
// settings, the data and the input held, then a fresh frame clock and no pending key presses. Replaying a
// proof, the same steps without the capture, with the recorded seed.
void proof_begin(const std::string& map);
// Ends a capture that belongs to no record (another kind of game starts).
void proof_drop();
// At the record of a won game. Playing: its note ends the recording, which is kept for proof_send; true.
// Replaying: the record is compared with the recording's and the replay ends; false (nothing is inserted).
bool proof_record(const protocol::Record& r);
// After the insert was answered: a positive position sends the recording (HighscoreInternet::upload_replay).
void proof_send(const std::string& map, int position);

// The mouse and the keys held now, as SessionHeader::input holds them; and the events that hold them again.
std::string held_input();
void restore_held_input(const std::string& input);
