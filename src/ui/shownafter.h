#pragma once

#include <QListWidget>
#include <QString>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace vendolin::ui {

// What a window shows of a signal (its boxes, its lines, its colours) comes after the start of
// an order that goes at once, and before one that waits (its delay, its question), so the user
// sees what is asked. `HeldShowing` shows each part at once, unless the window holds them for
// an order that goes at once: then they are kept, and shown in their order at `show()` (after
// the start, or before anything that waits, whichever comes first).
class HeldShowing {
 public:
  void hold() { held_ = true; }
  bool holding() const { return held_; }
  void operator()(std::function<void()> part) {
    if (held_)
      parts_.push_back(std::move(part));
    else
      part();
  }
  // Shows what was held; what comes after is shown at once.
  void show() {
    held_ = false;
    std::vector<std::function<void()>> parts;
    parts.swap(parts_);
    for (const std::function<void()>& part : parts) part();
  }

 private:
  bool held_ = false;
  std::vector<std::function<void()>> parts_;
};

// The place a signal's lines take on a list: where they would have been had they been added
// as the signal came, so that whatever the order's start told there meanwhile comes after them
// (a list emptied meanwhile takes them at its end).
class ListPlace {
 public:
  explicit ListPlace(QListWidget* list) : list_(list), at_(list->count()) {}
  void add(const QString& line) {
    at_ = std::min(at_, list_->count());
    list_->insertItem(at_++, line);
  }

 private:
  QListWidget* list_;
  int at_;
};

}  // namespace vendolin::ui
