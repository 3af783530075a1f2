// Recorded games: the recording's header, the state checks it carries, and the loops that record a session and replay it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/protocol.h"

// What a recording must match before it is replayed: the program, the player's settings and progress
// in force when it started, and the files the game reads beside itself.
struct SessionHeader {
  std::string version;            // VERSION of the program that recorded
  uint32_t seed = 0;              // the random seed the session started with
  std::string level;              // the level folder started at once (--level), "" for none
  int check_every = 300;          // frames between two state checks
  std::optional<std::string> settings, profile;  // data/settings.txt and data/profile.txt; none when missing
  std::vector<std::pair<std::string, uint32_t>> files;  // CRC-32 of each data file (not the player's own)
  uint32_t media_checksum = 0;    // the sum of the CRCs of the pictures under gfx/ (they decide collisions)
  // A Time Attack game's proof (a recording that starts when the game does): "time-attack", with `level` the
  // map; "" for a whole session. `input`: the mouse and the keys held when the game started, "X Y BUTTONS K,K".
  std::string mode, input;

  int32_t data_checksum() const;  // the sum of the data files' CRCs, for the report
};

std::string encode_header(const SessionHeader& h);
std::optional<SessionHeader> decode_header(const std::string& bytes);
// The header of a session starting now in the working directory's run tree.
SessionHeader current_header(const std::string& level, uint32_t seed, int check_every);
// The differences between a recording's files and the working directory's, in plain words ("" when none).
std::string data_differences(const SessionHeader& recorded, const SessionHeader& now);

// The player's own files: a replay works on private copies of them.
extern const std::vector<std::string> PLAYER_FILES;

// A hash of the game state: state, wave, money and statistics, and every human, airplane and bomb with
// its place, heading, speed and hit points.
uint64_t game_state_hash();
// One state check as the recording holds it: "frame=N state=S wave=W money=M ... hash=H".
std::string game_state_note(long frame);
// CRC-32 of the frame on screen.
uint32_t frame_picture_crc();

struct SessionOptions {
  std::string level;                 // a level folder to start at once, as --level does
  long max_frames = 0;               // 0: until the game ends
  int check_every = 300;
  std::optional<uint32_t> seed;      // none: a fresh seed from the clocks
  // Called before every frame (frame counts from 0): scripted input and the virtual clock in headless runs.
  // False ends the session before that frame.
  std::function<bool(long frame)> before_frame;
};

struct RecordResult {
  bool ok = false;
  std::string error;
  long frames = 0;
};
// Plays a session in the current platform mode and working directory, writing it to `path`.
// The caller has called platform_init and entered the run tree.
RecordResult record_session(const std::string& path, const SessionOptions& options);

struct ReplayOptions {
  bool fast = false;  // as fast as it can; otherwise at the recorded speed
  // Called before every frame, like SessionOptions::before_frame; for tests that make a replay differ.
  std::function<void(long frame)> before_frame;
};

struct ReplayResult {
  enum Outcome { Matched, Refused, Diverged, CutShort, Closed } outcome = Refused;
  // A Time Attack proof that reached its record: the record the replay made (map, nick, time, score).
  std::optional<protocol::Record> record;
  std::string report;       // plain words for the player or developer
  long frames = 0;          // frames replayed
  long diverged_at = -1;    // the first frame found different (Diverged)
  long last_match = -1;     // the last frame checked and found equal
  int checks = 0;           // state checks compared
};
// Replays the recording at `path` in the current platform mode and working directory; the player's own
// files there are never changed (the replay runs in a private copy of the run tree, left afterwards).
ReplayResult replay_session(const std::string& path, const ReplayOptions& options);
