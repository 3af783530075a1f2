// Helpers of the simple full-screen states: click or key, the blinking prompt, centred text.
#include "ui/screens.h"

#include <cmath>

#include "platform.h"
#include "shell/sound_text.h"

namespace World {

bool click_or_key() {
  if (get_char() != 0) return true;
  if (mouse_hit(1)) return true;
  return mouse_hit(2) != 0;
}

float blink_alpha() {
  return static_cast<float>(std::sin(((millisecs() / 3) % 360) * 3.14159265358979323846 / 180.0));
}

void draw_centred(const std::string& text, int x, int y, float sx, float sy) {
  set_scale(sx, sy);
  DrawText3(text, x - static_cast<int>(text_width(text) * sx) / 2, y - static_cast<int>(text_height(text) * sy) / 2);
}

}  // namespace World
