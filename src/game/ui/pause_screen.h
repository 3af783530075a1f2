// The paused game: the last picture of the game, frozen and dimmed, under a PAUSED line.
#pragma once

namespace World {

// Keeps the picture on screen as the frozen scene of the pause about to begin.
void keep_paused_scene();
// The frozen scene with "PAUSED" and how to go on.
void draw_paused_scene();

}  // namespace World
