// Image loading and cutting into cells, handles and the per-frame collision masks.
#include "images.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "gpu.h"
#include "internal.h"

namespace {

uint32_t g_mask_rgb = 0xFF00FF;
bool g_auto_mid = false;

bool starts_with(const std::vector<unsigned char>& b, std::initializer_list<unsigned char> sig) {
  return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
}

uint32_t be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The decoders trust the lengths a file states: handed a chunk or segment that runs past the end,
// libpng reads on for ever and libjpeg pads the picture with grey. So the structure is walked here
// first, and a picture is decoded only when every piece lies inside the file and the walk arrives at
// the end marker. Checksums are left to libpng, which refuses a damaged critical chunk by itself.
bool png_intact(const std::vector<unsigned char>& b) {
  size_t pos = 8;  // past the signature
  bool first = true, data = false;
  while (b.size() - pos >= 12) {  // length, type and checksum
    const uint32_t len = be32(&b[pos]);
    if (len > 0x7FFFFFFFu || len > b.size() - pos - 12) return false;
    const unsigned char* type = &b[pos + 4];
    for (int i = 0; i < 4; ++i)
      if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
    if (first != (std::memcmp(type, "IHDR", 4) == 0)) return false;
    first = false;
    if (std::memcmp(type, "IDAT", 4) == 0) data = true;
    if (std::memcmp(type, "IEND", 4) == 0) return data;
    pos += 12 + size_t{len};
  }
  return false;
}

bool jpeg_intact(const std::vector<unsigned char>& b) {
  const size_t n = b.size();
  size_t pos = 2;  // past the start-of-image marker
  bool frame = false, scan = false;
  for (;;) {
    if (pos >= n || b[pos] != 0xFF) return false;
    while (pos < n && b[pos] == 0xFF) ++pos;  // fill bytes may pad any marker
    if (pos >= n) return false;
    const unsigned char m = b[pos++];
    if (m == 0xD9) return scan;  // end of image
    if (m == 0x00 || m == 0xD8) return false;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // markers without a segment
    if (n - pos < 2) return false;
    const size_t len = size_t{b[pos]} << 8 | b[pos + 1];
    if (len < 2 || len > n - pos) return false;
    pos += len;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) frame = true;
    if (m != 0xDA) continue;
    if (!frame) return false;  // a scan needs the frame header before it
    scan = true;
    // Entropy-coded data runs to the next 0xFF that is neither a stuffed zero nor a restart marker.
    for (;;) {
      const void* ff = pos < n ? std::memchr(&b[pos], 0xFF, n - pos) : nullptr;
      if (!ff) return false;
      pos = static_cast<size_t>(static_cast<const unsigned char*>(ff) - b.data());
      if (pos + 1 >= n) return false;
      const unsigned char next = b[pos + 1];
      if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) break;
      pos += 2;
    }
  }
}

// The game's pictures are PNG and JPEG only: every other format SDL_image knows (SVG, TGA, XCF, ...) is
// refused before a decoder sees it, so a stray or damaged file cannot reach their less travelled code.
bool looks_complete(const std::vector<unsigned char>& b) {
  if (starts_with(b, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return png_intact(b);
  if (starts_with(b, {0xFF, 0xD8})) return jpeg_intact(b);
  return false;
}

// A picture file decoded to straight ARGB pixels, none when it cannot be read or decoded. Each copy goes as
// soon as the next exists (file bytes, decoded surface, converted surface), so loading a big picture holds
// at most two of them besides the image being built.
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr decode_file(const std::string& path) {
  SurfacePtr loaded;
  {
    // A folder or a device named like a picture is no picture.
    std::vector<unsigned char> bytes;
    {
      const FileBytes read = read_file_bytes(path, FileKind::Picture);
      if (!read.ok) return {};
      bytes.assign(read.bytes.begin(), read.bytes.end());
    }
    if (bytes.size() > INT_MAX || !looks_complete(bytes)) return {};
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return {};
    loaded.reset(IMG_Load_RW(rw, 1));
  }
  if (!loaded) return {};
  if (loaded->format->format != SDL_PIXELFORMAT_ARGB8888)
    loaded.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!loaded || loaded->w <= 0 || loaded->h <= 0 || loaded->pitch % 4 != 0 || SDL_MUSTLOCK(loaded.get())) return {};
  return loaded;
}

Image build_from_surface(SDL_Surface* s, int cell_w, int cell_h, int first, int count, int flags) {
  return platform_detail::build_image(s->w, s->h, static_cast<const uint32_t*>(s->pixels), cell_w, cell_h, first,
                                      count, flags, s->pitch / 4);
}

uint32_t premultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;  // whatever colour a hidden pixel had, it must not bleed into filtered edges
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | m((p >> 16) & 255u) << 16 | m((p >> 8) & 255u) << 8 | m(p & 255u);
}

}  // namespace

namespace platform_detail {

void images_reset() {
  g_mask_rgb = 0xFF00FF;
  g_auto_mid = false;
}

Image build_image(int width, int height, const uint32_t* argb, int cell_w, int cell_h, int first, int count,
                  int flags) {
  return build_image(width, height, argb, cell_w, cell_h, first, count, flags, width);
}

Image build_image(int width, int height, const uint32_t* argb, int cell_w, int cell_h, int first, int count,
                  int flags, int row_pixels) {
  if (row_pixels < width || width <= 0 || height <= 0 || cell_w <= 0 || cell_h <= 0 || count <= 0 || !argb) return {};
  const int cols = width / cell_w, rows = height / cell_h;
  const int64_t total = int64_t{cols} * rows;
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min<int64_t>(int64_t{first} + count, total);
  if (from >= to) return {};

  auto img = std::make_shared<ImageData>();
  img->cell_w = cell_w;
  img->cell_h = cell_h;
  // Flags are bits: 1 filtered, 2 masked, 4 mipmapped (smooth, so filtered too); -1 sets them all.
  // Every picture is masked except one loaded "mipmapped only", which keeps all its colours.
  img->filtered = (flags & 5) != 0;
  const bool masked = flags != IMAGE_MIPMAPPED;
  if (g_auto_mid) {
    img->handle_x = static_cast<float>(cell_w) * 0.5f;
    img->handle_y = static_cast<float>(cell_h) * 0.5f;
  }
  const int stride = img->stride();
  for (int64_t n = from; n < to; ++n) {
    const int cx = static_cast<int>(n % cols) * cell_w, cy = static_cast<int>(n / cols) * cell_h;
    ImageData::Frame f;
    f.pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(cell_h + 2), 0);
    f.solid.assign(static_cast<size_t>(cell_w) * static_cast<size_t>(cell_h), 0);
    f.solid_x0 = cell_w;
    f.solid_y0 = cell_h;
    for (int y = 0; y < cell_h; ++y) {
      const uint32_t* src = argb + static_cast<size_t>(cy + y) * static_cast<size_t>(row_pixels) + cx;
      uint32_t* dst = f.pixels.data() + static_cast<size_t>(y + 1) * static_cast<size_t>(stride) + 1;
      for (int x = 0; x < cell_w; ++x) {
        uint32_t p = src[x];
        if (masked && (p & 0xFFFFFFu) == g_mask_rgb) p = 0;
        dst[x] = premultiply(p);
        if ((p >> 24) != 255) f.opaque = false;
        if ((p >> 24) > 127) {
          f.solid[static_cast<size_t>(y) * static_cast<size_t>(cell_w) + static_cast<size_t>(x)] = 1;
          f.solid_x0 = std::min(f.solid_x0, x);
          f.solid_y0 = std::min(f.solid_y0, y);
          f.solid_x1 = std::max(f.solid_x1, x + 1);
          f.solid_y1 = std::max(f.solid_y1, y + 1);
        }
      }
      dst[-1] = dst[0];
      dst[cell_w] = dst[cell_w - 1];
    }
    if (f.solid_x1 == 0) f.solid_x0 = f.solid_y0 = 0;
    // Top and bottom border rows repeat the edge rows (corners included).
    std::copy_n(f.pixels.begin() + stride, stride, f.pixels.begin());
    std::copy_n(f.pixels.begin() + static_cast<ptrdiff_t>(stride) * cell_h, stride,
                f.pixels.begin() + static_cast<ptrdiff_t>(stride) * (cell_h + 1));
    img->frames.push_back(std::move(f));
  }
  gpu::prepare(img);  // the window's textures, when it draws through the graphics card
  return img;
}

}  // namespace platform_detail

void set_mask_color(int r, int g, int b) {
  g_mask_rgb = static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 | static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 |
               static_cast<uint32_t>(std::clamp(b, 0, 255));
}

Image load_image(const std::string& path, int flags) {
  const SurfacePtr s = decode_file(path);
  return s ? build_from_surface(s.get(), s->w, s->h, 0, 1, flags) : Image{};
}

Image load_anim_image(const std::string& path, int cell_w, int cell_h, int first, int count, int flags) {
  if (cell_w <= 0 || cell_h <= 0 || count <= 0) return {};
  const SurfacePtr s = decode_file(path);
  return s ? build_from_surface(s.get(), cell_w, cell_h, first, count, flags) : Image{};
}

Image create_image(int width, int height, const std::vector<uint32_t>& argb, int cell_w, int cell_h, int flags) {
  if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
  if (cell_w <= 0) cell_w = width;
  if (cell_h <= 0) cell_h = height;
  const int cells = (width / cell_w) * (height / cell_h);
  return platform_detail::build_image(width, height, argb.data(), cell_w, cell_h, 0, cells, flags);
}

void set_image_handle(const Image& img, float x, float y) {
  if (!img) return;
  img->handle_x = x;
  img->handle_y = y;
}

void mid_handle_image(const Image& img) {
  if (!img) return;
  img->handle_x = static_cast<float>(img->cell_w) * 0.5f;
  img->handle_y = static_cast<float>(img->cell_h) * 0.5f;
}

void auto_mid_handle(bool on) { g_auto_mid = on; }

int image_width(const Image& img) { return img ? img->cell_w : 0; }
int image_height(const Image& img) { return img ? img->cell_h : 0; }
int image_frames(const Image& img) { return img ? static_cast<int>(img->frames.size()) : 0; }

void get_image_handle(const Image& img, float& x, float& y) {
  x = img ? img->handle_x : 0.0f;
  y = img ? img->handle_y : 0.0f;
}
