// Level catalogue and the player's profile file.
#include "campaign/levels.h"

#include "platform.h"
#include "shell/shell.h"
#include "world/world.h"

std::shared_ptr<Levels> l;
const char* const PROFILE_PATH = "data/profile.txt";

ParserPtr load_or_create_profile() {
  if (file_type(PROFILE_PATH) == 0) {
    if (file_type("data") == 0) make_dir("data");
    // Every key must be in the file: progress is stored by changing existing keys only.
    if (StreamPtr out = open_write(PROFILE_PATH)) {
      write_line(out, "first_start:1");
      write_line(out, "act_level:0");
      write_line(out, "act_level_hc:0");
      write_line(out, "hc_enabled:0");
      close_stream(out);
    }
  }
  ParserPtr p = Parser::create(PROFILE_PATH, 0, ":", "//");
  return p ? p : Parser::empty();
}

std::shared_ptr<Levels> Levels::create(const std::string& file) {
  auto lv = std::make_shared<Levels>();
  lv->cfile = file;
  lv->cParser = Parser::create(file, 0, ":", "//");
  lv->profile_Parser = load_or_create_profile();
  return lv;
}

void Levels::set_playerlevel(int nr, int msg) {
  if (nr <= 0) return;
  const int total = cParser ? campaign_size() : 0;
  if (nr >= total && total > 0) {
    if (HC_MODE == 0) {
      if (msg == 1) World::createMGUIMSG("Congratulations", " HARDCORE MODE unlocked > OPTIONS");
      if (profile_Parser) profile_Parser->changeEntry("HC_ENABLED", "1");
    } else if (msg == 1) {
      World::createMGUIMSG("Congratulations", " Well done, you are really Pellaron. 40872");
    }
  }
  if (profile_Parser) {
    profile_Parser->changeEntry(HC_MODE == 1 ? "ACT_LEVEL_HC" : "ACT_LEVEL", std::to_string(nr));
    profile_Parser->saveList(PROFILE_PATH);
  }
  finished_levels = nr;
}

void Levels::select_outside_campaign(const std::string& folder) {
  act_level = std::make_shared<Level>();
  act_level->name = folder;
  act_level->min_level = -1;
  arcade_choice = folder;
}

int Levels::campaign_size() const {
  int n = 0;
  while (n < 100000 && !cParser->get("LEVEL_" + std::to_string(n), "").empty()) ++n;
  return n;
}
