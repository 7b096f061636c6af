#pragma once

#include <QLocale>
#include <QString>

#include <variant>

namespace vendolin {

// A value a window hands to a driver, a number or a text as the caller set it.
class OrderValue {
 public:
  OrderValue() = default;  // the empty text
  OrderValue(double number) : value_(number) {}
  OrderValue(QString text) : value_(std::move(text)) {}

  bool isNumber() const { return std::holds_alternative<double>(value_); }
  // The text a driver types: a number in the system's number format, a text as it stands.
  QString text(const QLocale& locale = QLocale()) const;
  // The value as a number; a text is read as boxes are (its leading number, else 0).
  double number() const;

  friend bool operator==(const OrderValue&, const OrderValue&) = default;

 private:
  std::variant<QString, double> value_;
};

// What a window sets immediately before it calls a driver; the drivers take no other argument.
// A driver works on its own copy and may change it (the texts it typed); the caller sets every
// input afresh before each call.
struct OrderInputs {
  QString tol;                 // platform chosen in the window: picks the driver, read by none
  QString simbolotoll;         // window title, function-key name or symbol, as the driver needs
  QString simbolotoll2;        // the minipad title without its account part
  OrderValue contratti;        // contracts for the JTrader ticket and the Strategy Runner window
  OrderValue pezzidaeseguire;  // contracts for the minipad and QuickTrade
  double variazione = 0;       // change of position: positive buy, negative sell
  OrderValue prezzoingresso;   // entry price
  OrderValue profitto;         // profit target
  OrderValue stoploss;         // stop-loss price
  int jump = 0;                // 1: a test run without the final send click

  friend bool operator==(const OrderInputs&, const OrderInputs&) = default;
};

}  // namespace vendolin
