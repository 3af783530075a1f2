// The options and their settings file.
#include "ui/options.h"

// The options page arrives with the menus; until then nothing changes an option, so there is nothing to write.
void save_settings() {}
