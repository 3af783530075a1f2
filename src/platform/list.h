// An ordered list of shared objects that stays safe while its elements are added or removed during iteration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

// Elements keep insertion order. Removing an element (also the one being visited, or one further
// on) while the list is iterated never disturbs the iteration: removed elements are only marked,
// and unlinked once no iteration is running. Elements added last during an iteration are visited
// by it; elements added first are not.
//
// Every element also carries its place in the order as a number (its order key: larger is later),
// and an index from object to elements keeps finding, testing and removing an object O(1) however
// long the list is.
template <class T>
class List {
 public:
  using Ptr = std::shared_ptr<T>;

 private:
  // Marks instead of resetting during a walk: the element in hand stays alive until the walk ends.
  struct Node {
    Ptr ptr;
    int64_t order = 0;
    bool dead = false;
  };
  using NodeIt = typename std::list<Node>::iterator;

 public:
  List() = default;
  // The index points into the node list, so a copy builds its own; a move keeps the nodes and thus the index.
  List(const List& o) { *this = o; }
  List& operator=(const List& o) {
    if (this == &o) return *this;
    clear();
    for (const auto& n : o.nodes_)
      if (!n.dead) add_last(n.ptr);
    return *this;
  }
  List(List&&) noexcept = default;
  List& operator=(List&&) noexcept = default;
  ~List() = default;

  void add_last(Ptr v) {
    nodes_.push_back(Node{std::move(v), next_last_++});
    index_.emplace(nodes_.back().ptr.get(), std::prev(nodes_.end()));
    ++live_;
  }
  void add_first(Ptr v) {
    nodes_.push_front(Node{std::move(v), --first_});
    index_.emplace(nodes_.front().ptr.get(), nodes_.begin());
    ++live_;
  }

  // Removes the first occurrence; false when the object is not in the list.
  bool remove(const T* v) {
    auto [lo, hi] = index_.equal_range(v);
    if (lo == hi) return false;
    auto first = lo;
    for (auto i = lo; i != hi; ++i)
      if (i->second->order < first->second->order) first = i;
    const NodeIt it = first->second;
    index_.erase(first);
    erase(it);
    return true;
  }
  bool remove(const Ptr& v) { return remove(v.get()); }

  bool contains(const T* v) const { return index_.count(v) != 0; }
  bool contains(const Ptr& v) const { return contains(v.get()); }
  bool is_empty() const { return live_ == 0; }
  std::size_t count() const { return live_; }

  // Whether the element that was given this order key is still in the list.
  bool holds(const T* v, int64_t order) const {
    auto [lo, hi] = index_.equal_range(v);
    for (auto i = lo; i != hi; ++i)
      if (i->second->order == order) return true;
    return false;
  }
  // The smallest key ever given: it changes only when an element is put in front.
  int64_t first_order() const { return first_; }
  // The key the next add_last will give: elements added from now on have this key or a larger one.
  int64_t next_order() const { return next_last_; }
  // Calls f(element, order key) for every element with a key of at least `from`, in order.
  template <class F>
  void each_from(int64_t from, F&& f) const {
    auto it = nodes_.end();
    while (it != nodes_.begin() && std::prev(it)->order >= from) --it;
    for (; it != nodes_.end(); ++it)
      if (!it->dead) f(it->ptr, it->order);
  }

  void clear() {
    if (iterating_ == 0) {
      nodes_.clear();
    } else {
      for (auto it = nodes_.begin(); it != nodes_.end(); ++it)
        if (!it->dead) {
          it->dead = true;
          dead_.push_back(it);
        }
    }
    index_.clear();
    live_ = 0;
  }

  // The first live element, or none.
  Ptr first() const {
    for (const auto& n : nodes_)
      if (!n.dead) return n.ptr;
    return nullptr;
  }

  std::vector<Ptr> to_array() const {
    std::vector<Ptr> out;
    out.reserve(live_);
    for (const auto& n : nodes_)
      if (!n.dead) out.push_back(n.ptr);
    return out;
  }
  static List from_array(const std::vector<Ptr>& a) {
    List l;
    for (const auto& v : a) l.add_last(v);
    return l;
  }

  class iterator {
   public:
    iterator(List* l, NodeIt it) : list_(l), it_(it) {
      ++list_->iterating_;
      skip();
    }
    iterator(const iterator& o) : list_(o.list_), it_(o.it_) { ++list_->iterating_; }
    iterator& operator=(const iterator&) = delete;
    ~iterator() { list_->end_iteration(); }
    const Ptr& operator*() const { return it_->ptr; }
    iterator& operator++() {
      ++it_;
      skip();
      return *this;
    }
    bool operator!=(const iterator& o) const { return it_ != o.it_; }
    bool operator==(const iterator& o) const { return it_ == o.it_; }

   private:
    void skip() {
      while (it_ != list_->nodes_.end() && it_->dead) ++it_;
    }
    List* list_;
    NodeIt it_;
  };

  iterator begin() { return iterator(this, nodes_.begin()); }
  iterator end() { return iterator(this, nodes_.end()); }

 private:
  // The element's index entry is already gone.
  void erase(NodeIt it) {
    --live_;
    if (iterating_ == 0) {
      nodes_.erase(it);
    } else {
      it->dead = true;
      dead_.push_back(it);
    }
  }
  // Only the marked elements are unlinked: a long list walked often with few removals stays cheap.
  void end_iteration() {
    if (--iterating_ == 0 && !dead_.empty()) {
      for (const NodeIt it : dead_) nodes_.erase(it);
      dead_.clear();
    }
  }

  std::list<Node> nodes_;
  // Live elements only; an object in the list twice has two entries.
  std::unordered_multimap<const T*, NodeIt> index_;
  // Keys never repeat, not even after clear(): a key kept from before names no later element.
  int64_t first_ = 0, next_last_ = 0;
  std::size_t live_ = 0;
  std::vector<NodeIt> dead_;  // marked during a walk, unlinked when it ends
  int iterating_ = 0;
};
