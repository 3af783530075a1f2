// Recorded games: the header a recording starts with, state checks, and the loops that record and replay a session.
#include "shell/recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/human.h"
#include "highscore/highscore.h"
#include "highscore/proof.h"
#include "platform.h"
#include "player/player.h"
#include "player/shop.h"
#include "protocol/protocol.h"
#include "shell/shell.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "ui/options.h"
#include "world/world.h"
#include "world/world_lists.h"

// The player's own files. They are left out of the data checksum and are rewritten inside the
// private copy when replaying. An entry also covers everything beneath it as a folder.
const std::vector<std::string> PLAYER_FILES = {"data/settings.txt", "data/profile.txt", "data/highscore"};

namespace {

// Eight lowercase, zero-padded hex digits (255 gives "000000ff"). The ninth byte of buf holds the
// terminator.
std::string hex32(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

std::string file_bytes(const std::string& path) {
  const Bank bank = load_bank(path);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(bank_size(bank)));
  for (int i = 0; i < bank_size(bank); ++i) bytes += static_cast<char>(peek_byte(bank, i));
  return bytes;
}

// A path matches an entry exactly, or starts with the entry plus "/". So "data/highscore/top"
// matches, but "data/highscores" does not.
bool is_player_file(const std::string& path) {
  for (const auto& own : PLAYER_FILES)
    if (path == own || path.compare(0, own.size() + 1, own + "/") == 0) return true;
  return false;
}

// Every regular file under `dir`, sorted, the player's own files left out.
void list_files(const std::string& dir, std::vector<std::string>& out) {
  // A folder that cannot be opened adds nothing.
  const Dir d = read_dir(dir);
  if (!d) return;
  for (std::string name = next_file(d); !name.empty(); name = next_file(d)) {
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (is_player_file(path)) continue;
    // Files a save in progress leaves beside its target are not the game's data.
    if (name.find(".tmp") != std::string::npos) continue;
    // Type 2 (folder) recurses and type 1 (regular file) is listed. Every other type is skipped.
    const int type = file_type(path);
    if (type == 2) list_files(path, out);
    else if (type == 1) out.push_back(path);
  }
  close_dir(d);
  // The sort makes the list, and so the header's file order, independent of the order in which the
  // platform returns names.
  std::sort(out.begin(), out.end());
}

// ---- FNV-1a over the exact bits of the state ----
struct Hasher {
  // The 64-bit FNV offset basis. Each byte is XORed in and then multiplied by the FNV prime.
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  // Every integer is widened to 64 bits, so a field hashes the same whatever its declared width.
  void i(int64_t v) { bytes(&v, sizeof v); }
  // Floats are hashed by their bit pattern, so even the smallest drift, or 0.0 against -0.0,
  // changes the hash.
  void f(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bytes(&bits, sizeof bits);
  }
};

void hash_entity(Hasher& hs, const Entity& e) {
  hs.f(e.x);
  hs.f(e.y);
  hs.i(e.hp);
  hs.f(e.rotation);
  hs.f(e.speed);
}

// Waiting airplanes count as well as flying ones.
int count_airplanes() { return static_cast<int>(AIRPLANELIST.count() + AIRPLANEWAITLIST.count()); }

// "key=value" fields of a note, in order.
std::vector<std::pair<std::string, std::string>> note_fields(const std::string& note) {
  // Words are split on whitespace and each is cut at its first "=". So "a=b=c" gives key "a" and
  // value "b=c", and a word with no "=" gets an empty value.
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(note);
  std::string word;
  while (in >> word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos) out.emplace_back(word, "");
    else out.emplace_back(word.substr(0, eq), word.substr(eq + 1));
  }
  return out;
}

// Returns the first field with that key, or "" when there is none. An absent field and an empty
// one look the same.
std::string note_field(const std::string& note, const std::string& key) {
  for (const auto& [k, v] : note_fields(note))
    if (k == key) return v;
  return "";
}

// The fields in which two notes differ, as "money 1200 recorded, 1350 replayed".
std::string note_differences(const std::string& recorded, const std::string& replayed) {
  // Only the recorded note's keys are walked, so a field only the replay has is not listed. If
  // every recorded field matches but the text still differs, the fixed wording is returned.
  const auto a = note_fields(recorded), b = note_fields(replayed);
  std::string out;
  for (const auto& [key, value] : a) {
    std::string mine = "(missing)";
    for (const auto& [k2, v2] : b)
      if (k2 == key) mine = v2;
    if (mine == value) continue;
    if (!out.empty()) out += "; ";
    out += key + " " + value + " recorded, " + mine + " replayed";
  }
  return out.empty() ? "the notes differ in form" : out;
}

// The session's frames: start-up, the level if one is named, then frames while keep_going(frame) says so
// (it also prepares the frame).
// check(frame) runs after start-up (frame 0) and after every check_every-th frame.
long run_frames(const std::string& level, int check_every, const std::function<bool(long)>& keep_going,
                const std::function<bool(long)>& check, bool& started) {
  // A session begins the same whatever ran before it in this process.
  reset_all_lifetimes();
  // If start-up fails, the session has 0 frames and `started` tells the caller why.
  started = Shell::startup();
  if (!started) return 0;
  if (!level.empty()) Shell::start_level(level);
  long frame = 0;
  // The frame-0 check runs before any frame. If it fails, no frame is played.
  if (!check(frame)) return frame;
  // keep_going is asked before each frame with that frame's number. A game ending on its own
  // (ENDE) also ends the session.
  while (ENDE == 0 && keep_going(frame)) {
    Shell::frame();
    ++frame;
    // With check_every 60, checks follow frames 60, 120 and so on. At 0 or below, only the frame-0
    // check runs.
    if (check_every > 0 && frame % check_every == 0 && !check(frame)) break;
  }
  return frame;
}

// A picture drawn by a graphics card is not the same to the bit on another machine: it is left out ("-").
std::string end_note(long frame) {
  return "end " + game_state_note(frame) + " picture=" + (frame_pixels_exact() ? hex32(frame_picture_crc()) : "-");
}

// The end notes compared without their pictures when either side's picture came from a graphics card.
std::string comparable_end(const std::string& note, const std::string& other) {
  // If neither note has a "-" picture, the note is returned unchanged. Otherwise everything from "
  // picture=" is replaced by " picture=-", so the two sides compare equal on that field.
  if (note.find(" picture=-") == std::string::npos && other.find(" picture=-") == std::string::npos) return note;
  const auto at = note.find(" picture=");
  return at == std::string::npos ? note : note.substr(0, at) + " picture=-";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------------------------

int32_t SessionHeader::data_checksum() const {
  // The files' CRCs are combined with checksum_add in the header's order.
  int32_t sum = 0;
  for (const auto& [name, crc] : files) sum = checksum_add(sum, crc);
  return sum;
}

std::string encode_header(const SessionHeader& h) {
  std::string out;
  // The header is line based, one "key value" per line, which is what decode_header reads back.
  out += "version " + h.version + "\n";
  out += "seed " + std::to_string(h.seed) + "\n";
  out += "level " + h.level + "\n";
  out += "check-every " + std::to_string(h.check_every) + "\n";
  // The player's files are kept byte for byte: a length, then the bytes.
  for (const auto& [key, file] : {std::pair{"settings", &h.settings}, std::pair{"profile", &h.profile}}) {
    // The byte count lets the file's content hold newlines. For example, "settings 5\nabcde\n"
    // carries five bytes. An absent file is written as "none".
    if (*file) out += std::string(key) + " " + std::to_string((*file)->size()) + "\n" + **file + "\n";
    else out += std::string(key) + " none\n";
  }
  // decode_header skips this line. The per-file lines carry the same information.
  out += "data " + hex32(static_cast<uint32_t>(h.data_checksum())) + "\n";
  for (const auto& [name, crc] : h.files) out += "file " + hex32(crc) + " " + name + "\n";
  out += "media " + hex32(h.media_checksum) + "\n";
  // mode and input are written together, and only for a session that has a mode.
  if (!h.mode.empty()) out += "mode " + h.mode + "\ninput " + h.input + "\n";
  return out;
}

std::optional<SessionHeader> decode_header(const std::string& bytes) {
  SessionHeader h;
  size_t pos = 0;
  bool have_version = false;
  // Accepts 1 to 20 decimal digits whose value is at most the limit. An empty field, a sign or a
  // space is rejected.
  auto number = [](const std::string& s, uint64_t limit, uint64_t& v) {
    if (s.empty() || s.size() > 20) return false;
    v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v <= limit;
  };
  while (pos < bytes.size()) {
    const size_t end = bytes.find('\n', pos);
    // A last line without its newline makes the whole header invalid.
    if (end == std::string::npos) return std::nullopt;
    const std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    const size_t sp = line.find(' ');
    const std::string key = line.substr(0, sp);
    // A line without a space is all key, with an empty value.
    const std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
    uint64_t v = 0;
    if (key == "version") {
      h.version = value;
      have_version = true;
    } else if (key == "seed") {
      if (!number(value, UINT32_MAX, v)) return std::nullopt;
      h.seed = static_cast<uint32_t>(v);
    } else if (key == "level") {
      h.level = value;
    } else if (key == "check-every") {
      if (!number(value, 1000000, v)) return std::nullopt;
      h.check_every = static_cast<int>(v);
    } else if (key == "settings" || key == "profile") {
      std::optional<std::string>& file = key == "settings" ? h.settings : h.profile;
      if (value == "none") {
        file.reset();
        continue;
      }
      // The length may not exceed the header's size, and the byte just after the content must be
      // the newline that encode_header wrote. pos then moves past that newline.
      if (!number(value, bytes.size(), v) || bytes.size() - pos < v + 1 || bytes[pos + v] != '\n')
        return std::nullopt;
      file = bytes.substr(pos, static_cast<size_t>(v));
      pos += static_cast<size_t>(v) + 1;
    } else if (key == "file") {
      const size_t sp2 = value.find(' ');
      // The CRC field must be exactly eight characters, followed by a space. The name is
      // everything after it.
      if (sp2 != 8) return std::nullopt;
      h.files.emplace_back(value.substr(9), static_cast<uint32_t>(std::strtoul(value.substr(0, 8).c_str(), nullptr, 16)));
    } else if (key == "media") {
      h.media_checksum = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
    } else if (key == "mode") {
      h.mode = value;
    } else if (key == "input") {
      h.input = value;
    }
    // Other keys (data, and any a later version adds) are for people reading the file.
  }
  // Only version is required. Missing keys keep SessionHeader's defaults.
  if (!have_version) return std::nullopt;
  return h;
}

SessionHeader current_header(const std::string& level, uint32_t seed, int check_every) {
  SessionHeader h;
  h.version = VERSION;
  h.seed = seed;
  h.level = level;
  h.check_every = check_every;
  // A player file is captured only if it is a regular file. Otherwise it stays empty and encodes
  // as "none".
  if (file_type("data/settings.txt") == 1) h.settings = file_bytes("data/settings.txt");
  if (file_type(PLAYER_FILES[1]) == 1) h.profile = file_bytes(PLAYER_FILES[1]);
  std::vector<std::string> names;
  // The player's files are left out of the data list, so changing settings or the profile never
  // makes a recording's data differ.
  list_files("data", names);
  for (const auto& name : names) h.files.emplace_back(name, crc_file(name));
  std::vector<std::string> pictures;
  list_files("gfx", pictures);
  int32_t media = 0;
  for (const auto& name : pictures) media = checksum_add(media, crc_file(name));
  h.media_checksum = static_cast<uint32_t>(media);
  return h;
}

std::string data_differences(const SessionHeader& recorded, const SessionHeader& now) {
  std::vector<std::string> changed;
  for (const auto& [name, crc] : recorded.files) {
    // Looks the name up in the current list. Files that exist now but were not recorded are not
    // reported.
    const auto it = std::find_if(now.files.begin(), now.files.end(), [&n = name](const auto& f) { return f.first == n; });
    if (it == now.files.end()) changed.push_back(name + " is missing");
    else if (it->second != crc) changed.push_back(name + " differs");
  }
  if (recorded.media_checksum != now.media_checksum) changed.push_back("the pictures under gfx/ differ");
  std::string out;
  // At most five changes are named. With seven, five are listed, followed by " and 2 more".
  for (size_t i = 0; i < changed.size() && i < 5; ++i) out += (i ? ", " : "") + changed[i];
  if (changed.size() > 5) out += " and " + std::to_string(changed.size() - 5) + " more";
  return out;
}

// ---------------------------------------------------------------------------------------------
// State checks
// ---------------------------------------------------------------------------------------------

uint64_t game_state_hash() {
  // The order of the fields is part of the hash, so recording and replay must run the same code;
  // replay_session checks the version for this reason.
  Hasher hs;
  hs.i(GAMESTATE);
  hs.f(TIME);
  hs.i(GAME_RUNNING);
  // Without a player (no game running), the player's fields are not hashed.
  if (p) {
    hs.i(p->money);
    hs.i(p->level);
    hs.i(p->max_rockets);
    hs.f(p->human_hp);
    hs.f(p->human_money);
    hs.f(p->rocket_power);
    hs.f(p->rocket_maxspeed);
    hs.f(p->time_to_aim);
    for (const auto& tower : p->tower)
      for (int v : tower) hs.i(v);
  }
  for (int v : {World::money_earned, World::rockets_fired, World::bombs_destroyed, World::airplanes_destroyed,
                World::humans_died, World::kill_chain, World::round_rockets})
    hs.i(v);
  // Each list's count is hashed before its elements, so elements that move from one list to the
  // next still change the hash.
  hs.i(static_cast<int64_t>(HUMANLIST.count()));
  for (const auto& man : HUMANLIST) {
    hs.f(man->x);
    hs.f(man->y);
    hs.f(man->hp);
    hs.i(man->target);
  }
  for (auto* list : {&AIRPLANELIST, &AIRPLANEWAITLIST, &HELPERLIST}) {
    hs.i(static_cast<int64_t>(list->count()));
    for (const auto& a : *list) {
      hash_entity(hs, *a);
      hs.i(a->typ);
    }
  }
  for (auto* list : {&ENEMYBOMBLIST, &PLAYERBOMBLIST}) {
    hs.i(static_cast<int64_t>(list->count()));
    for (const auto& bomb : *list) hash_entity(hs, *bomb);
  }
  // Only the number of particles is hashed, not their state.
  hs.i(static_cast<int64_t>(PARTICLELIST.count()));
  return hs.h;
}

// The note is made of "key=value" words, so note_fields and note_field can read it back. Without a
// player, wave is -1 and money is 0.
std::string game_state_note(long frame) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(game_state_hash()));
  std::string s = "frame=" + std::to_string(frame) + " state=" + std::to_string(GAMESTATE);
  s += " wave=" + std::to_string(p ? p->level : -1) + " money=" + std::to_string(p ? p->money : 0);
  s += " humans=" + std::to_string(HUMANLIST.count()) + " airplanes=" + std::to_string(count_airplanes());
  s += " bombs=" + std::to_string(ENEMYBOMBLIST.count()) + " rockets=" + std::to_string(PLAYERBOMBLIST.count());
  s += " shot-down=" + std::to_string(World::airplanes_destroyed) + " fired=" + std::to_string(World::rockets_fired);
  s += " humans-lost=" + std::to_string(World::humans_died);
  return s + " hash=" + hash;
}

uint32_t frame_picture_crc() {
  const uint32_t* px = frame_pixels();
  // The CRC covers every 32-bit pixel of the SCREEN_W by SCREEN_H frame.
  return crc32_bytes(std::string_view(reinterpret_cast<const char*>(px), sizeof(uint32_t) * SCREEN_W * SCREEN_H));
}

// ---------------------------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------------------------

RecordResult record_session(const std::string& path, const SessionOptions& o) {
  RecordResult r;
  // The seed is written into the header, and replay_session reseeds with it before running the
  // same frames.
  const uint32_t seed = o.seed ? *o.seed : clock_seed();
  const SessionHeader header = current_header(o.level, seed, o.check_every);
  // The header is written before the game is seeded or started. If it cannot be written, the game
  // is not run at all.
  if (!journal_record(path, encode_header(header))) {
    r.error = "cannot write the recording " + path;
    return r;
  }
  seed_random(seed);
  bool started = false;
  r.frames = run_frames(
      o.level, o.check_every,
      [&](long frame) {
        // A max_frames of 0 or less means no limit. before_frame can also end the recording by
        // returning false.
        return (o.max_frames <= 0 || frame < o.max_frames) && (!o.before_frame || o.before_frame(frame));
      },
      [](long frame) {
        // While recording, each check stores a note and never stops the session.
        journal_note(game_state_note(frame));
        return true;
      },
      started);
  // This end note is what recorded_frames later reads as the recording's length.
  if (started) journal_note(end_note(r.frames));
  journal_record_stop();
  r.ok = started;
  if (!started) r.error = "the screen could not be opened";
  return r;
}

// ---------------------------------------------------------------------------------------------
// Replaying
// ---------------------------------------------------------------------------------------------

namespace {

// Writes or removes a player's file in the private copy as the recording had it.
bool restore_player_file(const std::string& path, const std::optional<std::string>& bytes) {
  // If the recording had no such file, any file there is deleted, so the game sees the same
  // absence.
  if (!bytes) {
    if (file_type(path) == 1) return delete_file(path);
    return true;
  }
  if (file_type("data") == 0) make_dir("data");
  const StreamPtr out = open_write(path);
  return out && write_bytes(out, *bytes) && close_stream(out);
}

// Once entered, the private copy is left on every return from replay_session.
struct PrivateCopy {
  bool entered = false;
  ~PrivateCopy() {
    if (entered) leave_private_copy();
  }
};

// The number of frames of a whole recording, from its end note; -1 when it has none (cut short).
long recorded_frames(const std::vector<JournalEntry>& entries) {
  // The last note decides. If it is not an end note, the recording was cut short. For example,
  // "end frame=1200 ..." gives 1200.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->kind != JournalEntry::Note) continue;
    if (it->text.compare(0, 4, "end ") != 0) return -1;
    const std::string frame = note_field(it->text.substr(4), "frame");
    return frame.empty() ? -1 : std::atol(frame.c_str());
  }
  return -1;
}

// A Time Attack game's proof: start-up and the Time Attack page as the player left them (neither is in the
// recording, which starts with the game), the input held at that moment, then the recorded frames up to the
// record, which the game compares with the recording's and reports instead of inserting.
void replay_proof(const SessionHeader& h, std::vector<JournalEntry> entries, const std::string& file_problem,
                  const ReplayOptions& o, ReplayResult& r) {
  reset_all_lifetimes();
  if (!Shell::startup()) {
    r.report = "cannot replay: the screen could not be opened";
    return;
  }
  // The Time Attack page is prepared and the held input restored before playback, because the
  // recording starts only with the game.
  World::prepare_time_attack(h.level);
  restore_held_input(h.input);
  // These flags are set before playback starts so the game compares its record with the
  // recording's instead of inserting it.
  record_proof.replaying = true;
  record_proof.replay_seed = h.seed;
  record_proof.pending = true;
  journal_play(std::move(entries), !o.fast);
  set_frame_pacing(!o.fast);
  // No state notes are compared here. The record's line is the only check.
  while (ENDE == 0 && !playback_status().stopped) {
    if (o.before_frame) o.before_frame(r.frames);
    Shell::frame();
    ++r.frames;
  }
  const PlaybackStatus status = playback_status();
  journal_play_stop();
  set_frame_pacing(true);
  // The proof is copied and then reset, so a later game inserts its records normally.
  const RecordProof proof = record_proof;
  record_proof = {};

  const std::string where = "the Time Attack game on " + h.level;
  if (proof.reached) {
    r.record = proof.replayed;
    const std::string mine = protocol::replay_record_line(proof.replayed);
    // The record lines are compared as text.
    if (proof.recorded_note == mine) {
      r.outcome = ReplayResult::Matched;
      r.report = "replayed " + std::to_string(r.frames) + " frames of " + where + "; its record matched the recording's (time " +
                 std::to_string(proof.replayed.time) + " ms, score " + std::to_string(proof.replayed.score) + ")";
    } else {
      r.outcome = ReplayResult::Diverged;
      r.diverged_at = r.frames;
      r.report = "the replay of " + where + " made another record than the recording holds: " +
                 (proof.recorded_note.empty() ? std::string("the recording holds none there")
                                              : note_differences(proof.recorded_note, mine));
    }
  } else if (status.viewer_closed) {
    r.outcome = ReplayResult::Closed;
    r.report = "the replay was stopped at frame " + std::to_string(r.frames) + " (" + status.problem + ")";
  } else if (status.ran_out) {
    r.outcome = ReplayResult::CutShort;
    r.report = "the recording ends at frame " + std::to_string(r.frames) + " before " + where + " made its record (" +
               (file_problem.empty() ? std::string("cut short") : file_problem) + ")";
  } else {
    r.outcome = ReplayResult::Diverged;
    r.diverged_at = r.frames;
    r.report = "the replay of " + where + " left the recording at frame " + std::to_string(r.frames) + ": " +
               (status.problem.empty() ? std::string("the game ended without a record") : status.problem);
  }
}

}  // namespace

// The steps run in order: read, decode, version, private copy, data check, player files, and then
// the Time Attack or the general replay.
ReplayResult replay_session(const std::string& path, const ReplayOptions& o) {
  ReplayResult r;
  JournalFile file = read_journal_file(path);
  if (!file.readable) {
    r.report = "cannot replay: " + file.problem;
    return r;
  }
  const std::optional<SessionHeader> header = decode_header(file.header);
  if (!header) {
    r.report = "cannot replay: the header of " + path + " is damaged";
    return r;
  }
  if (header->version != VERSION) {
    r.report = "cannot replay: the recording was made by Pellaron " + header->version + ", this is Pellaron " +
               VERSION + "; another version plays another game";
    return r;
  }

  PrivateCopy copy;
  // An empty result from enter_private_copy counts as failure. Nothing has been written yet at
  // that point.
  copy.entered = !enter_private_copy(PLAYER_FILES).empty();
  if (!copy.entered) {
    r.report = "cannot replay: no private copy of the run tree could be made (the player's files stay untouched)";
    return r;
  }
  // Only the current files and media checksum are used. The level, seed and check interval passed
  // here do not matter.
  const std::string differences = data_differences(*header, current_header("", 0, 0));
  if (!differences.empty()) {
    r.report = "cannot replay: the recording was made with other data files (" + differences +
               "); a replay would play a different game";
    return r;
  }
  // The recorded settings and profile are written only inside the private copy and after the data
  // check.
  if (!restore_player_file(PLAYER_FILES[0], header->settings) || !restore_player_file(PLAYER_FILES[1], header->profile)) {
    r.report = "cannot replay: the recorded settings could not be put in place";
    return r;
  }

  if (header->mode == "time-attack") {
    replay_proof(*header, std::move(file.entries), file.problem, o, r);
    return r;
  }

  // The frame count is read before the entries are moved into playback.
  const long total = recorded_frames(file.entries);
  const std::string file_problem = file.problem;
  journal_play(std::move(file.entries), !o.fast);
  set_frame_pacing(!o.fast);
  // The game is seeded at the same point as in record_session, before run_frames starts.
  seed_random(header->seed);

  std::string difference;
  bool picture_checked = false;
  auto compare = [&](long frame, const std::string& mine) {
    // journal_note returns the note recorded at this point. If none is returned, the check fails
    // and the session stops.
    const std::optional<std::string> recorded = journal_note(mine);
    if (!recorded) return false;  // the platform tells why
    ++r.checks;
    // comparable_end is applied both ways, so a "-" picture on either side removes the picture
    // from the comparison.
    if (comparable_end(*recorded, mine) != comparable_end(mine, *recorded)) {
      r.diverged_at = frame;
      difference = note_differences(*recorded, mine);
      return false;
    }
    r.last_match = frame;
    // The picture counts as checked only in a matching end note where both sides carry a real CRC.
    if (mine.rfind("end ", 0) == 0)
      picture_checked = mine.find(" picture=-") == std::string::npos && recorded->find(" picture=-") == std::string::npos;
    return true;
  };
  bool started = false;
  r.frames = run_frames(
      header->level, header->check_every,
      [&](long frame) {
        // Stopping exactly at the recorded frame count places the end-note comparison at the same
        // frame as the recording.
        if ((total >= 0 && frame >= total) || playback_status().stopped) return false;
        if (o.before_frame) o.before_frame(frame);
        return true;
      },
      [&](long frame) { return compare(frame, game_state_note(frame)); }, started);
  // The end note is compared only after a full run with no divergence and playback still going.
  if (started && r.diverged_at < 0 && total >= 0 && r.frames == total && !playback_status().stopped)
    compare(r.frames, end_note(r.frames));
  const PlaybackStatus status = playback_status();
  journal_play_stop();
  set_frame_pacing(true);

  const std::string matched =
      r.last_match >= 0 ? "; it last matched at frame " + std::to_string(r.last_match) : std::string();
  // The outcomes are tested in this order, so a divergence is reported even when the viewer was
  // also closed or the recording ran out.
  if (!started) {
    r.report = "cannot replay: the screen could not be opened";
  } else if (r.diverged_at >= 0) {
    r.outcome = ReplayResult::Diverged;
    r.report = "the replay differs from the recording at frame " + std::to_string(r.diverged_at) + ": " + difference +
               matched;
  } else if (status.viewer_closed) {
    r.outcome = ReplayResult::Closed;
    r.report = "the replay was stopped at frame " + std::to_string(r.frames) + " (" + status.problem + ")";
  } else if (status.ran_out || (total < 0 && status.position >= status.total)) {
    r.outcome = ReplayResult::CutShort;
    r.report = "the recording ends at frame " + std::to_string(r.frames) + " without its end (" +
               (file_problem.empty() ? std::string("cut short") : file_problem) + "); replayed up to there" + matched;
  } else if (status.stopped) {
    r.outcome = ReplayResult::Diverged;
    r.diverged_at = r.frames;
    r.report = "the replay left the recording at frame " + std::to_string(r.frames) + ": " + status.problem + matched;
  } else {
    // The wave field is shown one higher, so a note with no player (wave -1) shows wave 0.
    r.outcome = ReplayResult::Matched;
    const std::string end = game_state_note(r.frames);
    r.report = "replayed " + std::to_string(r.frames) + " frames; the game matched the recording at all " +
               std::to_string(r.checks) + " checks" +
               (picture_checked ? ", the last picture included" : ", the last picture not compared (drawn by a graphics card)") +
               " (at the end: state " +
               note_field(end, "state") + ", wave " + std::to_string(std::atoi(note_field(end, "wave").c_str()) + 1) +
               ", money " + note_field(end, "money") + ", " + note_field(end, "shot-down") + " airplanes shot down, " +
               note_field(end, "fired") + " rockets fired, " + note_field(end, "humans-lost") + " humans lost)";
  }
  return r;
}
