// The level checker: reads a level folder's data files as the game does and lists what it would misread or miss.
#pragma once

#include <string>
#include <vector>

// Problems of the level folder data/NAME, read through the platform's files relative to the working
// directory (the run tree). Each is "file:line: message" with the path as the game opens it, or
// "file: message" for a problem of a whole file; files in the order config, levels, airplanes, bombs,
// lines ascending. Empty when the level is clean.
std::vector<std::string> check_level(const std::string& name);
