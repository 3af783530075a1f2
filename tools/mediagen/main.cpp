// Entry of the media generator: mediagen RUN_TREE [CONTACT_SHEET.png] writes every picture and sound of the game.
#include <chrono>
#include <cstdio>

#include "mediagen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mediagen RUN_TREE [CONTACT_SHEET.png]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  mediagen::Output out(argv[1]);
  mediagen::generate_images(out);
  mediagen::generate_sounds(out);
  if (argc > 2 && !mediagen::write_contact_sheet(out, argv[2])) {
    std::fprintf(stderr, "mediagen: could not write the contact sheet %s\n", argv[2]);
    return 1;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("mediagen: %d files written, %d unchanged, %.1f s\n", out.written(), out.unchanged(), secs);
  return 0;
}
