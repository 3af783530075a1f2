// The highscore table screen.
#include "world/world.h"

namespace World {

// The tables arrive with the highscore stores; until then every page is empty.
void load_highscore_page(int) {}
bool highscore_has_records() { return false; }

// Arrives with the highscore tables; until then the screen shows nothing.
void update_highscore() {}

}  // namespace World
