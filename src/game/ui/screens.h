// What the simple full-screen states share: leaving by click or key, the blinking prompt, centred text.
#pragma once

#include <string>

namespace World {

// A typed character, or the left or right mouse button hit (asked in this order).
bool click_or_key();
// The alpha of the blinking prompts: a period of 1080 ms, the negative half drawing nothing.
float blink_alpha();
// Text centred on (x, y) at the scale (sx, sy): DrawText3 measured with the default font.
void draw_centred(const std::string& text, int x, int y, float sx, float sy);

}  // namespace World
