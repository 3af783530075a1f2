// The tutorial pages.
#include "world/world.h"

namespace World {

// Arrives with the menus; until then the screen shows nothing.
void update_tutorial() {}

}  // namespace World
