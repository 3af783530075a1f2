// The player's options as the settings file keeps them.
#pragma once

// Writes the options to data/settings.txt.
void save_settings();
