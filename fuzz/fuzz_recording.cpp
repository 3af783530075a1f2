// Fuzz target: a recording file (a session, or a Time Attack proof uploaded to the highscore service), read and handed to the platform's playback as a replay would.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "headless.h"
#include "platform.h"
#include "highscore/proof.h"
#include "shell/recording.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_temp_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform_init(PlatformMode::Headless);
  fuzz::write_bytes("session.rec", data, size);
  JournalFile file = read_journal_file("session.rec");
  if (!file.readable) return 0;
  if (const auto header = decode_header(file.header)) {
    if (encode_header(*header).empty()) std::abort();
    data_differences(*header, SessionHeader{});
    // A Time Attack proof's held input becomes events before its replay.
    restore_held_input(header->input);
  }
  // A proof's record note, as the highscore service reads the replay's record line.
  for (const auto& e : file.entries)
    if (e.kind == JournalEntry::Note) protocol::read_replay_record_line(e.text);
  // What a replayed game asks of the machine in its first frames, answered from the recording.
  journal_play(std::move(file.entries), false);
  for (int frame = 0; frame < 40 && !playback_status().stopped; ++frame) {
    millisecs();
    poll_events();
    key_hit(KEY_ESCAPE);
    mouse_x();
    if (frame == 0) seed_random(7);
    if (frame == 5) journal_note("frame=5");
    if (frame == 9) confirm("Quit?");
    if (frame == 11) calendar_seconds();
    flip();
  }
  journal_play_stop();
  return 0;
}
