// Preset files far beyond the shipped ones, made the same on every run: many presets, random bytes, one huge key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace big_presets {

// The towers' rocket and `count` - 1 more bomb types of the shipped kind: BOMB, then BOMB_2, BOMB_3, ...
inline std::string many_bombs(int count) {
  std::string out =
      "[BOMB_PLAYER]\nIMAGE: rocket.png\nSCALE_X: 0.5\nSCALE_Y: 0.5\nHP: 1\nTP: 50\nSPEED: 6\nEXPLOSION_TYP: 1\n"
      "EXPLOSION_POWER: 10\nEXPLOSION_RANGE: 0.6\nEXPLOSION_LIFETIME: 20\nROTATION_SPEED: 40\nDRAW_SCHWEIF: 2\n";
  for (int k = 1; k < count; ++k)
    out += "\n[" + (k == 1 ? std::string("BOMB") : "BOMB_" + std::to_string(k)) +
           "]\nIMAGE: bomb.png\nSCALE_X: 0.5\nSCALE_Y: 0.5\nHP: 20\nTP: 25\nSPEED: 3\nEXPLOSION_TYP: 1\n"
           "EXPLOSION_POWER: 15\nEXPLOSION_RANGE: 0.8\nEXPLOSION_LIFETIME: 25\n";
  return out;
}

// `bytes` uniformly random bytes: about one in 256 is "[" (4,096 sections in a megabyte), as many line feeds
// and zero bytes end lines, and many lines are keys no preset has.
inline std::string junk(std::size_t bytes, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::string out(bytes, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFFu);
  return out;
}

// Valid presets with one key of `length` letters that no preset reads.
inline std::string one_long_key(std::size_t length) {
  return many_bombs(2) + std::string(length, 'x') + ": 1\n";
}

}  // namespace big_presets
