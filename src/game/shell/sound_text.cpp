// Sound effects at the game's effect volume, the music channel, and text in the game's bitmap font.
#include "shell/sound_text.h"

// Holds 0 until start-up stores the allocated music channel here; PlayMusic reads it on every
// call.
Channel CHANNEL_MUSIC = 0;
Sound SND_MUSIC_ACTIVE;
Image kewlfont;

// The channel argument is ignored: cue_sound supplies a fresh channel that is still paused, so pan
// and volume are set before resume_channel starts it. Volume 1.0 becomes 0.6.
void PlaySound2(const Sound& sound, float volume, Channel, float pan) {
  // An empty sound, or SOUND_ON at 0, plays nothing and cues no channel.
  if (!sound || SOUND_ON == 0) return;
  const Channel ch = cue_sound(sound);
  if (pan != 0) set_channel_pan(ch, pan);
  set_channel_volume(ch, volume * 0.6f);
  resume_channel(ch);
}

void PlayMusic(const Sound& sound, float volume) {
  // The volume is set before MUSIC_ON is checked, so the options can change it while music is off.
  // Volume 1.0 becomes 0.7 on the channel.
  if (volume >= 0) set_channel_volume(CHANNEL_MUSIC, volume * 0.7f);
  if (MUSIC_ON == 0) return;
  if (sound) {
    // Stopping first keeps the old track from running on; the new sound is remembered so later
    // calls without a sound can restart it.
    stop_channel(CHANNEL_MUSIC);
    play_sound(sound, CHANNEL_MUSIC);
    SND_MUSIC_ACTIVE = sound;
  } else if (!channel_playing(CHANNEL_MUSIC) && SND_MUSIC_ACTIVE) {
    play_sound(SND_MUSIC_ACTIVE, CHANNEL_MUSIC);
  }
}

void DrawText2(const std::string& txt, int x, int y) {
  float sx, sy;
  get_scale(sx, sy);
  set_scale(sx * 0.5f, sy * 0.5f);
  const float w = static_cast<float>(image_width(kewlfont));
  for (std::size_t i = 0; i < txt.size(); ++i) {
    const int v = static_cast<unsigned char>(txt[i]);
    // Each character advances w * 0.25 * sx. A 64-pixel cell at sx 1 gives 16 pixels. Codes of 128
    // and above draw nothing but still take their place.
    if (v < 128) draw_image(kewlfont, x + i * w * 0.25f * sx + 8 * sx, y + 16 * sy, v);
  }
  set_scale(sx, sy);
}

void DrawText3(const std::string& txt, int x, int y) {
  float sx, sy;
  get_scale(sx, sy);
  set_scale(sx * 0.25f, sy * 0.25f);
  const float w = static_cast<float>(image_width(kewlfont));
  const float h = static_cast<float>(image_height(kewlfont));
  // The vertical offset follows the horizontal scale, as the menus were laid out with it.
  for (std::size_t i = 0; i < txt.size(); ++i) {
    const int v = static_cast<unsigned char>(txt[i]);
    // The x is offset by half a character. At sx 1 a 64-pixel cell gives 8 pixels a step: 4, 12,
    // 20, and so on.
    if (v < 128) draw_image(kewlfont, x + (i + 0.5f) * w * sx * 0.125f, y + h * sx * 0.125f, v);
  }
  set_scale(sx, sy);
}

int TextWidth2(const std::string& text) {
  // The current scale is ignored: a quarter of the cell width per character, so 10 characters of
  // 64-pixel cells give 160.
  return static_cast<int>(text.size() * image_width(kewlfont) * 0.25f);
}

// The cell height, whatever the text.
int TextHeight2(const std::string&) { return image_height(kewlfont); }
