#include <gtest/gtest.h>

#include "drivers/orderinputs.h"

namespace vendolin {
namespace {

TEST(OrderValueTest, TypedAsTheCallerSetIt) {
  const QLocale italian(QLocale::Italian, QLocale::Italy);
  const QLocale american(QLocale::English, QLocale::UnitedStates);
  struct Case {
    OrderValue value;
    QString italianText;
    QString americanText;
    double number;
  };
  for (const Case& c : {
           Case{OrderValue(9600.5), "9600,5", "9600.5", 9600.5},
           Case{OrderValue(3), "3", "3", 3},
           Case{OrderValue(-2), "-2", "-2", -2},
           Case{OrderValue(QStringLiteral("9600,50")), "9600,50", "9600,50", 9600},
           Case{OrderValue(QStringLiteral(" 12.500")), " 12.500", " 12.500", 12.5},
           Case{OrderValue(QStringLiteral("ES(U1)")), "ES(U1)", "ES(U1)", 0},
           Case{OrderValue(), "", "", 0},
       }) {
    EXPECT_EQ(c.value.text(italian), c.italianText);
    EXPECT_EQ(c.value.text(american), c.americanText);
    EXPECT_DOUBLE_EQ(c.value.number(), c.number) << c.italianText.toStdString();
  }
  EXPECT_TRUE(OrderValue(1).isNumber());
  EXPECT_FALSE(OrderValue(QStringLiteral("1")).isNumber());
}

TEST(OrderInputsTest, CopiesAreIndependent) {
  OrderInputs window;
  window.simbolotoll = QStringLiteral("ES(12345)");
  window.pezzidaeseguire = 2;
  OrderInputs run = window;
  run.pezzidaeseguire = QStringLiteral("2");
  run.jump = 0;
  EXPECT_TRUE(window.pezzidaeseguire.isNumber());
  EXPECT_NE(run, window);
}

}  // namespace
}  // namespace vendolin
