// The proof of an online Time Attack record: the capture of the game from its start, its upload, and its end in a replay.
#include "highscore/proof.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "highscore/highscore_internet.h"
#include "platform.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "ui/options.h"

RecordProof record_proof;

namespace {

// The files a proof's replay must find as they were: the map's own folder and the files beside the level
// folders (the campaign list); the player's other level folders are none of the service's business.
bool proof_file(const std::string& path, const std::string& map) {
  if (path.compare(0, 5, "data/") != 0) return false;
  const std::string rest = path.substr(5);
  return rest.find('/') == std::string::npos || rest.compare(0, map.size() + 1, map + "/") == 0;
}

// The mouse buttons and keys a header can name; keys 1, 2 and 4 are the mouse buttons themselves.
constexpr int MOUSE_BUTTONS = 3;
constexpr int KEY_CODES = 256;
bool is_mouse_key(int k) { return k == 1 || k == 2 || k == 4; }

}  // namespace

void proof_begin(const std::string& map) {
  // The header holds the settings file as the options buttons show them; the replay writes it the same way.
  save_settings();
  uint32_t seed = record_proof.replay_seed;
  if (!record_proof.replaying) {
    seed = static_cast<uint32_t>(millisecs()) * 2654435761u ^ static_cast<uint32_t>(calendar_seconds());
    SessionHeader h = current_header(map, seed, 0);
    std::erase_if(h.files, [&map](const auto& f) { return !proof_file(f.first, map); });
    h.mode = "time-attack";
    h.input = held_input();
    journal_capture_start(encode_header(h), protocol::MAX_REPLAY_BYTES);
  }
  seed_random(seed);
  flush_keys();
  Shell::restart_frame_clock();
}

void proof_drop() {
  journal_capture_take();
  record_proof.recording.reset();
}

bool proof_record(const protocol::Record& r) {
  const std::string note = protocol::replay_record_line(r);
  if (record_proof.replaying) {
    record_proof.reached = true;
    record_proof.replayed = r;
    record_proof.recorded_note = journal_note(note).value_or("");
    ENDE = 1;
    return false;
  }
  record_proof.recording.reset();
  if (journal_capturing()) {
    journal_capture_note(note);
    record_proof.recording = journal_capture_take();
    if (!record_proof.recording)
      print_error("pellaron: this game's recording outgrew " + std::to_string(protocol::MAX_REPLAY_BYTES) +
                  " bytes: its record stays unverified");
  }
  return true;
}

void proof_send(const std::string& map, int position) {
  std::optional<std::string> recording = std::move(record_proof.recording);
  record_proof.recording.reset();
  if (recording && position > 0) HighscoreInternet::upload_replay(map, *recording);
}

std::string held_input() {
  int buttons = 0;
  for (int b = 1; b <= MOUSE_BUTTONS; ++b)
    if (mouse_down(b)) buttons |= 1 << (b - 1);
  std::string keys;
  for (int k = 0; k < KEY_CODES; ++k)
    if (!is_mouse_key(k) && key_down(k)) keys += (keys.empty() ? "" : ",") + std::to_string(k);
  return std::to_string(mouse_x()) + " " + std::to_string(mouse_y()) + " " + std::to_string(buttons) + " " +
         (keys.empty() ? "-" : keys);
}

void restore_held_input(const std::string& input) {
  std::istringstream in(input);
  int x = 0, y = 0, buttons = 0;
  std::string keys;
  if (!(in >> x >> y >> buttons >> keys)) return;
  post_event({InputEvent::MouseMove, 0, x, y});
  for (int b = 1; b <= MOUSE_BUTTONS; ++b)
    if (buttons & (1 << (b - 1))) post_event({InputEvent::MouseDown, b, x, y});
  std::istringstream list(keys);
  for (std::string k; std::getline(list, k, ',');) {
    char* end = nullptr;
    const long code = std::strtol(k.c_str(), &end, 10);
    if (end != k.c_str() && *end == 0 && code >= 0 && code < KEY_CODES && !is_mouse_key(static_cast<int>(code)))
      post_event({InputEvent::KeyDown, static_cast<int>(code), 0, 0});
  }
}
