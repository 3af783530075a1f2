// A uniform grid over the screen that finds, in a list's own order, the objects a projectile may touch.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "list.h"

// Where an object is hit-tested and how far its solid pixels reach from there (collision_reach).
struct HitCircle {
  float x = 0, y = 0;
  double reach = 0;
};

// Built over a list at the start of a pass in which the list's objects stand still: they may leave the
// list or be added at its end (a burst bomb's bomblets, an airplane let in from the queue), and the grid
// follows both. first() answers exactly what walking the whole list would: the first live object, in list
// order, that passes the test. Only objects within reach can pass a hit test, and only those are tested.
template <class T, class Shape>
class HitGrid {
 public:
  HitGrid(List<T>& list, Shape shape, int width, int height) : list_(list), shape_(shape) {
    cols_ = std::max(1, (width + 2 * kMargin) / kCell + 1);
    rows_ = std::max(1, (height + 2 * kMargin) / kCell + 1);
    cells_.resize(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
    rebuild();
  }

  // The first live object of the list, in its order, for which test(object) holds among those whose reach
  // meets `c`'s; none when there is none.
  template <class Test>
  std::shared_ptr<T> first(const HitCircle& c, Test&& test) {
    if (list_.first_order() != first_order_) rebuild();  // something was put in front: take the list afresh
    list_.each_from(synced_, [this](const std::shared_ptr<T>& v, int64_t order) { insert(v, order); });
    synced_ = list_.next_order();
    // Each entry once, and only those near enough: what is further apart than both reaches and the 2 pixels
    // of the collision test's slack cannot collide, so is left untested as the test itself would.
    if (++stamp_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0);
      stamp_ = 1;
    }
    found_.clear();
    const auto consider = [this, &c](uint32_t i) {
      if (stamps_[i] == stamp_) return;
      stamps_[i] = stamp_;
      const Entry& e = entries_[i];
      const double apart = std::hypot(static_cast<double>(e.at.x) - c.x, static_cast<double>(e.at.y) - c.y);
      if (apart > e.at.reach + c.reach + 2.0) return;
      found_.push_back(i);
    };
    for (const uint32_t i : everywhere_) consider(i);
    Cells r;
    if (covered(c, r)) {
      for (int cy = r.y0; cy <= r.y1; ++cy)
        for (int cx = r.x0; cx <= r.x1; ++cx)
          for (const uint32_t i : cells_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(cols_) +
                                         static_cast<std::size_t>(cx)])
            consider(i);
    } else {
      // A projectile reaching everywhere is tested against everything.
      for (std::size_t i = 0; i < entries_.size(); ++i) consider(static_cast<uint32_t>(i));
    }
    // Entries were made in list order, so their numbers sort as the list does.
    std::sort(found_.begin(), found_.end());
    for (const uint32_t i : found_) {
      const Entry& e = entries_[i];
      if (!list_.holds(e.obj.get(), e.order)) continue;
      if (test(*e.obj)) return e.obj;
    }
    return nullptr;
  }

 private:
  static constexpr int kCell = 32;
  // Objects beyond the screen up to this far still land in cells of their own; further out they share the
  // border cells, which only costs tests.
  static constexpr int kMargin = 256;
  // A reach beyond this covers the whole grid anyway.
  static constexpr double kHuge = 1 << 20;

  struct Entry {
    std::shared_ptr<T> obj;  // held, so an object removed during the pass cannot be mistaken for a newer one
    int64_t order;
    HitCircle at;
  };
  struct Cells {
    int x0, y0, x1, y1;
  };

  // The cells that a circle's square, widened by the 2 pixels of the collision test's slack, covers; false
  // when its reach is not a usable number. Two objects that can collide have overlapping squares, and
  // so share a cell.
  bool covered(const HitCircle& c, Cells& out) const {
    if (!std::isfinite(c.reach) || c.reach > kHuge || !std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    const double r = std::max(c.reach, 0.0) + 2.0;
    out.x0 = cell_of(c.x - r, cols_);
    out.x1 = cell_of(c.x + r, cols_);
    out.y0 = cell_of(c.y - r, rows_);
    out.y1 = cell_of(c.y + r, rows_);
    return true;
  }
  static int cell_of(double v, int n) {
    const double k = std::floor((v + kMargin) / kCell);
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(n - 1)));
  }

  void insert(const std::shared_ptr<T>& v, int64_t order) {
    const auto i = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{v, order, shape_(*v)});
    stamps_.push_back(0);
    Cells r;
    if (!covered(entries_.back().at, r)) {
      everywhere_.push_back(i);
      return;
    }
    for (int cy = r.y0; cy <= r.y1; ++cy)
      for (int cx = r.x0; cx <= r.x1; ++cx)
        cells_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(cx)]
            .push_back(i);
  }

  void rebuild() {
    entries_.clear();
    stamps_.clear();
    everywhere_.clear();
    for (auto& cell : cells_) cell.clear();
    first_order_ = list_.first_order();
    synced_ = first_order_;
    list_.each_from(synced_, [this](const std::shared_ptr<T>& v, int64_t order) { insert(v, order); });
    synced_ = list_.next_order();
  }

  List<T>& list_;
  Shape shape_;
  int cols_ = 1, rows_ = 1;
  std::vector<std::vector<uint32_t>> cells_;
  std::vector<uint32_t> everywhere_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> found_;
  std::vector<uint32_t> stamps_;  // the query that last met each entry
  uint32_t stamp_ = 0;
  int64_t first_order_ = 0, synced_ = 0;
};
