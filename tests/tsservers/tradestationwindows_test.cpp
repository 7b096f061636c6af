// What the two TradeStation windows do alike: the history's "Cancella segnali" and "Help".
#include <gtest/gtest.h>

#include "tradestationwindow.h"
#include "tsservers/tsserver.h"
#include "tsservers/vendolin3.h"

namespace vendolin::tsservers {
namespace {

// What differs between the windows here: the file layout and the end of the help message.
template <typename Window>
struct WindowTraits;
template <>
struct WindowTraits<Vendolin3> {
  static const PositionConfigLayout& layout() { return kVendolin3Config; }
  static QString helpEnd() {
    return QStringLiteral(
        "Attivare il fal nellacolonna Exe per fare eseguire ad Vendolin in automatico i "
        "segnali ricevuti");
  }
};
template <>
struct WindowTraits<TSServer> {
  static const PositionConfigLayout& layout() { return kTSServerConfig; }
  static QString helpEnd() {
    return QStringLiteral(
        "appariranno le posizioni dei sistemi così come rilevati dal Tracking center di Trade "
        "Station. ");
  }
};

template <typename Window>
class TradeStationWindows : public TradeStationWindowTest<Window> {
 protected:
  TradeStationWindows() : TradeStationWindowTest<Window>(WindowTraits<Window>::layout()) {}
};

using Windows = ::testing::Types<Vendolin3, TSServer>;
TYPED_TEST_SUITE(TradeStationWindows, Windows, WindowNames);

TYPED_TEST(TradeStationWindows, CancellaSegnaliEmptiesTheHistory) {
  this->open();
  auto& w = *this->w;
  w.List1->addItems({QStringLiteral("01 A 10.30.05    BUY 1   (4500)"), QStringLiteral("x")});
  EXPECT_EQ(w.Command2->text(), QStringLiteral("Cancella segnali"));
  w.Command2->click();
  EXPECT_EQ(w.List1->count(), 0);
}

// "Help": the message, then the vendor's help page with "C:\" as working folder.
TYPED_TEST(TradeStationWindows, HelpShowsTheMessageThenOpensThePage) {
  this->open();
  auto& fake = this->fake;
  QStringList order;
  fake.dialogs->observer = [&](const QString&) {
    order.append(QStringLiteral("message, %1 pages").arg(fake.shell->opened.size()));
  };
  this->w->Command1->click();
  EXPECT_EQ(order, QStringList{QStringLiteral("message, 0 pages")});
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  const QString text = fake.dialogs->texts()[0];
  EXPECT_TRUE(text.startsWith(
      QStringLiteral("Nella prima colonna (Simbolo TS) inserire i simboli dei titoli così come "
                     "riportati nel Global Server di TradeStation.")));
  EXPECT_TRUE(text.endsWith(WindowTraits<TypeParam>::helpEnd())) << text.toStdString();
  EXPECT_EQ(fake.shell->opened,
            QStringList{QStringLiteral("http://www.example.com/help/vendolin.htm")});
  EXPECT_EQ(fake.shell->openedFolders, QStringList{QStringLiteral("C:\\")});
}

}  // namespace
}  // namespace vendolin::tsservers
