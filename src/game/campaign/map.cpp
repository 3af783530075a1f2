// The campaign map screen.
#include "world/world.h"

namespace World {

// Arrives with the campaign map; until then the screen shows nothing.
void update_map() {}

}  // namespace World
