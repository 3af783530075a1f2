// Fuzz target: a picture file (PNG, JPEG or anything else) loaded through the platform layer.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_temp_dir();
  platform_init(PlatformMode::Headless);
  open_graphics(1024, 768, 0, 60);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_bytes("picture", data, size);
  Image img = load_image("picture", IMAGE_DEFAULT);
  if (!img) return 0;
  const int w = image_width(img), h = image_height(img);
  if (w <= 0 || h <= 0 || image_frames(img) != 1) std::abort();  // a picture has a size and one cell
  // Cut into cells as the game cuts its animation strips, with cells that do and do not divide it.
  Image strip = load_anim_image("picture", w / 2 + 1, h / 3 + 1, 1, 6, IMAGE_DEFAULT);
  if (strip && (image_width(strip) != w / 2 + 1 || image_height(strip) != h / 3 + 1)) std::abort();
  draw_image(img, 512, 384, 0);
  images_collide(img, 100, 100, 0, img, 101, 102, 0);
  return 0;
}
