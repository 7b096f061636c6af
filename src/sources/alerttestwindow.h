#pragma once

#include <QString>
#include <QWidget>

namespace vendolin::sources {

// The test alert windows of the MetaStock sources: windows with nothing inside, which the
// source windows' test buttons open captioned with a configured alert title, so that the
// detection finds, closes and judges them as it does MetaStock's own alerts. A fixed single
// border, no minimize and no maximize button, placed where the system places new windows;
// owned by no window, each lives until it is closed (by the detection or by the user).
class AlertTestWindow : public QWidget {
  Q_OBJECT

 public:
  // A new window of the kind, shown, then captioned with `title` (an empty title gives an
  // empty caption); it goes away when closed.
  template <typename Kind>
  static Kind* open(const QString& title) {
    auto* window = new Kind;
    window->showCaptioned(title);
    return window;
  }

 protected:
  explicit AlertTestWindow(const char* designCaption);

 private:
  void showCaptioned(const QString& title);
};

// The test window of the Buy alerts and of the Sell Exit alerts.
class Buy final : public AlertTestWindow {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "E-MINI S&P 500 Stock Index CME Continuous Buy Alert";
  Buy() : AlertTestWindow(kCaption) {}
};

// The test window of the Sell alerts and of the Buy Exit alerts.
class Sell final : public AlertTestWindow {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Sell";
  Sell() : AlertTestWindow(kCaption) {}
};

}  // namespace vendolin::sources
