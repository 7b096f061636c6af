// The table of windows opened by name: each row's caption is its window's, and one window per
// kind.
#include "app/windowtable.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include "common/settings.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"
#include "tsservers/inputt.h"

namespace vendolin::app {
namespace {

class WindowTableTest : public ::testing::Test {
 protected:
  // The signal-server windows listen on a port of the system's choosing; TradeStation's alerts
  // database is where the path file says.
  WindowTableTest() {
    fake.services->settings.setValue(QString::fromLatin1(setting::kServerPort),
                                     QStringLiteral("0"));
    const QString db = dir.write(QStringLiteral("ts/alerts11.mdb"), "db");
    dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"), "\"" + db.toUtf8() + "\"\r\n");
  }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
};

// Every row opens a shown window whose caption is the one the table lists.
TEST_F(WindowTableTest, EachRowOpensItsWindowWithItsCaption) {
  WindowTable table(*fake.services);
  for (const WindowRow& row : windowRows()) {
    SCOPED_TRACE(row.name);
    QWidget* w = table.open(QString::fromLatin1(row.name));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(row.caption));
    EXPECT_EQ(table.window(QString::fromLatin1(row.name)), w);
  }
  ASSERT_NE(findWindowRow(u"WEB"), nullptr);
  EXPECT_STREQ(findWindowRow(u"WEB")->name, "Web");
  EXPECT_EQ(findWindowRow(u"Webb"), nullptr);
}

// With the vendor's contacts set (the demo sets an e-mail), the rows that say so are captioned
// with the contact line alone; every other caption still begins with the row's.
TEST_F(WindowTableTest, TheRowsSayWhichCaptionsAreTheVendorsContacts) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorContactEmail),
                                   QStringLiteral("info@example.com"));
  WindowTable table(*fake.services);
  for (const WindowRow& row : windowRows()) {
    SCOPED_TRACE(row.name);
    QWidget* w = table.open(QString::fromLatin1(row.name));
    ASSERT_NE(w, nullptr);
    if (row.contactCaption)
      EXPECT_EQ(w->windowTitle(), QStringLiteral("info@example.com"));
    else
      EXPECT_TRUE(w->windowTitle().trimmed().startsWith(QString::fromUtf8(row.caption).trimmed()))
          << w->windowTitle().toStdString();
  }
}

// Opening a kind that is open brings that window forward: never a second one. Once it has
// closed, the kind opens anew.
TEST_F(WindowTableTest, OneWindowPerKind) {
  WindowTable table(*fake.services);
  for (const QString& kind : {QStringLiteral("Web"), QStringLiteral("TSClient"),
                              QStringLiteral("Vendolin3"), QStringLiteral("TSServer")}) {
    SCOPED_TRACE(kind.toStdString());
    QWidget* first = table.open(kind);
    ASSERT_NE(first, nullptr);
    first->showMinimized();
    EXPECT_EQ(table.open(kind.toUpper()), first);
    EXPECT_FALSE(first->isMinimized());

    delete first;  // closed by the user (the window deletes itself on close)
    EXPECT_EQ(table.window(kind), nullptr);
    QWidget* second = table.open(kind);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
  }
  EXPECT_EQ(table.open(u"Bogus"), nullptr);
}

// The alert-title window goes away when closed: the next opening is a new window, which reads
// the file anew.
TEST_F(WindowTableTest, TheAlertTitleWindowIsNewAtEveryOpeningAfterAClose) {
  WindowTable table(*fake.services);
  QPointer<QWidget> first = table.open(u"configurazione");
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(table.open(u"Configurazione"), first.data());  // open: brought forward
  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  QWidget* second = table.open(u"Configurazione");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
}

// A window whose load closes it (a TradeStation window finding no database) opens nothing:
// the database-path dialog stays, and the next opening loads the window anew.
TEST_F(WindowTableTest, AWindowThatClosesInItsLoadOpensNothing) {
  for (const char16_t* kind : {u"Vendolin3", u"TSServer"}) {
    SCOPED_TRACE(QString::fromUtf16(kind).toStdString());
    QFile::remove(dir.file(QStringLiteral("ts/alerts11.mdb")));
    WindowTable table(*fake.services);
    EXPECT_EQ(table.open(kind), nullptr);
    EXPECT_EQ(table.window(kind), nullptr);
    QWidget* dialog = tsservers::Inputt::shared(*fake.services);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());

    dir.write(QStringLiteral("ts/alerts11.mdb"), "db");
    QWidget* w = table.open(kind);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
  }
}

// The windows still open go with the table.
TEST_F(WindowTableTest, OpenWindowsGoWithTheTable) {
  QPointer<QWidget> w;
  {
    WindowTable table(*fake.services);
    w = table.open(u"Web_keria");
    ASSERT_FALSE(w.isNull());
  }
  EXPECT_TRUE(w.isNull());
}

// In a window process the table opens its own kinds; every other kind is asked of the
// supervisor, by the table's spelling of its name, and opens nothing here.
TEST_F(WindowTableTest, AWindowProcessAsksForTheKindsOfOtherProcesses) {
  WindowTable table(*fake.services);
  QStringList asked;
  table.openElsewhere({QStringLiteral("Web")}, [&](const QString& name) { asked.append(name); });
  EXPECT_EQ(table.open(u"tsclient"), nullptr);
  EXPECT_EQ(table.open(u"Bogus"), nullptr);
  QWidget* web = table.open(u"WEB");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(table.open(u"Web"), web);
  EXPECT_EQ(asked, QStringList({"TSClient"}));
  EXPECT_EQ(table.window(u"TSClient"), nullptr);
}

}  // namespace
}  // namespace vendolin::app
