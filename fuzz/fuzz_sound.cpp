// Fuzz target: a sound file (OGG, WAV or anything else) loaded and decoded through the platform layer.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_temp_dir();
  // The real mode with SDL's silent audio driver, so the sound is decoded in full as the game does it.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform_init(PlatformMode::Real);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_bytes("sound", data, size);
  Sound s = load_sound("sound", 0);
  if (!s) return 0;
  Channel ch = cue_sound(s);
  stop_channel(ch);
  return 0;
}
