// Pieces airplanes and bombs share: their type's picture, the launch wobble and the effect of their death.
#include "entities/enemy.h"

#include "effects/effects.h"
#include "entities/entity.h"
#include "world/world_lists.h"

Image type_image(const std::vector<Image>& images, int index) {
  // An index that is negative or past the end gives an empty Image instead of reading outside the
  // table.
  return index >= 0 && index < static_cast<int>(images.size()) ? images[index] : Image();
}

float schwabbel_factor(int schwabbel_start, float schwabbel_T, float& schwabbel_time) {
  schwabbel_time = static_cast<float>(millisecs() - schwabbel_start);
  // With T 200 at 50 ms, the swing is (1 - 0.25) * 0.5 = 0.375. sin 50° is about 0.766, so the
  // factor is about 0.713. After T, or when T is 0 or less, the factor is 1.
  float abweichung = schwabbel_T > 0 ? (1 - schwabbel_time / schwabbel_T) * 0.5f : 0.0f;
  if (abweichung < 0) abweichung = 0;
  return static_cast<float>(1 - deg_sin(schwabbel_time) * abweichung);
}

std::shared_ptr<Explosion> death_effect(int explosion_typ, int x, int y, int lifetime, float range, int power,
                                        int silent, int rumble) {
  // Gas and fire return nothing, so bomblets from those types get no explosion in immun.
  switch (explosion_typ) {
    case 1: return World::createExplosion(0, x, y, lifetime, range, power, silent, rumble);
    case 2: World::createCloud(0, x, y, lifetime, range, power, silent); break;
    case 3: return World::createExplosion(1, x, y, lifetime, range, power, silent, rumble);
    case 4: World::createCloud(1, x, y, lifetime, range, power, silent); break;
    default: break;
  }
  return nullptr;
}
