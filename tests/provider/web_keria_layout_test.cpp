// The provider window's captions show whole at the window's font, in every state that changes
// a caption or a colour.
#include <gtest/gtest.h>

#include "provider/web_keria.h"
#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin::provider {
namespace {

TEST(WebKeriaLayoutTest, EveryCaptionShowsWholeAtTheWindowsFont) {
  test::TempDir dir;
  test::FakeServices fake(dir.path());
  Web_keria w(*fake.services);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  w.Form_Load();
  w.Timer1->stop();
  EXPECT_EQ(test::captionFaults(w), QStringList()) << "after loading";

  // The states that change captions and colours: the feed connected, the alarm armed, the
  // confirmation and sound indicators red, the alarm fired.
  w.connettiExcel();
  w.Command28_Click();
  w.conferma->setChecked(false);
  w.Check4->setChecked(false);
  w.Timer1->stop();
  EXPECT_EQ(test::captionFaults(w), QStringList()) << "connected, alarm armed, indicators red";

  w.Text19->setText(QStringLiteral("5"));
  w.Timer3_Timer();
  w.Command28_Click();
  EXPECT_EQ(test::captionFaults(w), QStringList()) << "after the alarm";
}

}  // namespace
}  // namespace vendolin::provider
