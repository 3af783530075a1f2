// The accelerated drawing backend: the window's frame drawn by SDL's renderer from textures (internal to the platform).
//
// graphics.cpp keeps the drawing state and, through its table of backends, hands every drawing call here once
// the window has an accelerated renderer; the software rasteriser draws otherwise. Placements, paints and clip
// boxes are the rasteriser's, so both backends cover the same pixels with the same blend.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "images.h"
#include "raster.h"

namespace gpu {

// Takes over drawing for the renderer of the window when it should (why says what was decided, for the
// log); false leaves drawing to the software rasteriser. forced: even when the renderer is a software OpenGL.
bool start(SDL_Renderer* renderer, bool forced, std::string& why);
void stop();

// Makes an image's textures now, while it loads, rather than at its first drawing (images loaded before the
// window opened still get theirs then).
void prepare(const std::shared_ptr<ImageData>& img);

void clear(uint32_t argb);
void draw_cell(const std::shared_ptr<ImageData>& img, int frame, const raster::Placement& p, const raster::Paint& paint,
               const raster::Box& clip);
void draw_rect(const raster::Placement& p, double w, double h, const raster::Paint& paint, const raster::Box& clip);
void draw_oval(const raster::Placement& p, double w, double h, const raster::Paint& paint, const raster::Box& clip);
void draw_line(double x1, double y1, double x2, double y2, const raster::Paint& paint, const raster::Box& clip);
// Shows the frame letterboxed in the window; the frame itself stays for further drawing.
void present();
// The frame as SCREEN_W x SCREEN_H 0xAARRGGBB pixels; false when the renderer could not read it.
bool read(uint32_t* out);

}  // namespace gpu
