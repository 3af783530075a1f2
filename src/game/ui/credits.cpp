// The team and credits screen.
#include "world/world.h"

namespace World {

// Arrives with the menus; until then the screen shows nothing.
void update_team() {}

}  // namespace World
