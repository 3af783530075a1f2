// The software frame's draw list: drawings wait here and are drawn in bands of rows on both cores at once.
#pragma once

#include <cstdint>

#include "images.h"
#include "raster.h"

namespace drawlist {

// Each call keeps what it needs (the image too) until the list is drawn; a drawing that cannot touch a
// pixel of its clip box is dropped at once.
void add_cell(const raster::Target& t, const Image& img, int frame, const raster::Placement& p, const raster::Paint& paint);
void add_rect(const raster::Target& t, const raster::Placement& p, double w, double h, const raster::Paint& paint);
void add_oval(const raster::Target& t, const raster::Placement& p, double w, double h, const raster::Paint& paint);
void add_line(const raster::Target& t, double x1, double y1, double x2, double y2, const raster::Paint& paint);
// The clip box in one colour.
void add_fill(const raster::Target& t, uint32_t argb);
// The clip box copied from rows of the clip box's width; they must stay unchanged until the list is drawn.
void add_copy(const raster::Target& t, const uint32_t* rows);

// Pixels laid out like the frame (row y at src + y * stride) blended over box `b` (raster::draw_pixels); they
// must stay unchanged until the list is drawn.
void add_pixels(const raster::Target& t, const uint32_t* src, int stride, const raster::Box& b, const raster::Paint& paint);

// Draws everything waiting, in the order it was added; every pixel ends as if each drawing had been made at
// once, since a band's rows take the drawings in that order and each drawing covers the same pixels in any band.
void finish();
// Drops everything waiting (the frame is about to be thrown away).
void discard();

}  // namespace drawlist
