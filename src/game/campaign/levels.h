// The level catalogue: campaign and Time Attack levels, the level chosen to play, the player's progress in
// data/profile.txt, and loading a level folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/parser.h"
#include "platform.h"

// One level folder as the catalogue knows it.
class Level {
 public:
  int best_time = 0;
  int min_level = 0;  // campaign: its position in the campaign file, the finished levels it needs; -1 outside it
  std::string folder;  // Time Attack levels only: the folder under data/
  std::string name;    // the folder under data/: what files, settings and highscore records name
  std::string title;   // the proper name the player sees (STORY_NAME of its config.txt)
  std::string description;
  std::vector<std::string> notes;  // campaign: every note followed by an entry holding one blank
  std::string image;   // thumbnail path
  std::string author;
  int x = 0, y = 0;    // campaign: the point on the map
  int imgindex = 0;    // campaign: which map point image it uses
};
using LevelPtr = std::shared_ptr<Level>;

// Why a catalogue could not be built; the game cannot run without its data.
// Every failure ends the program with exit status 1 and a line on standard error.
struct CatalogueFailure {
  enum Kind { None, NoDataFolder, MissingConfig, UnreadableCampaign } kind = None;
  std::string text;   // what the player is told
  std::string where;  // the campaign file and line of the entry at fault ("" when no entry is)
};

class Levels {
 public:
  std::vector<LevelPtr> story_levels;   // campaign order
  std::vector<LevelPtr> arcade_levels;  // sorted by name, the same on every machine
  int finished_levels = 0;              // campaign levels finished in the current mode
  std::string cfile;
  ParserPtr cParser;         // the campaign list, or none when its file is missing
  ParserPtr profile_Parser;  // data/profile.txt, kept for the catalogue's life
  Image act_image;           // thumbnail of the selected campaign level
  LevelPtr act_level;        // the level chosen to play, or none
  std::string arcade_choice;  // the folder chosen for a Time Attack game

  // Selects the campaign level called `name` (any letter case) and shows it in the campaign page's boxes;
  // an unknown name keeps the selection.
  void set_level(const std::string& name);
  // Loads the lock picture and builds the catalogue from the campaign list `file`, data/ and the profile.
  // Without the data folder, or with a campaign level lacking its config.txt, the program ends with a message.
  static std::shared_ptr<Levels> create(const std::string& file);
  // The catalogue as create builds it, without ending the program: on failure `failure` says why and
  // the catalogue is incomplete.
  static std::shared_ptr<Levels> build(const std::string& file, CatalogueFailure& failure);
  // Records that nr campaign levels are finished and stores it for the current mode; msg 1 allows the
  // congratulations. Reaching the end in normal mode unlocks the hardcore option for good.
  void set_playerlevel(int nr, int msg);
  void draw();
  // Chooses a level folder that is not on the campaign map: playable at once, it unlocks nothing.
  void select_outside_campaign(const std::string& folder);
  int campaign_size() const { return static_cast<int>(story_levels.size()); }
  // The proper name of the level in folder `name` (Time Attack or campaign); the folder name itself for a
  // folder the catalogue does not hold.
  std::string title_of(const std::string& name) const;
};

// The catalogue in use; made at start-up, replaced when the hardcore mode changes.
extern std::shared_ptr<Levels> l;

// Path of the profile; a missing profile is created with its four keys, as a new player's.
extern const char* const PROFILE_PATH;
ParserPtr load_or_create_profile();
// Writes the profile back; when it cannot be written the player is told why and false comes back.
bool save_profile(const Parser& profile);
