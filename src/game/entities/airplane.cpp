// Airplanes: presets and their shared images, firing and launching, damage and crashing, death, flight and drawing.
#include "entities/airplane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shell/config.h"
#include "shell/data_checksum.h"
#include "entities/enemy.h"
#include "entities/ki.h"
#include "files/parser.h"
#include "player/player.h"
#include "shell/shell.h"
#include "shell/sound_text.h"
#include "world/world_lists.h"

// The table of airplane images that every type shares. A preset keeps only its slot in imageIndex,
// and image_names maps each file name to that slot, so a picture used by several types is loaded
// once.
std::vector<Image> Airplane::images;
std::vector<ImageName> Airplane::image_names;
// There is one preset per section of the campaign file, and each preset's name is its section
// header. setTypProps looks presets up by that name.
std::vector<std::shared_ptr<Airplane>> Airplane::presets;

namespace {

// Longest weapon list a preset may declare: a typing slip in "BOMB_TYPS" must not eat the memory.
constexpr int MAX_WEAPONS = 256;

}  // namespace

Airplane::Airplane() = default;
Airplane::~Airplane() = default;

int shared_image_index(std::vector<Image>& images, std::vector<ImageName>& names, const std::string& folder,
                       const std::string& file) {
  // A name seen before returns its existing slot, even when that file failed to load. A missing
  // file is therefore reported only once.
  for (const auto& n : names)
    if (n.name == file) return n.index;
  // The slot is the table size taken before the push below, so it matches the entry that is
  // pushed.
  const int index = static_cast<int>(images.size());
  const std::string path = folder + file;
  // Only regular files are read: an empty name would otherwise name the folder itself.
  const bool readable = file_type(path) == 1;
  // An unreadable path still pushes an empty Image, which keeps slot numbers aligned with the
  // names table.
  images.push_back(readable ? load_image(path, IMAGE_DEFAULT) : Image());
  if (readable) CRC_addfile(path);
  // This also fires when the path is a regular file but load_image returns no image.
  if (!images.back()) notify(path + " does not exist");
  names.push_back({file, index});
  return index;
}

Image Airplane::image() const { return type_image(images, imageIndex); }

void Airplane::clear_presets() {
  images.clear();
  image_names.clear();
  presets.clear();
}

// The shared tables are emptied first, so slot numbers restart at 0 and a second campaign's
// presets replace the first's.
void Airplane::load_presets(const std::string& filename) {
  clear_presets();
  // Set before any picture below is loaded, so every airplane image is loaded with magenta as the
  // mask colour.
  set_mask_color(255, 0, 255);
  ParserPtr parser = Parser::create("data/" + filename, 0, ":", "//");
  // A file the parser cannot open leaves no presets, because they were already cleared.
  if (!parser) return;
  const std::vector<std::string> sections = parser->areas;
  // Sections beyond MAX_PRESETS are ignored.
  const int count = static_cast<int>(std::min(sections.size(), MAX_PRESETS));
  World::LoadingSteps loading;
  for (int co = 1; co <= count; ++co) {
    const std::string& a = sections[static_cast<std::size_t>(co - 1)];
    // Airplane loading fills progress from 0.1 to 0.5. With 4 sections, section 2 reports 0.1 +
    // 2/4 * 0.4 = 0.3.
    loading.step(0.1f + static_cast<float>(co) / count * 0.4f,
                 "LOADING AIRPLANES " + std::to_string(co) + "/" + std::to_string(count));
    // Points the parser at this section, so the keys below are read from it alone.
    parser->set_content(a, 0);
    const Parser& P = *parser;
    auto pr = std::make_shared<Airplane>();
    pr->imageIndex = shared_image_index(images, image_names, "gfx/AIRPLANES/", P.get("IMAGE", ""));
    pr->ki_name = P.get("KI", "");
    pr->ki_param_a = P.getint("KI_PARAM_A", 0);
    pr->ki_param_b = P.getint("KI_PARAM_B", 0);
    pr->ki_param_c = P.getint("KI_PARAM_C", 0);
    // Must follow the three KI_PARAM reads, since the controller is built from them.
    pr->set_ki();
    // Negative counts become 0. Entries missing from the section give empty weapon names.
    const int n = std::clamp(P.getint("BOMB_TYPS", 0), 0, MAX_WEAPONS);
    pr->bomb_typ.resize(n);
    for (int b = 0; b < n; ++b) pr->bomb_typ[b] = P.get("BOMB_TYP_" + std::to_string(b), "");
    pr->draw_style = P.getint("DRAWSTYLE", 0);
    pr->name = a;
    pr->scale_x = P.getfloat("SCALE_X", 0);
    pr->scale_y = P.getfloat("SCALE_y", 0);
    pr->hp = P.getint("HP", 0);
    pr->speed = P.getfloat("SPEED", 0);
    pr->rotation_speed = static_cast<float>(P.getint("ROTATION_SPEED", 0));
    pr->stealth_time = P.getint("IS_STEALTHED", 0);
    pr->explosion_typ = P.getint("EXPLOSION_TYP", 0);
    pr->explosion_power = P.getint("EXPLOSION_POWER", 0);
    pr->explosion_range = P.getfloat("EXPLOSION_RANGE", 0);
    pr->explosion_lifetime = P.getint("EXPLOSION_LIFETIME", 0);
    pr->is_carrier = P.getint("CARRIER", 0);
    pr->is_bloody = P.getint("IS_BLOODY", 0);
    pr->last_scream = load_sound(P.get("LAST_SCREAM", ""), 0);
    pr->scream = load_sound(P.get("SCREAM", ""), 0);
    // Values above 2 fall back to 0 (metal). Negative values are kept, and -1 means no debris at
    // all.
    if (pr->is_bloody > 2) pr->is_bloody = 0;
    const Image img = pr->image();
    const float w = static_cast<float>(::image_width(img)), h = static_cast<float>(::image_height(img));
    // Relative size against a 200 x 124 reference. A 100 x 62 image at scale 1 gives 4 * 0.5 * 0.5
    // = 1. die scales its debris count by this.
    pr->size = 4 * (w * pr->scale_x / 200) * (h * pr->scale_y / 124);
    // The speed doubling comes after size is computed and applies only in hard mode offline.
    if (HC_MODE == 1 && INTERNET == 0) {
      pr->speed *= 2;
      pr->rotation_speed *= 2;
    }
    // Drawn sizes: a 100 px image at scale 0.5 gives 50. They place the HP bar and the crash fire.
    pr->image_width = trunc_int(w * pr->scale_x);
    pr->image_height = trunc_int(h * pr->scale_y);
    presets.push_back(pr);
  }
}

std::shared_ptr<Airplane> Airplane::create(const std::string& name, int x, int y, int rotation) {
  auto a = std::make_shared<Airplane>();
  a->name = name;
  a->x = static_cast<float>(x);
  a->y = static_cast<float>(y);
  a->rotation = static_cast<float>(rotation);
  a->schwabbel_start = millisecs();
  a->schwabbel_T = 200;
  // Needs the name set above, because the type's properties are looked up by it.
  a->setTypProps();
  return a;
}

void Airplane::setTypProps() {
  // An unknown name is reported and the airplane keeps its default values, such as 0 hit points.
  const Airplane* pr = find_preset(presets, name);
  if (!pr) {
    notify("Airplane not found: " + name);
    return;
  }
  hp = pr->hp;
  // tp keeps the full hit points. hit and draw compare hp against its halves, quarters and
  // eighths.
  tp = hp;
  speed = pr->speed;
  scale_x = pr->scale_x;
  scale_y = pr->scale_y;
  rotation_speed = pr->rotation_speed;
  imageIndex = pr->imageIndex;
  max_speed = speed;
  ki_name = pr->ki_name;
  ki_param_a = pr->ki_param_a;
  ki_param_b = pr->ki_param_b;
  ki_param_c = pr->ki_param_c;
  // Each airplane builds its own controller from the copied parameters, since a unique_ptr cannot
  // be shared with the preset.
  set_ki();
  draw_style = pr->draw_style;
  bomb_typ = pr->bomb_typ;
  stealth_time = pr->stealth_time;
  explosion_power = pr->explosion_power;
  explosion_typ = pr->explosion_typ;
  explosion_lifetime = pr->explosion_lifetime;
  explosion_range = pr->explosion_range;
  is_carrier = pr->is_carrier;
  is_bloody = pr->is_bloody;
  size = pr->size;
  last_scream = pr->last_scream;
  scream = pr->scream;
  image_width = pr->image_width;
  image_height = pr->image_height;
}

void Airplane::set_ki() {
  std::string upper = ki_name;
  // Only ASCII letters are upper-cased, so KI names match regardless of their case.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  ki = make_ki(upper, ki_param_a, ki_param_b, ki_param_c);
  if (!ki) {
    // An unknown name falls back to the first registered controller, with the same parameters.
    const KIController& fallback = ki_controllers().front();
    notify("Ki not found: " + ki_name + fallback.name + " KI is used");
    ki = fallback.make(ki_param_a, ki_param_b, ki_param_c);
  }
}

bool Airplane::shoot(int index, int rot, const std::shared_ptr<Entity>& target) {
  if (index < 0 || index >= static_cast<int>(bomb_typ.size())) return false;
  const std::string& w = bomb_typ[index];
  // The launch point is the airplane's position truncated to whole pixels.
  const int ex = trunc_int(x), ey = trunc_int(y);
  auto self = std::static_pointer_cast<Airplane>(weak_from_this().lock());
  // Enemies fire enemy bombs and friends fire player bombs. A carrier instead launches the
  // airplane named by the entry, heading 90, and records itself as father so its death takes the
  // child down.
  if (isFriend == 0) {
    if (is_carrier == 0) World::createEnemyBomb(w, ex, ey, rot, target);
    else World::createAirplane(w, ex, ey, 90, 1)->father = self;
  } else {
    if (is_carrier == 0) World::createPlayerBomb(w, ex, ey, rot, target);
    else World::createHelper(w, ex, ey, 90)->father = self;
  }
  return true;
}

// Fires from the given point rather than the airplane's own. Even a carrier fires a bomb here,
// never an airplane.
bool Airplane::shoot2(int index, int sx, int sy, int rot, const std::shared_ptr<Entity>& target) {
  if (index < 0 || index >= static_cast<int>(bomb_typ.size())) return false;
  const std::string& w = bomb_typ[index];
  if (isFriend == 0) World::createEnemyBomb(w, sx, sy, rot, target);
  else World::createPlayerBomb(w, sx, sy, rot, target);
  return true;
}

void Airplane::hit(int count) {
  // Keeps the object alive through the rest of this method, even if die removes it from the lists.
  auto keep = weak_from_this().lock();  // dying may drop the lists' last reference
  hp = trunc_int(static_cast<double>(hp) - count);  // saturating: damage from a level file may be absurd
  if (hp <= 0) die(1);
  // The crash threshold is the player's rocket power times CRASHING_ROCKETS. Without a player it
  // is 0, so only hp at or below 0 qualifies.
  const float P = p ? p->rocket_power * CRASHING_ROCKETS : 0.0f;
  // With tp 80, hp under 10 (tp >> 3) gives a 1-in-5 draw per hit to start crashing, and hp up to
  // 40 gives a far rarer draw. Both need hp within the threshold and the airplane not already
  // crashing.
  if (hp < (tp >> 3) && hp <= P) {
    // Once at 0.2, update makes the airplane sink and draw adds TIME each frame, so the fall
    // speeds up.
    if (is_crashing <= 0.1f && rand_int(0, 4) == 4) is_crashing = 0.2f;
  } else if (hp <= (tp >> 1) && hp <= P) {
    if (is_crashing <= 0.1f && rand_int(0, 100) == 100) is_crashing = 0.2f;
  }
  if (scream) PlaySound2(scream, 0.5f, 0, 0);
}

void Airplane::die(int explo) {
  // Guards against the carrier cascade or a second hit calling die again.
  if (dead_) return;  // an airplane is destroyed, scored and exploded once
  dead_ = true;
  auto keep = weak_from_this().lock();
  // The explosion is passed as silent when the type has a last scream, which is played below.
  const int silent = last_scream ? 1 : 0;
  const int rumble = RUMBLE != 0 ? 1 : 0;
  const int ix = trunc_int(x), iy = trunc_int(y);
  if (explo != 0)
    death_effect(explosion_typ, ix, iy, explosion_lifetime, explosion_range, explosion_power, silent, rumble);
  // More debris than the particle budget holds would only replace itself.
  const int count = std::min(trunc_int(PARTICLES_AIRPLANEDIE * size), std::max(MAX_PARTICLES, 0));
  // Particle kind 1 - is_bloody maps metal 0 to 1, blood 1 to 0 and yellow 2 to -1. Metal alone
  // uses the small 0.3 size.
  const float psize = is_bloody != 0 ? 1.5f : 0.3f;
  if (is_bloody > -1) {
    for (int i = 0; i <= count; ++i) {
      const int bx = trunc_int(x + rand_float(-10, 10));
      const int heading = rand_int(-60, 300);
      const float spd = rand_float(5, 8);
      World::createBlood(bx, iy, heading, spd, psize, 1 - is_bloody, 100);
    }
  }
  // Every airplane whose father is this carrier dies with it, and a child that is itself a carrier
  // passes the death on.
  if (is_carrier != 0) {
    // The list skips airplanes removed during the pass, so a child already gone in the cascade is not hit twice.
    for (auto child : AIRPLANELIST)
      if (child->father.get() == this) child->die(1);
  }
  if (last_scream) PlaySound2(last_scream, 0.5f, 0, 0);
  // Removal comes last, after the effects above have read the position. keep holds the object
  // until this method returns.
  World::deleteAirplane(this);
}

float Airplane::stealth_value() const {
  // The clock is shifted right by stealth_time mod 32, then taken as degrees. With stealth_time 4
  // the sine completes one cycle every 360 * 16 = 5760 ms, so larger values flicker more slowly.
  const uint32_t s = static_cast<uint32_t>(millisecs()) >> (static_cast<unsigned>(stealth_time) % 32u);
  return static_cast<float>(deg_sin(static_cast<double>(s)));
}

void Airplane::update() {
  auto keep = weak_from_this().lock();
  Entity::update();
  if (ki) ki->update(*this);
  // The airplane counts as stealthed while the sine is under 0.5.
  if (stealth_time > 0) is_stealthed = stealth_value() < 0.5f ? 1.0f : 0.0f;
  // Falling below the ground line destroys the airplane with its explosion.
  if (y > GROUND_Y) die(1);
  // A crashing enemy sinks faster as is_crashing grows, and it loses stealth so it stays visible.
  if (is_crashing > 0 && isFriend == 0) {
    y += is_crashing * TIME * 0.1f;
    stealth_time = 0;
  }
  // Every update also draws the airplane.
  draw();
}

void Airplane::draw() {
  set_blend(BLEND_ALPHA);
  set_color(255, 255, 255);
  set_alpha(1);
  // Folds the heading into [0, 360). For example -450 becomes -90 and then 270.
  if (rotation < 0) {
    rotation = std::fmod(rotation, 360.0f);
    if (rotation < 0) rotation += 360;
  }
  rotation = std::fmod(rotation, 360.0f);
  if (!std::isfinite(rotation)) rotation = 0;  // a heading lost to bad data points right again
  // Facing left means a heading from 90 up to 270. The styles then flip the image vertically so it
  // is not drawn upside down.
  const bool left = rotation >= 90 && rotation < 270;
  switch (draw_style) {
    case 0:
      draw_rotation = left ? 180 : 0;
      draw_scale_x = scale_x;
      draw_scale_y = left ? -scale_y : scale_y;
      break;
    case 1:
      draw_rotation = trunc_int(rotation);
      draw_scale_x = scale_x;
      draw_scale_y = left ? -scale_y : scale_y;
      break;
    case 2:
      draw_rotation = left ? 150 : 20;
      draw_scale_x = scale_x;
      draw_scale_y = left ? -scale_y : scale_y;
      break;
    // Other draw styles keep the draw rotation and scale from earlier frames.
    default: break;
  }
  float stealth = 1;
  if (stealth_time > 0) {
    stealth = stealth_value();
    set_blend(BLEND_ALPHA);
    set_alpha(stealth);
  }
  set_rotation(static_cast<float>(draw_rotation));
  const float f = schwabbel_factor(schwabbel_start, schwabbel_T, schwabbel_time);
  set_scale(draw_scale_x * f, draw_scale_y * f);
  draw_image(image(), x, y, 0);
  // A nearly invisible airplane skips the HP bar, the crash fire and the damage smoke, and
  // is_crashing stops growing meanwhile.
  if (stealth <= 0.2f) return;

  // A type without hit points has no bar to show.
  if (SHOW_HP != 0 && tp > 0 &&
      (SHOW_HP == 2 || (std::fabs(mouse_x() - x) < 200 && std::fabs(mouse_y() - y) < 200))) {
    set_blend(BLEND_ALPHA);
    set_alpha(0.4f);
    set_scale(1, 1);
    set_rotation(0);
    // Under half of the full hit points the bar turns red.
    if (hp < (tp >> 1)) set_color(255, 0, 0);
    else set_color(COLOR_HPBAR_RED, COLOR_HPBAR_GREEN, COLOR_HPBAR_BLUE);
    // The bar width is proportional to the remaining hit points: hp 30 of 60 on a 100 px image
    // gives 50.
    const int width = trunc_int(static_cast<double>(hp) / tp * image_width);
    int top = trunc_int(y - image_height / 2);
    // A bar that would start above the screen moves below the image instead.
    if (top < 0) top = trunc_int(y + image_height / 2);
    draw_rect(x - image_width / 2, static_cast<float>(top), static_cast<float>(width), 5);
  }

  int kind = 2;
  float psize = size * 0.6f;
  if (is_bloody != 0) {
    kind = 1 - is_bloody;
    psize *= 1.5f;
  }
  if (isFriend != 0) is_crashing = 0;
  // A crashing airplane sets off small explosions around its lower part on about one frame in
  // four.
  if (is_crashing >= 0.1f) {
    is_crashing += TIME;
    if (rand_int(0, 3) == 3) {
      const int fx = trunc_int(x + rand_int(trunc_int(-image_width * 0.5), trunc_int(image_width * 0.3)));
      const int fy = trunc_int(y + rand_int(0, trunc_int(image_height * 0.3)));
      World::createExplosion(0, fx, fy, 10, 1.0f, 0, 0, 1);
    }
  }
  const int R = PARTICLERAND_RAUCH;
  const float P = p ? p->rocket_power * CRASHING_ROCKETS : 0.0f;
  bool damaged = true;
  int jitter = 0, chance = 0;
  // The damage tiers are: under an eighth and within the crash threshold, jitter 20 and chance
  // R/10; under a quarter, 10 and R/2; under a half, 5 and R. A smaller chance number makes smoke
  // more frequent, so with R 100 the tiers draw against 10, 50 and 100.
  if (hp < (tp >> 3) && hp <= P) {
    jitter = 20;
    chance = R / 10;
  } else if (hp < (tp >> 2)) {
    jitter = 10;
    chance = R / 2;
  } else if (hp < (tp >> 1)) {
    jitter = 5;
    chance = R;
  } else {
    damaged = false;
  }
  if (damaged) {
    // Damaged airplanes wobble their heading every frame. Waypoints and the controller steer it
    // back.
    rotation += rand_int(-jitter, jitter);
    if (is_bloody > -1 && rand_int(0, chance) == chance) {
      const int sx = trunc_int(x + rand_int(-10, 10));
      const int sy = trunc_int(y + rand_int(-10, 10));
      const int spd = rand_int(2, 4);
      // Smoke leaves backwards, opposite the heading.
      World::createBlood(sx, sy, trunc_int(rotation + 180), static_cast<float>(spd), psize, kind, 100);
    }
  }
}
