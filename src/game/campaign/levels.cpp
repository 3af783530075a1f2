// Level catalogue: the campaign list, the Time Attack folders, the selected level and the player's profile.
#include "campaign/levels.h"

#include <algorithm>

#include "campaign/level_keys.h"
#include "files/numtext.h"
#include "shell/shell.h"
#include "ui/menu_pages.h"
#include "ui/mgui.h"
#include "world/world.h"

std::shared_ptr<Levels> l;
const char* const PROFILE_PATH = "data/profile.txt";

namespace {

// Only A to Z are folded, as the data files' keys are.
bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// A campaign entry "folder,x,y,imgindex," (the last comma may be left out).
LevelPtr campaign_entry(const std::string& value, int index) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < 4) {
    const size_t comma = value.find(',', start);
    fields.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  fields.resize(4);
  auto lv = std::make_shared<Level>();
  lv->name = fields[0];
  lv->min_level = index;
  lv->x = text_to_int(fields[1]);
  lv->y = text_to_int(fields[2]);
  lv->imgindex = text_to_int(fields[3]);
  return lv;
}

// The line of `file` that holds `key`: the first, as a look-up takes it; 0 when none does.
int line_of_key(const std::string& file, const std::string& key) {
  const FileBytes bytes = read_file_bytes(file, FileKind::Text);
  if (!bytes.ok) return 0;
  const std::string wanted = lower_ascii(key);
  for (const keyvalue::Line& l : keyvalue::numbered_lines(bytes.bytes))
    if (lower_ascii(keyvalue::split_entry(l.text).key) == wanted) return l.number;
  return 0;
}

void keep_catalogue_keys(Level& lv, const Parser& config) {
  read_catalogue_keys(config);
  lv.title = catalogue_keys.title.empty() ? lv.name : catalogue_keys.title;
  lv.description = catalogue_keys.description;
  for (const std::string& note : catalogue_keys.notes) {
    lv.notes.push_back(note);
    lv.notes.push_back(" ");
  }
  lv.image = catalogue_keys.image;
  lv.author = catalogue_keys.author;
}

}  // namespace

ParserPtr load_or_create_profile() {
  if (file_type(PROFILE_PATH) == 0) {
    if (file_type("data") == 0) make_dir("data");
    // Every key must be in the file: progress is stored by changing existing keys only.
    const std::string new_profile = "first_start:1\r\nact_level:0\r\nact_level_hc:0\r\nhc_enabled:0\r\n";
    std::string why;
    if (!save_file(PROFILE_PATH, new_profile, &why)) {
      World::tell_not_saved("Your progress", why);
      // Held with every key all the same, so the progress is stored once the file can be written.
      return Parser::from_text(new_profile, ":", "//");
    }
  }
  ParserPtr p = Parser::create(PROFILE_PATH, 0, ":", "//");
  return p ? p : Parser::empty();
}

void Levels::set_level(const std::string& name) {
  // A folder chosen outside the campaign (from the command line) is no campaign selection, even by the same name.
  if (act_level && act_level->min_level >= 0 && act_level->name == name) return;
  LevelPtr found;
  for (const auto& lv : story_levels) {
    if (same_ignoring_case(lv->name, name)) {
      found = lv;
      break;
    }
  }
  if (!found) return;
  act_level = found;
  act_image = load_image(found->image, IMAGE_DEFAULT);
  std::string infos;
  for (const auto& note : found->notes) infos += note + "<br>";
  // The boxes exist only once the menus are built (not for a level started from the command line).
  if (menu_image) {
    menu_image->locked = found->min_level > finished_levels ? 1 : 0;
    menu_image->changeImage(act_image);
  }
  if (menu_text_description) menu_text_description->changeText("", found->description);
  if (menu_text_infos) menu_text_infos->changeText("", infos);
}

std::shared_ptr<Levels> Levels::create(const std::string& file) {
  CatalogueFailure failure;
  auto lv = build(file, failure);
  if (failure.kind == CatalogueFailure::None) return lv;
  print_error("pellaron: " + (failure.where.empty() ? "" : failure.where + ": ") + failure.text);
  // Without a data folder there is nothing to show a box about; the rest the player is told in one.
  if (failure.kind != CatalogueFailure::NoDataFolder) notify(failure.text);
  end_program(1);
}

std::shared_ptr<Levels> Levels::build(const std::string& file, CatalogueFailure& failure) {
  failure = CatalogueFailure();
  level_lock_image = load_image("gfx/thumbs/locked.png", IMAGE_DEFAULT);
  mid_handle_image(level_lock_image);
  auto lv = std::make_shared<Levels>();
  lv->cfile = file;
  std::string campaign_error;
  lv->cParser = Parser::read(file, campaign_error);
  // A campaign file that is there but cannot be read is no campaign without levels.
  if (!lv->cParser && file_type(file) != 0) {
    failure = {CatalogueFailure::UnreadableCampaign, campaign_error, ""};
    return lv;
  }

  // Before the profile, which would make the folder.
  Dir dir = read_dir("data");
  if (!dir) {
    failure = {CatalogueFailure::NoDataFolder, "Data Folder does not exist", ""};
    return lv;
  }
  for (std::string entry = next_file(dir); !entry.empty(); entry = next_file(dir)) {
    if (entry == "." || entry == ".." || entry == "PATTERN") continue;
    if (file_type("data/" + entry) != 2) continue;
    auto level = std::make_shared<Level>();
    level->folder = level->name = entry;
    lv->arcade_levels.push_back(level);
  }
  close_dir(dir);
  std::sort(lv->arcade_levels.begin(), lv->arcade_levels.end(),
            [](const LevelPtr& a, const LevelPtr& b) { return a->name < b->name; });

  lv->profile_Parser = load_or_create_profile();

  if (lv->cParser) {
    for (int index = 0;; ++index) {
      const std::string value = lv->cParser->get("LEVEL_" + std::to_string(index), "");
      if (value.empty()) break;
      LevelPtr level = campaign_entry(value, index);
      const std::string config_path = "data/" + level->name + "/config.txt";
      std::string error;
      ParserPtr config = Parser::read(config_path, error);
      if (!config) {
        const std::string key = "LEVEL_" + std::to_string(index);
        const int line = line_of_key(file, key);
        failure = {CatalogueFailure::MissingConfig,
                   file_type(config_path) == 0 ? config_path + " Not found" : error,
                   file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + key + " " + level->name};
        return lv;
      }
      keep_catalogue_keys(*level, *config);
      lv->story_levels.push_back(level);
    }
    const char* key = HC_MODE == 1 ? "ACT_LEVEL_HC" : "ACT_LEVEL";
    lv->set_playerlevel(lv->profile_Parser->getint(key, 0), 0);
  }

  std::erase_if(lv->arcade_levels, [](const LevelPtr& level) {
    ParserPtr config = Parser::create("data/" + level->folder + "/config.txt", 0, ":", "//");
    if (!config) return true;
    keep_catalogue_keys(*level, *config);
    return catalogue_keys.arcade == "0";
  });
  return lv;
}

void Levels::set_playerlevel(int nr, int msg) {
  if (nr <= 0) return;
  if (nr >= campaign_size()) {
    if (HC_MODE == 0) {
      if (msg == 1) World::createMGUIMSG("Congratulations", " HARDCORE MODE unlocked > OPTIONS");
      if (profile_Parser) profile_Parser->changeEntry("HC_ENABLED", "1");
      if (BUTTON_HCMODE) BUTTON_HCMODE->invisible = 0;
    } else if (msg == 1) {
      World::createMGUIMSG("Congratulations", " Well done, you are really Pellaron. 40872");
    }
  }
  if (profile_Parser) {
    profile_Parser->changeEntry(HC_MODE == 1 ? "ACT_LEVEL_HC" : "ACT_LEVEL", std::to_string(nr));
    save_profile(*profile_Parser);
  }
  // A level won stays won for this run even when it could not be stored; the player has been told.
  finished_levels = nr;
}

bool save_profile(const Parser& profile) {
  std::string why;
  if (profile.saveList(PROFILE_PATH, &why)) return true;
  World::tell_not_saved("Your progress", why);
  return false;
}

void Levels::draw() {}

std::string Levels::title_of(const std::string& name) const {
  for (const auto* list : {&arcade_levels, &story_levels})
    for (const auto& lv : *list)
      if (lv->name == name) return lv->title;
  return name;
}

void Levels::select_outside_campaign(const std::string& folder) {
  act_level = std::make_shared<Level>();
  act_level->name = folder;
  act_level->min_level = -1;
  arcade_choice = folder;
}
