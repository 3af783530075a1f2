// The level catalogue: the level chosen to play, the player's progress in data/profile.txt, and loading a level folder.
#pragma once

#include <memory>
#include <string>

#include "files/parser.h"

// One level folder as the catalogue knows it.
class Level {
 public:
  std::string name;   // the folder under data/
  int min_level = 0;  // finished campaign levels it needs; -1 for a folder outside the campaign
};

class Levels {
 public:
  ParserPtr cParser;         // the campaign list, or none when its file is missing
  ParserPtr profile_Parser;  // data/profile.txt, kept for the catalogue's life
  std::string cfile;
  std::shared_ptr<Level> act_level;  // the level chosen to play, or none
  int finished_levels = 0;           // campaign levels finished in the current mode
  std::string arcade_choice;         // the folder chosen for a Time Attack game

  // Reads the campaign list `file` and the profile. A missing profile is created with its
  // four keys first, so progress can always be stored.
  static std::shared_ptr<Levels> create(const std::string& file);
  // Records that nr campaign levels are finished and stores it; msg 1 allows the congratulations.
  void set_playerlevel(int nr, int msg);
  // Chooses a level folder that is not on the campaign map: playable at once, it unlocks nothing.
  void select_outside_campaign(const std::string& folder);

 private:
  // Entries of the campaign list, counted up to the first gap.
  int campaign_size() const;
};

// The catalogue in use; made at start-up, replaced when the hardcore mode changes.
extern std::shared_ptr<Levels> l;

// Path of the profile and its content for a new player.
extern const char* const PROFILE_PATH;
ParserPtr load_or_create_profile();
