// The software rasteriser: maps screen pixels back into images and shapes and blends them into the frame.
//
// Every drawing walks the rows of the object's screen box and, per row, the exact run of pixels whose
// centres fall inside the object (integer arithmetic, so a sprite covers the same pixels whatever the
// row order or clipping). Pixels are blended by small inlined operations chosen once per drawing.
//
// A helper thread on the second core takes pieces of work handed out by for_pieces (the draw list's bands of
// rows); a drawing itself is always drawn by the thread that calls it.
#include "raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace raster {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int64_t COORD_LIMIT = int64_t{1} << 30;
Loops g_loops_limit = Loops::Avx2;

// Quarter turns are exact, so a sprite turned by 90 degrees lands on whole pixels.
void sin_cos_degrees(double degrees, double& s, double& c) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r == 0.0) { s = 0; c = 1; return; }
  if (r == 90.0) { s = 1; c = 0; return; }
  if (r == 180.0) { s = 0; c = -1; return; }
  if (r == 270.0) { s = -1; c = 0; return; }
  s = std::sin(r * PI / 180.0);
  c = std::cos(r * PI / 180.0);
}

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

int64_t fixed(double v) { return std::llround(v * static_cast<double>(ONE)); }

// The k (pixels from the anchor) with lo <= r + k * d < hi, as [klo, khi).
void run_1d(int64_t r, int64_t d, int64_t lo, int64_t hi, int64_t& klo, int64_t& khi) {
  if (d == 0) {
    if (lo <= r && r < hi) {
      klo = std::numeric_limits<int64_t>::min() / 4;
      khi = std::numeric_limits<int64_t>::max() / 4;
    } else {
      klo = khi = 0;
    }
  } else if (d > 0) {
    klo = ceil_div(lo - r, d);
    khi = ceil_div(hi - r, d);
  } else {
    klo = floor_div(r - hi, -d) + 1;
    khi = floor_div(r - lo, -d) + 1;
  }
}

inline uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// ---- pieces of work shared with a helper thread ------------------------------------------------------

class RowHelper {
 public:
  using Fn = void (*)(void* ctx, int y0, int y1);

  static RowHelper* get() {
    static RowHelper* helper = std::thread::hardware_concurrency() >= 2 ? new RowHelper : nullptr;
    return helper;
  }

  // Calls fn over [y0, y1) in pieces of `piece`, both threads taking pieces until none is left; returns
  // when all are done.
  void run(Fn fn, void* ctx, int y0, int y1, int piece) {
    {
      std::lock_guard<std::mutex> lk(m_);
      fn_ = fn;
      ctx_ = ctx;
      end_ = y1;
      piece_ = piece;
      next_.store(y0, std::memory_order_relaxed);
      open_ = true;
      ++generation_;
    }
    go_.notify_one();
    take_pieces(fn, ctx, y1, piece);
    std::unique_lock<std::mutex> lk(m_);
    open_ = false;  // a helper waking only now finds nothing to do
    done_.wait(lk, [this] { return !helper_in_; });
  }

 private:
  RowHelper() { std::thread([this] { loop(); }).detach(); }  // lives as long as the program

  void take_pieces(Fn fn, void* ctx, int end, int piece) {
    for (;;) {
      const int y = next_.fetch_add(piece, std::memory_order_relaxed);
      if (y >= end) return;
      fn(ctx, y, std::min(y + piece, end));
    }
  }

  void loop() {
    std::unique_lock<std::mutex> lk(m_);
    uint64_t seen = 0;
    for (;;) {
      go_.wait(lk, [&] { return open_ && generation_ != seen; });
      seen = generation_;
      helper_in_ = true;
      const Fn fn = fn_;
      void* const ctx = ctx_;
      const int end = end_, piece = piece_;
      lk.unlock();
      take_pieces(fn, ctx, end, piece);
      lk.lock();
      helper_in_ = false;
      done_.notify_one();
    }
  }

  std::mutex m_;
  std::condition_variable go_, done_;
  Fn fn_ = nullptr;
  void* ctx_ = nullptr;
  int end_ = 0, piece_ = 1;
  std::atomic<int> next_{0};
  bool open_ = false;
  bool helper_in_ = false;
  uint64_t generation_ = 0;
};

// Colour and alpha as multipliers 0..256 of the premultiplied source.
struct Mod {
  uint32_t a = 256, r = 256, g = 256, b = 256;
};
Mod make_mod(const Paint& p) {
  double alpha = std::clamp(static_cast<double>(p.alpha), 0.0, 1.0);
  auto ch = [&](int c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0, 255) / 255.0 * alpha * 256.0)); };
  Mod m;
  m.a = static_cast<uint32_t>(std::lround(alpha * 256.0));
  m.r = ch(p.r);
  m.g = ch(p.g);
  m.b = ch(p.b);
  return m;
}

inline uint32_t mod_uniform(uint32_t s, uint32_t m) {
  uint32_t rb = (((s & 0xFF00FFu) * m + 0x800080u) >> 8) & 0xFF00FFu;
  uint32_t ag = ((((s >> 8) & 0xFF00FFu) * m + 0x800080u) >> 8) & 0xFF00FFu;
  return rb | (ag << 8);
}
inline uint32_t mod_full(uint32_t s, const Mod& m) {
  uint32_t a = ((s >> 24) * m.a + 128) >> 8;
  uint32_t r = (((s >> 16) & 255u) * m.r + 128) >> 8;
  uint32_t g = (((s >> 8) & 255u) * m.g + 128) >> 8;
  uint32_t b = ((s & 255u) * m.b + 128) >> 8;
  return a << 24 | r << 16 | g << 8 | b;
}

// Premultiplied "over": d = s + d * (1 - alpha(s)).
inline void over(uint32_t& d, uint32_t s) {
  uint32_t a = s >> 24;
  if (a == 0) return;
  if (a == 255) { d = s; return; }
  uint32_t inv = 255 - a;
  uint32_t rb = (d & 0xFF00FFu) * inv + 0x800080u;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  uint32_t ag = ((d >> 8) & 0xFF00FFu) * inv + 0x800080u;
  ag = (ag + ((ag >> 8) & 0xFF00FFu)) & 0xFF00FF00u;
  d = s + rb + ag;
}

struct OpAlphaPlain {
  static constexpr bool skip_clear = true;
  void operator()(uint32_t& d, uint32_t s) const { over(d, s); }
};
struct OpAlphaFaded {
  static constexpr bool skip_clear = true;
  uint32_t m;
  void operator()(uint32_t& d, uint32_t s) const { over(d, mod_uniform(s, m)); }
};
struct OpAlphaTinted {
  static constexpr bool skip_clear = true;
  Mod m;
  void operator()(uint32_t& d, uint32_t s) const { over(d, mod_full(s, m)); }
};
struct OpLight {
  static constexpr bool skip_clear = true;
  Mod m;
  void operator()(uint32_t& d, uint32_t s) const {
    s = mod_full(s, m);
    uint32_t rb = (d & 0xFF00FFu) + (s & 0xFF00FFu);
    rb = (rb | (((rb >> 8) & 0x10001u) * 0xFFu)) & 0xFF00FFu;
    uint32_t g = ((d >> 8) & 255u) + ((s >> 8) & 255u);
    if (g > 255) g = 255;
    d = 0xFF000000u | rb | g << 8;
  }
};
struct OpShade {
  static constexpr bool skip_clear = true;
  Mod m;
  void operator()(uint32_t& d, uint32_t s) const {
    s = mod_full(s, m);
    uint32_t keep = 255 - (s >> 24);
    uint32_t r = div255(((d >> 16) & 255u) * (((s >> 16) & 255u) + keep));
    uint32_t g = div255(((d >> 8) & 255u) * (((s >> 8) & 255u) + keep));
    uint32_t b = div255((d & 255u) * ((s & 255u) + keep));
    d = 0xFF000000u | r << 16 | g << 8 | b;
  }
};
// Solid and mask write the straight colour of the source, tinted, with no blending.
inline uint32_t straight_tinted(uint32_t s, int cr, int cg, int cb) {
  uint32_t a = s >> 24;
  if (a == 0) return 0xFF000000u;
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  uint32_t r = div255(un((s >> 16) & 255u) * static_cast<uint32_t>(cr));
  uint32_t g = div255(un((s >> 8) & 255u) * static_cast<uint32_t>(cg));
  uint32_t b = div255(un(s & 255u) * static_cast<uint32_t>(cb));
  return 0xFF000000u | r << 16 | g << 8 | b;
}
struct OpSolid {
  static constexpr bool skip_clear = false;
  int cr, cg, cb;
  void operator()(uint32_t& d, uint32_t s) const { d = straight_tinted(s, cr, cg, cb); }
};
struct OpMask {
  static constexpr bool skip_clear = true;
  int cr, cg, cb;
  uint32_t ma;
  void operator()(uint32_t& d, uint32_t s) const {
    if ((((s >> 24) * ma + 128) >> 8) > 127) d = straight_tinted(s, cr, cg, cb);
  }
};

template <class F>
void with_op(const Paint& p, F&& f) {
  Mod m = make_mod(p);
  int cr = std::clamp(p.r, 0, 255), cg = std::clamp(p.g, 0, 255), cb = std::clamp(p.b, 0, 255);
  switch (p.blend) {
    case 1: f(OpMask{cr, cg, cb, m.a}); return;
    case 2: f(OpSolid{cr, cg, cb}); return;
    case 4: f(OpLight{m}); return;
    case 5: f(OpShade{m}); return;
    default:
      if (cr == 255 && cg == 255 && cb == 255) {
        if (m.a >= 256) f(OpAlphaPlain{});
        else if (m.a > 0) f(OpAlphaFaded{m.a});
      } else if (m.a > 0) {
        f(OpAlphaTinted{m});
      }
      return;
  }
}

inline uint32_t lerp_px(uint32_t a, uint32_t b, uint32_t f) {  // f 0..255
  uint32_t nf = 256 - f;
  uint32_t rb = (((a & 0xFF00FFu) * nf + (b & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
  uint32_t ag = ((((a >> 8) & 0xFF00FFu) * nf + ((b >> 8) & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
  return rb | (ag << 8);
}

enum class Sampling { Unit, Nearest, Bilinear };

#if defined(__SSE2__)
template <class Op>
constexpr bool kVectorLight = std::is_same_v<Op, OpLight>;
template <class Op>
constexpr bool kVectorOver = std::is_same_v<Op, OpAlphaPlain> || std::is_same_v<Op, OpAlphaFaded> ||
                             std::is_same_v<Op, OpAlphaTinted> || kVectorLight<Op>;
// Multipliers (0..256) of the blue, green, red and alpha lanes.
inline __m128i mod_vector(const OpAlphaPlain&) { return _mm_set1_epi16(256); }
inline __m128i mod_vector(const OpAlphaFaded& o) { return _mm_set1_epi16(static_cast<short>(o.m)); }
inline __m128i mod_vector(const OpAlphaTinted& o) {
  // Both pixels of a pair are tinted alike.
  const short b = static_cast<short>(o.m.b), g = static_cast<short>(o.m.g), r = static_cast<short>(o.m.r),
              a = static_cast<short>(o.m.a);
  return _mm_setr_epi16(b, g, r, a, b, g, r, a);
}
inline __m128i mod_vector(const OpLight& o) {
  const short b = static_cast<short>(o.m.b), g = static_cast<short>(o.m.g), r = static_cast<short>(o.m.r),
              a = static_cast<short>(o.m.a);
  return _mm_setr_epi16(b, g, r, a, b, g, r, a);
}
// Two source pixels (16-bit lanes 0..3 and 4..7) tinted by `mod`, then blended onto two screen pixels by the
// operation: premultiplied "over", or additive light. A clear source leaves the screen exactly as it was.
template <class Op>
inline __m128i blend_px_pair(__m128i px, __m128i dst, __m128i mod) {
  const __m128i c128 = _mm_set1_epi16(128), c255 = _mm_set1_epi16(255);
  px = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(px, mod), c128), 8);
  if constexpr (kVectorLight<Op>) {
    // Additive light: the tinted source adds to the screen, saturating; the screen stays opaque.
    const __m128i sum = _mm_adds_epu16(px, dst);
    const __m128i opaque = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
    const __m128i out = _mm_or_si128(sum, opaque);
    return _mm_packus_epi16(out, out);
  }
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
  __m128i keep = _mm_add_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(c255, alpha)), c128);
  keep = _mm_srli_epi16(_mm_add_epi16(keep, _mm_srli_epi16(keep, 8)), 8);
  const __m128i out = _mm_add_epi16(px, keep);
  return _mm_packus_epi16(out, out);
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels at a time where the processor has AVX2 (asked once at run time): the arithmetic of
// blend_px_pair on each 128-bit half, whose pixels the unpacking and packing keep in order.
template <class Op>
__attribute__((target("avx2"))) inline __m256i blend_px_avx2(__m256i px, __m256i dst, __m256i mod) {
  const __m256i c128 = _mm256_set1_epi16(128), c255 = _mm256_set1_epi16(255);
  px = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(px, mod), c128), 8);
  if constexpr (kVectorLight<Op>) {
    const __m256i opaque = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
    return _mm256_or_si256(_mm256_adds_epu16(px, dst), opaque);
  }
  const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px, 0xFF), 0xFF);
  __m256i keep = _mm256_add_epi16(_mm256_mullo_epi16(dst, _mm256_sub_epi16(c255, alpha)), c128);
  keep = _mm256_srli_epi16(_mm256_add_epi16(keep, _mm256_srli_epi16(keep, 8)), 8);
  return _mm256_add_epi16(px, keep);
}

// The first n - n % 8 pixels of a unit run blended over `under` into d (which may be the same); returns how
// many it did.
template <class Op>
__attribute__((target("avx2"))) int unit_run_avx2(uint32_t* d, const uint32_t* under, const uint32_t* s, int n,
                                                  __m128i mod128) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mod = _mm256_broadcastsi128_si256(mod128);
  int x = 0;
  for (; x + 7 < n; x += 8) {
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
    __m256i* out = reinterpret_cast<__m256i*>(d + x);
    const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + x));
    if (_mm256_testz_si256(src, src)) {
      if (under != d) _mm256_storeu_si256(out, dst);
      continue;
    }
    const __m256i lo = blend_px_avx2<Op>(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero), mod);
    const __m256i hi = blend_px_avx2<Op>(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero), mod);
    _mm256_storeu_si256(out, _mm256_packus_epi16(lo, hi));
  }
  return x;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

// Unscaled, unturned pixels s[0 .. n) blended over under[0 .. n) into d[0 .. n) (which may be `under` itself),
// two at a time: the same arithmetic as one at a time.
template <class Op>
void unit_run_vector(uint32_t* d, const uint32_t* under, const uint32_t* s, int n, const Op& op) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i mod = mod_vector(op);
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 8 && loops_in_use() == Loops::Avx2) x = unit_run_avx2<Op>(d, under, s, n, mod);
#endif
  for (; x + 1 < n; x += 2) {
    uint64_t src2, pair;
    std::memcpy(&src2, s + x, 8);
    std::memcpy(&pair, under + x, 8);
    if (src2 != 0) {
      const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(src2)), zero);
      const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(pair)), zero);
      pair = static_cast<uint64_t>(_mm_cvtsi128_si64(blend_px_pair<Op>(px, dst, mod)));
    } else if (under == d) {
      continue;
    }
    std::memcpy(d + x, &pair, 8);
  }
  if (x < n) {
    d[x] = under[x];
    if (s[x] != 0) op(d[x], s[x]);
  }
}

// The weights across of one filtered pixel: its left texel's in the low lanes, its right texel's in the high.
struct alignas(16) Weights {
  int16_t lane[8];
};

#if defined(__x86_64__) || defined(__i386__)
// Four pixels of an only scaled cell's row at a time (see scaled_rows), returning how many it did. Split: `top`
// holds the row filtered down (8-bit). Otherwise each pixel's taps are filtered down here from `top` and
// `bottom`, with the very arithmetic of the SSE2 loop; pixels whose taps are all clear are left alone.
__attribute__((target("avx2"))) inline __m256i weights_avx2(const Weights& low, const Weights& high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low.lane))),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(high.lane)), 1);
}

template <class Op, bool kSplit>
__attribute__((target("avx2"))) int scaled_run_avx2(uint32_t* d, const uint32_t* top, const uint32_t* bottom,
                                                    const int32_t* column, const Weights* across, int n, int16_t fy,
                                                    __m128i mod128) {
  const __m256i mod = _mm256_broadcastsi128_si256(mod128);
  const __m256i wt = _mm256_set1_epi16(static_cast<int16_t>(256 - fy)), wb = _mm256_set1_epi16(fy);
  auto pair_of = [](const uint32_t* row, int c1, int c2) {  // texels c1, c1 + 1 low; c2, c2 + 1 high
    long long lo, hi;
    std::memcpy(&lo, row + c1, 8);
    std::memcpy(&hi, row + c2, 8);
    return _mm_set_epi64x(hi, lo);
  };
  int i = 0;
  for (; i + 3 < n; i += 4) {
    const int ca = column[i], cb = column[i + 1], cc = column[i + 2], cd = column[i + 3];
    __m256i ac, bd;  // the taps filtered down, 16-bit: pixels a and c, b and d
    if constexpr (kSplit) {
      const __m128i ac8 = pair_of(top, ca, cc), bd8 = pair_of(top, cb, cd);
      const __m128i any = _mm_or_si128(ac8, bd8);
      if (_mm_testz_si128(any, any)) continue;
      ac = _mm256_cvtepu8_epi16(ac8);
      bd = _mm256_cvtepu8_epi16(bd8);
    } else {
      const __m128i tac = pair_of(top, ca, cc), tbd = pair_of(top, cb, cd);
      const __m128i bac = pair_of(bottom, ca, cc), bbd = pair_of(bottom, cb, cd);
      const __m128i any = _mm_or_si128(_mm_or_si128(tac, tbd), _mm_or_si128(bac, bbd));
      if (_mm_testz_si128(any, any)) continue;
      ac = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(tac), wt),
                                              _mm256_mullo_epi16(_mm256_cvtepu8_epi16(bac), wb)), 8);
      bd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(tbd), wt),
                                              _mm256_mullo_epi16(_mm256_cvtepu8_epi16(bbd), wb)), 8);
    }
    const __m256i pac = _mm256_mullo_epi16(ac, weights_avx2(across[i], across[i + 2]));
    const __m256i pbd = _mm256_mullo_epi16(bd, weights_avx2(across[i + 1], across[i + 3]));
    // Left plus right texel of each pixel, in the order a, b | c, d.
    const __m256i sum = _mm256_add_epi16(_mm256_unpacklo_epi64(pac, pbd), _mm256_unpackhi_epi64(pac, pbd));
    const __m256i dst = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
    const __m256i out = blend_px_avx2<Op>(_mm256_srli_epi16(sum, 8), dst, mod);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(out, out), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm256_castsi256_si128(packed));
  }
  return i;
}
#endif

// A cell only scaled (not turned) maps every row of its pixels to the same texel columns and every pixel of a
// row to the same two texel rows: the columns, weights and run of pixels are worked out once per drawing, the
// row weights once per row. Where the picture is enlarged (fewer texels than pixels in a row), the filter is
// split in two: down the row's texel columns once, then across once per pixel. Either way the arithmetic is
// the per-pixel loop's (columns first, each rounded down to 8 bits, then across), so the pixels are the same.
template <class Op>
void scaled_rows(const Target& t, const uint32_t* src, int stride, const Placement& p, const Box& b, int64_t w,
                 int64_t h, const Op& op) {
  int64_t k0, k1, r0, r1;
  run_1d(p.u0, p.dudx, 0, w, k0, k1);
  run_1d(p.v0, p.dvdy, 0, h, r0, r1);
  const int x0 = static_cast<int>(std::max<int64_t>(p.ax + k0, b.x0)), x1 = static_cast<int>(std::min<int64_t>(p.ax + k1, b.x1));
  const int y0 = static_cast<int>(std::max<int64_t>(p.ay + r0, b.y0)), y1 = static_cast<int>(std::min<int64_t>(p.ay + r1, b.y1));
  if (x0 >= x1 || y0 >= y1) return;
  const int n = x1 - x0;
  // Per pixel of the run: the left texel column of its taps and its weights across (right in the upper lanes).
  thread_local std::vector<int32_t> column;
  thread_local std::vector<Weights> across;
  thread_local std::vector<uint32_t> down;  // a row filtered down, texel columns cmin .. cmax + 1
  column.resize(static_cast<size_t>(n));
  across.resize(static_cast<size_t>(n));
  int cmin = stride, cmax = 0;
  for (int i = 0; i < n; ++i) {
    const int64_t u = p.u0 + (x0 + i - p.ax) * p.dudx - ONE / 2;
    const int c = static_cast<int>((u >> FRAC) + 1);
    const int16_t fx = static_cast<int16_t>((u >> (FRAC - 8)) & 255);
    column[static_cast<size_t>(i)] = c;
    const int16_t l = static_cast<int16_t>(256 - fx);
    across[static_cast<size_t>(i)] = Weights{{l, l, l, l, fx, fx, fx, fx}};
    cmin = std::min(cmin, c);
    cmax = std::max(cmax, c);
  }
  const bool split = cmax + 2 - cmin <= n;
  if (split) {
    down.resize(static_cast<size_t>(cmax + 2 - cmin));
    for (auto& c : column) c -= cmin;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i mod = mod_vector(op);
  const bool avx2 = loops_in_use() == Loops::Avx2;
  // The filtered pixels i and i + 1 of the run, times 256 (lanes 0..3 and 4..7), from their pairs of taps
  // already filtered down (8-bit, left texel in the low half).
  auto across_pair = [&](uint64_t a, uint64_t b, int ia, int ib) {
    const __m128i ab = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(a)), _mm_cvtsi64_si128(static_cast<long long>(b)));
    const __m128i pa = _mm_mullo_epi16(_mm_unpacklo_epi8(ab, zero), _mm_load_si128(reinterpret_cast<const __m128i*>(across[static_cast<size_t>(ia)].lane)));
    const __m128i pb = _mm_mullo_epi16(_mm_unpackhi_epi8(ab, zero), _mm_load_si128(reinterpret_cast<const __m128i*>(across[static_cast<size_t>(ib)].lane)));
    return _mm_add_epi16(_mm_unpacklo_epi64(pa, pb), _mm_unpackhi_epi64(pa, pb));
  };
  auto blend_one = [&](uint32_t* d, __m128i sum) {
    const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*d)), zero);
    *d = static_cast<uint32_t>(_mm_cvtsi128_si32(blend_px_pair<Op>(_mm_srli_epi16(sum, 8), dst, mod)));
  };
  auto blend_two = [&](uint32_t* d, __m128i sum) {
    uint64_t pair;
    std::memcpy(&pair, d, 8);
    const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(pair)), zero);
    pair = static_cast<uint64_t>(_mm_cvtsi128_si64(blend_px_pair<Op>(_mm_srli_epi16(sum, 8), dst, mod)));
    std::memcpy(d, &pair, 8);
  };
  for (int y = y0; y < y1; ++y) {
    uint32_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.stride + x0;
    if (y + 1 < y1)
      for (int x = 0; x < n + 16; x += 16) __builtin_prefetch(d + t.stride + std::min(x, n - 1), 1);
    const int64_t v = p.v0 + (y - p.ay) * p.dvdy - ONE / 2;
    const uint32_t* top = src + ((v >> FRAC) + 1) * stride;
    const uint32_t* bottom = top + stride;
    const int16_t fy = static_cast<int16_t>((v >> (FRAC - 8)) & 255);
    const __m128i wt = _mm_set1_epi16(static_cast<short>(256 - fy)), wb = _mm_set1_epi16(fy);
    // Two 8-bit texels down (4 lanes each) from 16-bit lanes of the top and bottom rows.
    auto filter_down = [&](__m128i t16, __m128i b16) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t16, wt), _mm_mullo_epi16(b16, wb)), 8);
    };
    if (split) {
      const int m = cmax + 2 - cmin;
      int c = 0;
      for (; c + 3 < m; c += 4) {
        const __m128i tq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + cmin + c));
        const __m128i bq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + cmin + c));
        const __m128i lo = filter_down(_mm_unpacklo_epi8(tq, zero), _mm_unpacklo_epi8(bq, zero));
        const __m128i hi = filter_down(_mm_unpackhi_epi8(tq, zero), _mm_unpackhi_epi8(bq, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(down.data() + c), _mm_packus_epi16(lo, hi));
      }
      for (; c < m; ++c) {
        const __m128i one = filter_down(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(top[cmin + c])), zero),
                                        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bottom[cmin + c])), zero));
        down[static_cast<size_t>(c)] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(one, one)));
      }
    }
    // The rest of the row two pixels at a time, `taps` giving the filtered-down taps of pixels whose left texels
    // are ca and cb (false when all are clear, which leaves the screen as it is).
    auto blend_rest = [&](int i, auto&& taps) {
      uint64_t a, b2;
      for (; i + 1 < n; i += 2)
        if (taps(column[static_cast<size_t>(i)], column[static_cast<size_t>(i + 1)], a, b2))
          blend_two(d + i, across_pair(a, b2, i, i + 1));
      if (i < n && taps(column[static_cast<size_t>(i)], column[static_cast<size_t>(i)], a, b2))
        blend_one(d + i, across_pair(a, 0, i, i));
    };
    if (split) {
      const uint32_t* dn = down.data();
      int i = 0;
#if defined(__x86_64__) || defined(__i386__)
      if (avx2) i = scaled_run_avx2<Op, true>(d, dn, nullptr, column.data(), across.data(), n, fy, mod);
#endif
      blend_rest(i, [&](int ca, int cb, uint64_t& a, uint64_t& b2) {
        std::memcpy(&a, dn + ca, 8);
        std::memcpy(&b2, dn + cb, 8);
        return (a | b2) != 0;  // the clear margin of a sprite
      });
    } else {
      int i = 0;
#if defined(__x86_64__) || defined(__i386__)
      if (avx2) i = scaled_run_avx2<Op, false>(d, top, bottom, column.data(), across.data(), n, fy, mod);
#endif
      blend_rest(i, [&](int ca, int cb, uint64_t& a, uint64_t& b2) {
        uint64_t ta, tb, ba, bb;
        std::memcpy(&ta, top + ca, 8);
        std::memcpy(&tb, top + cb, 8);
        std::memcpy(&ba, bottom + ca, 8);
        std::memcpy(&bb, bottom + cb, 8);
        if ((ta | tb | ba | bb) == 0) return false;
        const __m128i tt = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(ta)), _mm_cvtsi64_si128(static_cast<long long>(tb)));
        const __m128i bt = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(ba)), _mm_cvtsi64_si128(static_cast<long long>(bb)));
        const __m128i lo = filter_down(_mm_unpacklo_epi8(tt, zero), _mm_unpacklo_epi8(bt, zero));
        const __m128i hi = filter_down(_mm_unpackhi_epi8(tt, zero), _mm_unpackhi_epi8(bt, zero));
        const __m128i packed = _mm_packus_epi16(lo, hi);
        a = static_cast<uint64_t>(_mm_cvtsi128_si64(packed));
        b2 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed, packed)));
        return true;
      });
    }
  }
}
#else
template <class Op>
constexpr bool kVectorOver = false;
#endif

template <Sampling S, class Op>
void cell_rows(const Target& t, const ImageData::Frame& f, int stride, const Placement& p, const Box& b, int64_t w,
               int64_t h, Op op) {
  const uint32_t* src = f.pixels.data();
  if constexpr (S == Sampling::Bilinear && kVectorOver<Op>) {
#if defined(__SSE2__)
    if (p.dudy == 0 && p.dvdx == 0 && loops_in_use() != Loops::Plain) {
      scaled_rows(t, src, stride, p, b, w, h, op);
      return;
    }
#endif
  }
  for (int y = b.y0; y < b.y1; ++y) {
    int lo, hi;
    span(p, y, 0, w, 0, h, b.x0, b.x1, lo, hi);
    if (lo >= hi) continue;
    uint32_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.stride;
    // Sprites are narrow and tall against a frame far bigger than the cache: fetch the next row's
    // pixels while this row is being blended.
    if (y + 1 < b.y1) {
      const uint32_t* next = d + t.stride;
      for (int x = lo & ~15; x < hi + 16; x += 16) __builtin_prefetch(next + std::min(x, b.x1 - 1), 1);
    }
    int64_t u = p.u_at(lo, y), v = p.v_at(lo, y);
    if constexpr (S == Sampling::Unit && kVectorOver<Op>) {
#if defined(__SSE2__)
      unit_run_vector(d + lo, d + lo, src + ((v >> FRAC) + 1) * stride + (u >> FRAC) + 1, hi - lo, op);
#endif
    } else if constexpr (S == Sampling::Unit) {
      const uint32_t* s = src + ((v >> FRAC) + 1) * stride + (u >> FRAC) + 1;
      for (int x = lo; x < hi; ++x) {
        uint32_t px = s[x - lo];
        if (Op::skip_clear && px == 0) continue;
        op(d[x], px);
      }
    } else if constexpr (S == Sampling::Nearest) {
      for (int x = lo; x < hi; ++x, u += p.dudx, v += p.dvdx) {
        uint32_t px = src[((v >> FRAC) + 1) * stride + (u >> FRAC) + 1];
        if (Op::skip_clear && px == 0) continue;
        op(d[x], px);
      }
    } else if constexpr (kVectorOver<Op>) {
#if defined(__SSE2__)
      // The common case (alpha blending of a turned or scaled sprite), four channels at a time in
      // 16-bit lanes: filter, tint, then "over".
      u -= ONE / 2;
      v -= ONE / 2;
      const __m128i zero = _mm_setzero_si128();
      const __m128i c256 = _mm_set1_epi16(256);
      const __m128i left_sign = _mm_setr_epi16(-1, -1, -1, -1, 0, 0, 0, 0);
      const __m128i left_full = _mm_setr_epi16(256, 256, 256, 256, 0, 0, 0, 0);
      const __m128i mod = mod_vector(op);
      // The four texels around a pixel centre: top pair, bottom pair and the weights.
      struct Taps {
        uint64_t top, bottom;
        int fx, fy;
      };
      auto taps = [&](int64_t uu, int64_t vv) {
        const uint32_t* q = src + ((vv >> FRAC) + 1) * stride + (uu >> FRAC) + 1;
        Taps t;
        std::memcpy(&t.top, q, 8);
        std::memcpy(&t.bottom, q + stride, 8);
        t.fx = static_cast<int>((uu >> (FRAC - 8)) & 255);
        t.fy = static_cast<int>((vv >> (FRAC - 8)) & 255);
        return t;
      };
      // One filtered pixel, times 256, in lanes 0..3 (the upper lanes hold junk): columns first, then across.
      auto filtered = [&](const Taps& t) {
        const __m128i top = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(t.top)), zero);
        const __m128i bottom = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(t.bottom)), zero);
        const __m128i wy = _mm_set1_epi16(static_cast<short>(t.fy));
        const __m128i column = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(top, _mm_sub_epi16(c256, wy)), _mm_mullo_epi16(bottom, wy)), 8);
        const __m128i wx = _mm_add_epi16(
            left_full, _mm_sub_epi16(_mm_xor_si128(_mm_set1_epi16(static_cast<short>(t.fx)), left_sign), left_sign));
        const __m128i prod = _mm_mullo_epi16(column, wx);
        return _mm_add_epi16(prod, _mm_srli_si128(prod, 8));
      };
      // Premultiplied "over" of two pixels (lanes 0..3 and 4..7) onto two screen pixels. A clear source
      // leaves the screen exactly as it was, so no test is needed.
      auto blend_pair = [&](__m128i sum2, __m128i dst) { return blend_px_pair<Op>(_mm_srli_epi16(sum2, 8), dst, mod); };
      int x = lo;
      for (; x + 1 < hi; x += 2, u += 2 * p.dudx, v += 2 * p.dvdx) {
        const Taps ta = taps(u, v), tb = taps(u + p.dudx, v + p.dvdx);
        if ((ta.top | ta.bottom | tb.top | tb.bottom) == 0) continue;  // the clear margin of a sprite
        const __m128i a = filtered(ta), b = filtered(tb);
        uint64_t pair;
        std::memcpy(&pair, d + x, 8);
        const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(pair)), zero);
        const __m128i res = blend_pair(_mm_unpacklo_epi64(a, b), dst);
        pair = static_cast<uint64_t>(_mm_cvtsi128_si64(res));
        std::memcpy(d + x, &pair, 8);
      }
      if (x < hi) {
        const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(d[x])), zero);
        d[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(blend_pair(filtered(taps(u, v)), dst)));
      }
#endif
    } else {
      // Bilinear around the pixel centre; the border texels make the edge taps safe.
      u -= ONE / 2;
      v -= ONE / 2;
      for (int x = lo; x < hi; ++x, u += p.dudx, v += p.dvdx) {
        const uint32_t* q = src + ((v >> FRAC) + 1) * stride + (u >> FRAC) + 1;
        uint32_t p00 = q[0], p01 = q[1], p10 = q[stride], p11 = q[stride + 1];
        if (Op::skip_clear && (p00 | p01 | p10 | p11) == 0) continue;
        uint32_t fx = static_cast<uint32_t>(u >> (FRAC - 8)) & 255u;
        uint32_t fy = static_cast<uint32_t>(v >> (FRAC - 8)) & 255u;
        uint32_t px = lerp_px(lerp_px(p00, p01, fx), lerp_px(p10, p11, fx), fy);
        if (Op::skip_clear && px == 0) continue;
        op(d[x], px);
      }
    }
  }
}

int clamp_coord(double v) {
  if (!(v > -static_cast<double>(COORD_LIMIT))) return static_cast<int>(-COORD_LIMIT);
  if (!(v < static_cast<double>(COORD_LIMIT))) return static_cast<int>(COORD_LIMIT);
  return static_cast<int>(std::floor(v));
}

}  // namespace

void limit_loops(Loops most) { g_loops_limit = most; }

Loops loops_in_use() {
#if defined(__x86_64__) || defined(__i386__)
  if (g_loops_limit == Loops::Avx2 && !has_avx2()) return Loops::Sse2;
#else
  if (g_loops_limit == Loops::Avx2) return Loops::Sse2;
#endif
#if !defined(__SSE2__)
  return Loops::Plain;
#endif
  return g_loops_limit;
}

void for_pieces(int begin, int end, int piece, void (*fn)(void* ctx, int i0, int i1), void* ctx) {
  if (begin >= end) return;
  RowHelper* helper = RowHelper::get();
  if (!helper || end - begin <= piece) {
    fn(ctx, begin, end);
    return;
  }
  helper->run(fn, ctx, begin, end, std::max(1, piece));
}

Placement place(double px, double py, double hx, double hy, double sx, double sy, double degrees) {
  Placement p;
  const double far = 1e7;
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(hx) || !std::isfinite(hy) || !std::isfinite(sx) ||
      !std::isfinite(sy) || !std::isfinite(degrees))
    return p;
  if (std::fabs(sx) < 1e-4 || std::fabs(sy) < 1e-4 || std::fabs(px) > far || std::fabs(py) > far ||
      std::fabs(hx) > far || std::fabs(hy) > far)
    return p;
  double s, c;
  sin_cos_degrees(degrees, s, c);
  p.valid = true;
  p.px = px;
  p.py = py;
  p.hx = hx;
  p.hy = hy;
  p.m00 = c * sx;
  p.m01 = -s * sy;
  p.m10 = s * sx;
  p.m11 = c * sy;
  p.ax = static_cast<int64_t>(std::floor(px));
  p.ay = static_cast<int64_t>(std::floor(py));
  double dx = static_cast<double>(p.ax) + 0.5 - px;
  double dy = static_cast<double>(p.ay) + 0.5 - py;
  p.u0 = fixed(hx + (c * dx + s * dy) / sx);
  p.v0 = fixed(hy + (-s * dx + c * dy) / sy);
  p.dudx = fixed(c / sx);
  p.dudy = fixed(s / sx);
  p.dvdx = fixed(-s / sy);
  p.dvdy = fixed(c / sy);
  return p;
}

Box intersect(const Box& a, const Box& b) {
  return Box{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Box bounds(const Placement& p, int64_t ulo, int64_t uhi, int64_t vlo, int64_t vhi) {
  if (!p.valid || ulo >= uhi || vlo >= vhi) return Box{};
  const double one = static_cast<double>(ONE);
  double us[2] = {static_cast<double>(ulo) / one - p.hx, static_cast<double>(uhi) / one - p.hx};
  double vs[2] = {static_cast<double>(vlo) / one - p.hy, static_cast<double>(vhi) / one - p.hy};
  double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (double u : us) {
    for (double v : vs) {
      double x = p.px + p.m00 * u + p.m01 * v;
      double y = p.py + p.m10 * u + p.m11 * v;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  // The margin covers the rounding of the fixed-point steps; spans decide the exact pixels.
  return Box{clamp_coord(x0) - 2, clamp_coord(y0) - 2, clamp_coord(x1) + 3, clamp_coord(y1) + 3};
}

void span(const Placement& p, int64_t y, int64_t ulo, int64_t uhi, int64_t vlo, int64_t vhi, int clip_lo, int clip_hi,
          int& lo, int& hi) {
  lo = hi = clip_lo;
  if (!p.valid || clip_lo >= clip_hi) return;
  int64_t ur = p.u0 + (y - p.ay) * p.dudy;
  int64_t vr = p.v0 + (y - p.ay) * p.dvdy;
  int64_t a0, a1, b0, b1;
  run_1d(ur, p.dudx, ulo, uhi, a0, a1);
  run_1d(vr, p.dvdx, vlo, vhi, b0, b1);
  int64_t k0 = std::max(a0, b0), k1 = std::min(a1, b1);
  int64_t x0 = std::max<int64_t>(p.ax + k0, clip_lo);
  int64_t x1 = std::min<int64_t>(p.ax + k1, clip_hi);
  if (x0 >= x1) return;
  lo = static_cast<int>(x0);
  hi = static_cast<int>(x1);
}

void draw_cell(const Target& t, const ImageData& img, int frame, const Placement& p, const Paint& paint) {
  if (!p.valid || frame < 0 || frame >= static_cast<int>(img.frames.size())) return;
  const ImageData::Frame& f = img.frames[static_cast<size_t>(frame)];
  int64_t w = int64_t{img.cell_w} << FRAC, h = int64_t{img.cell_h} << FRAC;
  Box b = intersect(bounds(p, 0, w, 0, h), t.clip);
  if (b.empty()) return;
  const int stride = img.stride();
  // Solid drawing of an untinted, fully opaque picture is exactly "over" with full alpha, which has a
  // vector path: the full-screen backgrounds are drawn this way every frame.
  Paint effective = paint;
  if (paint.blend == 2 && f.opaque && paint.r >= 255 && paint.g >= 255 && paint.b >= 255) {
    effective.blend = 3;
    effective.alpha = 1.0f;
  }
  with_op(effective, [&](auto op) {
    if (p.axis_aligned_unit())
      cell_rows<Sampling::Unit>(t, f, stride, p, b, w, h, op);
    else if (img.filtered)
      cell_rows<Sampling::Bilinear>(t, f, stride, p, b, w, h, op);
    else
      cell_rows<Sampling::Nearest>(t, f, stride, p, b, w, h, op);
  });
}

bool splits(const ImageData& img, const Placement& p, const Paint& paint) {
#if defined(__SSE2__)
  return p.valid && img.filtered && !p.axis_aligned_unit() && (paint.blend == 3 || paint.blend == 4);
#else
  (void)img, (void)p, (void)paint;
  return false;
#endif
}

void draw_filtered(uint32_t* out, int stride, const Box& b, const ImageData& img, int frame, const Placement& p) {
  for (int y = b.y0; y < b.y1; ++y) std::fill_n(out + static_cast<ptrdiff_t>(y) * stride + b.x0, b.x1 - b.x0, 0u);
  // "Over" at full alpha onto clear pixels leaves the filtered pixel itself.
  draw_cell(Target{out, stride, b}, img, frame, p, Paint{3, 255, 255, 255, 1.0f});
}

void draw_pixels(const Target& t, const uint32_t* src, int stride, const Box& b, const Paint& paint, const Under* under) {
  const Box r = intersect(b, t.clip);
  if (r.empty()) return;
  with_op(paint, [&](auto op) {
    using Op = decltype(op);
    const int n = r.x1 - r.x0;
    for (int y = r.y0; y < r.y1; ++y) {
      uint32_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.stride + r.x0;
      const uint32_t* s = src + static_cast<ptrdiff_t>(y) * stride + r.x0;
      const uint32_t* in =
          under ? under->rows + static_cast<ptrdiff_t>(y - under->y0) * under->stride + (r.x0 - under->x0) : d;
      if constexpr (kVectorOver<Op>) {
#if defined(__SSE2__)
        unit_run_vector(d, in, s, n, op);
#endif
      } else {
        if (in != d) std::copy_n(in, n, d);
        for (int x = 0; x < n; ++x)
          if (!Op::skip_clear || s[x] != 0) op(d[x], s[x]);
      }
    }
  });
}

namespace {
// Rectangle [0, w) x [0, h) in object units, whichever way w and h point.
void shape_range(double w, double h, int64_t& ulo, int64_t& uhi, int64_t& vlo, int64_t& vhi) {
  int64_t fw = fixed(std::clamp(w, -1e7, 1e7)), fh = fixed(std::clamp(h, -1e7, 1e7));
  ulo = std::min<int64_t>(0, fw);
  uhi = std::max<int64_t>(0, fw);
  vlo = std::min<int64_t>(0, fh);
  vhi = std::max<int64_t>(0, fh);
}
}  // namespace

Box shape_bounds(const Placement& p, double w, double h) {
  if (!p.valid || !std::isfinite(w) || !std::isfinite(h)) return Box{};
  int64_t ulo, uhi, vlo, vhi;
  shape_range(w, h, ulo, uhi, vlo, vhi);
  return bounds(p, ulo, uhi, vlo, vhi);
}

void draw_rect(const Target& t, const Placement& p, double w, double h, const Paint& paint) {
  if (!p.valid || !std::isfinite(w) || !std::isfinite(h)) return;
  int64_t ulo, uhi, vlo, vhi;
  shape_range(w, h, ulo, uhi, vlo, vhi);
  Box b = intersect(bounds(p, ulo, uhi, vlo, vhi), t.clip);
  if (b.empty()) return;
  with_op(paint, [&](auto op) {
    for (int y = b.y0; y < b.y1; ++y) {
      int lo, hi;
      span(p, y, ulo, uhi, vlo, vhi, b.x0, b.x1, lo, hi);
      uint32_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.stride;
      for (int x = lo; x < hi; ++x) op(d[x], 0xFFFFFFFFu);
    }
  });
}

void draw_oval(const Target& t, const Placement& p, double w, double h, const Paint& paint) {
  if (!p.valid || !std::isfinite(w) || !std::isfinite(h)) return;
  int64_t ulo, uhi, vlo, vhi;
  shape_range(w, h, ulo, uhi, vlo, vhi);
  Box b = intersect(bounds(p, ulo, uhi, vlo, vhi), t.clip);
  if (b.empty()) return;
  const double cu = 0.5 * static_cast<double>(ulo + uhi), cv = 0.5 * static_cast<double>(vlo + vhi);
  const double ru = 0.5 * static_cast<double>(uhi - ulo), rv = 0.5 * static_cast<double>(vhi - vlo);
  with_op(paint, [&](auto op) {
    for (int y = b.y0; y < b.y1; ++y) {
      int lo, hi;
      span(p, y, ulo, uhi, vlo, vhi, b.x0, b.x1, lo, hi);
      uint32_t* d = t.pixels + static_cast<ptrdiff_t>(y) * t.stride;
      for (int x = lo; x < hi; ++x) {
        double du = (static_cast<double>(p.u_at(x, y)) - cu) / ru;
        double dv = (static_cast<double>(p.v_at(x, y)) - cv) / rv;
        if (du * du + dv * dv <= 1.0) op(d[x], 0xFFFFFFFFu);
      }
    }
  });
}

bool line_ends(const Box& c, double x1, double y1, double x2, double y2, int& xa, int& ya, int& xb, int& yb) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || c.empty()) return false;
  const double bx0 = c.x0 - 1.0, by0 = c.y0 - 1.0, bx1 = c.x1 + 1.0, by1 = c.y1 + 1.0;
  double t0 = 0.0, t1 = 1.0, dx = x2 - x1, dy = y2 - y1;
  auto clip = [&](double q, double r) {  // keeps the part where q * t <= r
    if (q == 0.0) return r >= 0.0;
    double k = r / q;
    if (q < 0.0) {
      if (k > t1) return false;
      t0 = std::max(t0, k);
    } else {
      if (k < t0) return false;
      t1 = std::min(t1, k);
    }
    return true;
  };
  if (!clip(-dx, x1 - bx0) || !clip(dx, bx1 - x1) || !clip(-dy, y1 - by0) || !clip(dy, by1 - y1)) return false;
  xa = static_cast<int>(std::floor(x1 + t0 * dx));
  ya = static_cast<int>(std::floor(y1 + t0 * dy));
  xb = static_cast<int>(std::floor(x1 + t1 * dx));
  yb = static_cast<int>(std::floor(y1 + t1 * dy));
  return true;
}

void draw_line(const Target& t, double x1, double y1, double x2, double y2, const Paint& paint, int row0, int row1) {
  int ix = 0, iy = 0, ex = 0, ey = 0;
  if (!line_ends(t.clip, x1, y1, x2, y2, ix, iy, ex, ey)) return;
  const int adx = std::abs(ex - ix), ady = std::abs(ey - iy);
  const int stepx = ex > ix ? 1 : -1, stepy = ey > iy ? 1 : -1;
  with_op(paint, [&](auto op) {
    int x = ix, y = iy, err = adx - ady;
    for (;;) {
      if (x >= t.clip.x0 && x < t.clip.x1 && y >= t.clip.y0 && y < t.clip.y1 && y >= row0 && y < row1)
        op(t.pixels[static_cast<ptrdiff_t>(y) * t.stride + x], 0xFFFFFFFFu);
      if (x == ex && y == ey) break;
      int e2 = 2 * err;
      if (e2 > -ady) { err -= ady; x += stepx; }
      if (e2 < adx) { err += adx; y += stepy; }
    }
  });
}

}  // namespace raster
