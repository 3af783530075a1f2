// The desktop icon: a tower at dusk firing a homing rocket at a bomber, as PNGs of every hicolor size and an SVG.
#include <cairo-svg.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "images_art.h"

namespace mediagen::img {

namespace {

// Drawn in a 256 x 256 frame with vector paths only (no raster effects), so the SVG is the same picture.
void draw_icon(cairo_t* cr) {
  // Dusk sky in a rounded tile, the menu backdrop's colours.
  rounded_rect(cr, 8, 8, 240, 240, 48);
  fill_linear(cr, 0, 8, 0, 248,
              {{0, hex(0x0b1030)}, {0.45, hex(0x27306e)}, {0.72, hex(0x6a3f78)}, {0.9, hex(0xe07a4a)}});
  cairo_save(cr);
  cairo_clip_preserve(cr);
  cairo_new_path(cr);
  Rng rng(20);
  for (int i = 0; i < 14; ++i) {
    ellipse(cr, rng.uniform(24, 232), rng.uniform(20, 120), 1.6, 1.6);
  }
  set(cr, pal::white, 0.8);
  cairo_fill(cr);
  // Searchlight beam from the tower's mast.
  poly(cr, {70, 96, 160, 8, 206, 8});
  set(cr, pal::white, 0.16);
  cairo_fill(cr);
  // Hills, far then near: each a ridge closed along the tile's bottom.
  const auto hill = [cr](const std::function<void()>& ridge, Rgb colour) {
    ridge();
    cairo_line_to(cr, 256, 256);
    cairo_line_to(cr, 0, 256);
    cairo_close_path(cr);
    set(cr, colour);
    cairo_fill(cr);
  };
  hill([cr] {
    cairo_move_to(cr, 0, 200);
    cairo_curve_to(cr, 60, 170, 110, 190, 150, 186);
    cairo_curve_to(cr, 200, 182, 230, 170, 256, 176);
  }, hex(0x2e2140));
  hill([cr] {
    cairo_move_to(cr, 0, 222);
    cairo_curve_to(cr, 80, 206, 170, 232, 256, 214);
  }, hex(0x191427));
  // The tower: tapered concrete body, turret platform, mast with its red light.
  cairo_move_to(cr, 70, 112);
  cairo_line_to(cr, 70, 88);
  set(cr, pal::ink);
  cairo_set_line_width(cr, 7);
  cairo_stroke(cr);
  cairo_move_to(cr, 70, 112);
  cairo_line_to(cr, 70, 88);
  set(cr, pal::steel);
  cairo_set_line_width(cr, 3.5);
  cairo_stroke(cr);
  ellipse(cr, 70, 86, 10, 10);
  set(cr, hex(0xff5040), 0.35);
  cairo_fill(cr);
  ellipse(cr, 70, 86, 5.5, 5.5);
  set(cr, hex(0xff5040));
  cairo_fill_preserve(cr);
  outline(cr, 2);
  poly(cr, {40, 256, 56, 132, 104, 132, 120, 256});
  fill_linear(cr, 40, 0, 120, 0, {{0, hex(0x8f8a80)}, {0.4, hex(0xc9c2b4)}, {1, hex(0x6a655c)}});
  outline(cr, 4);
  rounded_rect(cr, 66, 168, 16, 7, 3);
  set(cr, hex(0xffe08a));
  cairo_fill_preserve(cr);
  outline(cr, 2);
  rounded_rect(cr, 42, 114, 76, 22, 8);
  fill_body(cr, pal::steel, 114, 136);
  outline(cr, 4);
  // The rocket's smoke trail from the turret, then the rocket homing on the bomber.
  cairo_move_to(cr, 96, 112);
  cairo_curve_to(cr, 110, 90, 128, 80, 150, 70);
  set(cr, pal::white, 0.45);
  cairo_set_line_width(cr, 9);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 166, 62);
  cairo_rotate(cr, -0.45);
  poly(cr, {-34, -6, -52, 0, -34, 6});
  set(cr, pal::orange);
  cairo_fill(cr);
  draw_rocket(cr, 62, hex(0xe8ecf2), pal::red);
  cairo_restore(cr);
  // The bomber, seen from the side, flying left.
  cairo_save(cr);
  cairo_translate(cr, 206, 40);
  cairo_move_to(cr, -30, 0);
  cairo_curve_to(cr, -26, -8, -10, -9, 22, -6);
  cairo_line_to(cr, 30, -16);
  cairo_line_to(cr, 34, -16);
  cairo_line_to(cr, 32, 4);
  cairo_curve_to(cr, 10, 8, -20, 8, -30, 0);
  cairo_close_path(cr);
  fill_body(cr, pal::olive, -16, 8);
  outline(cr, 3);
  poly(cr, {-4, 0, 10, 0, 2, 14, -8, 14});
  fill_body(cr, shade(pal::olive, 0.75), 0, 14);
  outline(cr, 2.5);
  cairo_restore(cr);
  cairo_restore(cr);
  rounded_rect(cr, 8, 8, 240, 240, 48);
  outline(cr, 5);
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::vector<uint8_t> svg_bytes() {
  std::vector<uint8_t> bytes;
  cairo_surface_t* s = cairo_svg_surface_create_for_stream(append_bytes, &bytes, 256, 256);
  cairo_svg_surface_restrict_to_version(s, CAIRO_SVG_VERSION_1_1);
  cairo_svg_surface_set_document_unit(s, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(s);
  draw_icon(cr);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  if (!ok) bytes.clear();
  return bytes;
}

}  // namespace

Canvas make_icon(int size) {
  Canvas c(size, size);
  cairo_scale(c.cr(), size / 256.0, size / 256.0);
  draw_icon(c.cr());
  cairo_identity_matrix(c.cr());
  return c;
}

void write_icons(Output& out) {
  for (const int size : {16, 32, 48, 64, 128, 256, 512}) {
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    save_png(out, "icons/hicolor/" + dim + "/apps/pellaron.png", make_icon(size));
  }
  const std::vector<uint8_t> svg = svg_bytes();
  if (svg.empty()) throw std::runtime_error("cairo could not draw the SVG icon");
  out.write("icons/hicolor/scalable/apps/pellaron.svg", svg);
}

}  // namespace mediagen::img
