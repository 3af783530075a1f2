// Explosions deal their power once after 100 ms, clouds dose each human once, blood particles fly and fade.
#include "effects/effects.h"

#include <algorithm>

#include <cmath>

#include "entities/airplane.h"
#include "entities/bomb.h"
#include "entities/entity.h"
#include "entities/human.h"
#include "shell/shared_media.h"
#include "shell/shell.h"
#include "world/world_lists.h"

// Indexed by typ (stored as imageIndex); create and draw use an empty Image for any typ other than
// 0 or 1.
Image Explosion::images[2];
// Shared by every cloud: each create with typ 0 or 1 sets it back to 4, and draw cycles all clouds
// through this many cells.
int Cloud::frame_count = 4;

// typ 0 gets 11 frames and a random rotation of 1 to 360 degrees, typ 1 gets 26 unrotated frames,
// and any other typ keeps the defaults. The scaled image size fixes the blast's reach: a
// 96-pixel-wide image at size 2 gives image_width 192.
std::shared_ptr<Explosion> Explosion::create(int typ, int x, int y, int lifetime, float size, int power) {
  auto e = std::make_shared<Explosion>();
  e->x = static_cast<float>(x);
  e->y = static_cast<float>(y);
  e->typ = typ;
  if (typ == 0) {
    e->frames = 11;
    e->rotation = rand_int(1, 360);
  } else if (typ == 1) {
    e->frames = 26;
    e->rotation = 0;
  }
  e->imageIndex = typ;
  e->power = power;
  e->lifetime = e->total_lifetime = static_cast<float>(lifetime);
  e->scale_x = e->scale_y = size;
  // Wall-clock birth time: update deals damage only once more than 100 ms of real time have
  // passed, whatever TIME does.
  e->htime = millisecs();
  const Image img = (typ == 0 || typ == 1) ? images[typ] : Image();
  e->image_width = trunc_int(::image_width(img) * e->scale_x);
  e->image_height = trunc_int(::image_height(img) * e->scale_y);
  return e;
}

// An explosion whose lifetime runs out within its first 100 ms returns 0 before the damage step
// and deals nothing; the hit flag makes the damage happen at most once.
int Explosion::update() {
  lifetime -= TIME;
  if (lifetime < 0) return 0;
  if (hit == 0 && millisecs() > htime + 100) {
    hit = 1;
    // The reach is a box, not a circle, and strict: with image_width 96, rx is 28.8, so a target
    // 28 pixels away sideways is hit and one 29 pixels away is not.
    const double rx = image_width * 0.3, ry = image_height * 0.3;
    auto in_reach = [&](float tx, float ty) {
      return std::fabs(static_cast<double>(tx) - x) < rx && std::fabs(static_cast<double>(ty) - y) < ry;
    };
    // The live lists are walked: bomblets a burst cluster bomb releases during this pass are caught
    // by the blast too when in reach (unless it is their parent's own), and whatever is finished off
    // in the pass drops out of the walk.
    for (const auto& b : ENEMYBOMBLIST)
      if (in_reach(b->x, b->y) && b->immun.lock().get() != this) b->hit(power);
    for (const auto& a : AIRPLANELIST)
      if (in_reach(a->x, a->y)) a->hit(power);
    for (const auto& h : HUMANLIST)
      if (in_reach(h->x, h->y)) h->hit(power, 0);
  }
  // Drawn only while alive; a 0 returned above skips the draw.
  draw();
  return 1;
}

void Explosion::draw() {
  const Image img = (imageIndex == 0 || imageIndex == 1) ? images[imageIndex] : Image();
  // The cell advances as the life runs down: with 11 frames and 500 of 1000 left, 11 - 5.5 = 5.5
  // truncates to cell 5. At birth it is cell 0, and with a total_lifetime of 0 it is the last
  // cell.
  const int frame = total_lifetime > 0 ? trunc_int(frames - (lifetime / total_lifetime) * frames) : frames;
  set_rotation(static_cast<float>(rotation));
  set_scale(scale_x, scale_y);
  set_color(255, 255, 255);
  set_blend(BLEND_ALPHA);
  set_alpha(1);
  draw_image(img, x, y, frame);
}

// Any typ other than 0 or 1 keeps imageIndex 0 and leaves the shared frame_count as it is.
std::shared_ptr<Cloud> Cloud::create(int typ, int x, int y, int lifetime, float size, int power, int rotation) {
  auto c = std::make_shared<Cloud>();
  c->x = static_cast<float>(x);
  c->y = static_cast<float>(y);
  c->typ = typ;
  if (typ == 0) {
    frame_count = 4;
    c->imageIndex = 0;
  } else if (typ == 1) {
    frame_count = 4;
    c->imageIndex = 1;
  }
  c->power = power;
  c->rotation = rotation;
  c->lifetime = c->total_lifetime = static_cast<float>(lifetime);
  c->scale_x = c->scale_y = size;
  // htime is the earliest time of the next human check, so the first check comes in the first
  // update after the creation millisecond has passed.
  c->htime = millisecs();
  return c;
}

bool Cloud::has_hit(const Human* h) const {
  for (const auto& w : hitted)
    if (w.lock().get() == h) return true;
  return false;
}

// Gas drifts sideways at random and sinks 0.2 per unit of TIME while at or above GROUND_Y. Fire
// falls 4 per unit and is held on GROUND_Y once below it.
int Cloud::update() {
  if (typ == 0) {
    x += rand_float(-0.1f, 0.1f);
    if (y <= GROUND_Y) y += 0.2f * TIME;
  } else if (typ == 1) {
    if (y <= GROUND_Y) {
      x += rand_float(-0.1f, 0.1f);
      y += 4 * TIME;
    } else {
      y = static_cast<float>(GROUND_Y);
    }
  }
  lifetime -= TIME;
  if (lifetime < 0) return 0;
  const int now = millisecs();
  // Human checks run at most once every 10 ms of real time.
  if (htime < now) {
    htime = now + 10;
    const Image& img = IMG_CLOUD[imageIndex == 1 ? 1 : 0];
    for (const auto& h : HUMANLIST) {
      // hitted only grows, so each human is dosed at most once in the cloud's whole life.
      if (has_hit(h.get())) continue;
      // The human's image is tested unrotated and unscaled at truncated coordinates, against the
      // cloud image with the cloud's rotation and scale.
      if (images_collide_transformed(Human::image, static_cast<float>(trunc_int(h->x)), static_cast<float>(trunc_int(h->y)),
                                     0, 0, 1, 1, img, static_cast<float>(trunc_int(x)),
                                     static_cast<float>(trunc_int(y)), 0, static_cast<float>(rotation), scale_x,
                                     scale_y)) {
        hitted.push_back(h);
        // Only typ 0 adds to is_anthraxed; typ 1 and any other typ add to is_burning.
        if (typ == 0) h->is_anthraxed += power;
        else h->is_burning += power;
      }
    }
  }
  draw();
  return 1;
}

void Cloud::draw() {
  const int n = frame_count > 0 ? frame_count : 1;
  // Each cell lasts 200 ms. With n = 4, at 1350 ms: 1350 % 800 = 550, and 550 / 200 gives cell 2.
  // The clamps catch a negative remainder.
  int frame = (millisecs() % (n * 200)) / 200;
  if (frame < 0) frame = 0;
  if (frame > n - 1) frame = n - 1;
  set_color(255, 255, 255);
  set_rotation(static_cast<float>(rotation));
  set_scale(scale_x, scale_y);
  set_blend(BLEND_ALPHA);
  // A linear fade: 250.7 left of 500 gives floor 250 / 500 = 0.5.
  set_alpha(total_lifetime > 0 ? std::floor(lifetime) / total_lifetime : 0.0f);
  draw_image(IMG_CLOUD[imageIndex == 1 ? 1 : 0], x, y, frame);
}

// Each kind owns a row of 4 cells: kind 1 with rand 2 gives cell 6. Kinds 3 to 6 and negative
// kinds then have their cell replaced below. Smoke is forced to a life of 50, and a negative kind
// moves as metal, tinted yellow.
std::shared_ptr<Blood> Blood::create(int x, int y, int rotation, float speed, float size, int metal, int lifetime) {
  auto b = std::make_shared<Blood>();
  b->x = static_cast<float>(x);
  b->y = static_cast<float>(y);
  b->metal = metal;
  b->rotation = rotation;
  b->speed = speed;
  b->lifetime = static_cast<float>(lifetime);
  b->scale_x = b->scale_y = size;
  // Kinds past the particle picture's rows draw nothing; the clamp only keeps absurd kinds from a
  // level file from overflowing.
  b->frame = rand_int(0, 3) + 4 * std::clamp(metal, -1, 4);
  if (metal == 2) {
    b->lifetime = 50;
  } else if (metal == 3) {
    b->frame = 12;
  } else if (metal == 4) {
    b->frame = 13;
  } else if (metal == 5 || metal == 6) {
    b->frame = 8 + rand_int(0, 3);
  } else if (metal < 0) {
    b->metal = 1;
    b->color[0] = 255;
    b->color[1] = 255;
    b->color[2] = 0;
    b->frame = 4 + rand_int(0, 3);
  }
  b->alive = 1;
  b->image_width = trunc_int(32 * b->scale_x);
  b->image_height = trunc_int(32 * b->scale_y);
  b->total_lifetime = trunc_int(b->lifetime);
  return b;
}

int Blood::update() {
  auto keep = weak_from_this().lock();  // dying drops the list's reference, but this frame still draws
  lifetime -= TIME;
  // die() may drop the list's last reference here; keep holds the object for the rest of this
  // frame.
  if (lifetime < 0) die();
  if (alive) {
    // The heading (rotation, in degrees) and speed give this frame's step. vx is then moved 0.1 to
    // the left when it is zero or positive, or 0.1 to the right when negative.
    double vx = deg_cos(rotation) * speed * TIME;
    vx += vx >= 0 ? -0.1 : 0.1;
    double vy = deg_sin(rotation) * speed * TIME;
    // Blood and metal fall, smoke rises. Trail fire has its downward step cut by 0.1 but never
    // turns upward; the other kinds keep a straight heading.
    switch (metal) {
      case 0:
      case 1: vy += 0.5 * TIME; break;
      case 2: vy -= 0.2 * TIME; break;
      case 6:
        vy -= 0.1 * TIME;
        if (vy < 0) vy = 0;
        break;
      default: break;
    }
    if (metal == 5 || metal == 6) {
      scale_x += 0.01f * TIME;
      scale_y += 0.01f * TIME;
    }
    // Only the heading takes the bent path; speed stays the same. Heading 0 at speed 2 with TIME 1
    // gives vx 1.9 and vy 0.5, so the new rotation is trunc(14.7) = 14.
    rotation = trunc_int(deg_atan2(vy, vx));
    x = static_cast<float>(x + vx);
    y = static_cast<float>(y + vy);
    // A particle that lands rests 10 pixels below the ground line and stops moving, but it is
    // still drawn until its lifetime ends.
    if (y > GROUND_Y + 10) {
      y = static_cast<float>(GROUND_Y + 10);
      alive = 0;
    }
  }
  set_rotation(0);
  set_blend(BLEND_ALPHA);
  // Opaque for the first half of its life, then fading out; one too short-lived to have a
  // second half (a life of 0 or 1) is not seen at all.
  const int half = total_lifetime / 2;
  // Over the second half this falls from 1 to 0: with a total of 100, half is 50, and 25 left
  // gives 0.5.
  float a = half > 0 ? std::floor(lifetime) / static_cast<float>(half) : 0.0f;
  if (metal == 5 || metal == 6) {
    a *= 0.3f;
    set_blend(BLEND_LIGHT);
  }
  set_alpha(a);
  set_scale(scale_x, scale_y);
  set_color(255, 255, 255);
  if (metal == 6) set_color(255, 255, 0);
  // A colour set at creation (only for negative kinds) wins over the white and the trail-fire
  // yellow.
  if (color[0] || color[1] || color[2]) set_color(color[0], color[1], color[2]);
  draw_image(IMG_PARTICLE, x, y, frame);
  return 1;
}

// Dies once it is more than its own scaled size beyond any screen edge.
void Blood::outofScreen() {
  if (x < -image_width || x > graphics_width() + image_width || y < -image_height ||
      y > graphics_height() + image_height)
    die();
}

void Blood::die() { World::deleteBlood(this); }
