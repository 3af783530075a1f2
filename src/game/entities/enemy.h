// Pieces airplanes and bombs share: their type's picture, the launch wobble and the effect of their death.
#pragma once

#include <memory>
#include <vector>

#include "platform.h"

class Explosion;

// Slot `index` of a type's image table, or none for a slot the table does not have.
Image type_image(const std::vector<Image>& images, int index);

// The launch wobble: refreshes `schwabbel_time` (ms since `schwabbel_start`) and gives the factor
// for the drawing scale, a swing that dies away over `schwabbel_T` ms and is 1 from then on.
float schwabbel_factor(int schwabbel_start, float schwabbel_T, float& schwabbel_time);

// What a type's "EXPLOSION_TYP" makes at (x, y) when it dies: 1 an explosion, 2 a gas cloud, 3 a big
// explosion, 4 fire, anything else nothing. Returns the explosion made (none for clouds and nothing).
std::shared_ptr<Explosion> death_effect(int explosion_typ, int x, int y, int lifetime, float range, int power,
                                        int silent, int rumble);
