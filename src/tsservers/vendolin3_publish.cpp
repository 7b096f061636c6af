// The position publisher's trading room: the room-file step, the upload to the vendor's site and
// the broker's host, and the two publishing buttons.
#include <QPointer>

#include "common/textrecord.h"
#include "common/timetext.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "tsservers/manualpresses.h"
#include "serving/currentlines.h"
#include "serving/roomupload.h"
#include "tsservers/vendolin3.h"
#include "ui/controls.h"
#include "ui/pictures.h"

namespace vendolin::tsservers {

void Vendolin3::buildPublishing() {
  // The indicator of the publishing buttons, beside them: busy (`Image4`) over idle (`Image3`).
  const QRect beside(Command6->geometry().topRight() + QPoint(ui::twips(120), 0), QSize(22, 22));
  Image3[0]->setGeometry(beside);
  Image3[0]->setPixmap(ui::idlePicture());
  Image4[0]->setGeometry(beside);
  Image4[0]->setPixmap(ui::busyPicture());
  connect(pubblica, &QPushButton::clicked, this, [this] { pubblica_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
}

QString Vendolin3::timeNow() const { return timeText(services_.clock->now().time()); }

void Vendolin3::tellList(const QStringList& lines) { List1->addItems(lines); }

bool Vendolin3::publishRoomLines(int row, const QString& room, const QString& channel,
                                 const serving::RoomLines& lines) {
  // A current line that must wait for its file goes to both sites once written.
  const auto sites = [this] {
    QList<serving::LateSite> out{{serving::vendorRoomSite(services_), Inet1.get()}};
    if (const serving::RoomSite broker = serving::brokerRoomSite(services_);
        !broker.host.isEmpty())
      out.append({broker, Inet3.get()});
    return out;
  };
  const QPointer<Vendolin3> self(this);
  const serving::RoomWriteOutcome written =
      serving::publishRoomFiles(services_, room, channel, lines, sites, [self](const QString& line) {
        if (self) self->tellList({line});
      });
  tellList(serving::roomWriteLines(services_.paths, timeNow(), row, written));
  if (!written.fault.isEmpty()) return false;
  vuq = written.vuq;
  file2 = written.names.channelFile;
  file4 = written.names.currentLine;
  file6 = written.names.allChannels;
  file3 = written.paths[0];
  file5 = written.paths[1];
  file7 = written.paths[2];
  // The files go whole whatever the write did: they keep every line written before.
  return upload() && written.ok();
}

bool Vendolin3::upload() {
  const QList<serving::RoomFile> files{{vuq, file2}, {vuq, file4}, {vuq, file6}};
  // Handed over: when the window closes during the vendor's upload, the broker's goes all the
  // same, on what was taken of the window before.
  Services& services = services_;
  const QPointer<Vendolin3> self(this);
  const QPointer<Inet> brokerComponent(Inet3.get());
  const serving::RoomUploadOutcome vendor =
      uploadRoomFiles(services, Inet1.get(), serving::vendorRoomSite(services), files,
                      serving::MissingRoomFile::Report);
  if (self) tellList(vendor.failures);
  const serving::RoomSite brokerSite = serving::brokerRoomSite(services);
  if (brokerSite.host.isEmpty()) return self && vendor.failures.isEmpty();
  const serving::RoomUploadOutcome broker = uploadRoomFiles(
      services, brokerComponent.data(), brokerSite, files, serving::MissingRoomFile::Report);
  if (!self) return false;
  tellList(broker.failures);
  return vendor.failures.isEmpty() && broker.failures.isEmpty();
}

void Vendolin3::pubblica_Click() {
  Image4[0]->setVisible(true);
  Image3[0]->setVisible(false);
  // Each row's files from its own room folder; a file shared by rows goes once.
  QList<serving::RoomFile> files;
  for (int r = 1; r <= numerosimboli; ++r) {
    const QString room = paddedTwoDigits(rows.text1[r]->text());
    const QString channel = paddedTwoDigits(rows.canale[r]->text());
    const QString fault = serving::roomChannelFault(room, channel);
    if (!fault.isEmpty()) {
      tellList({serving::rowNotPublishedLine(timeNow(), r, fault)});
      continue;
    }
    const serving::RoomFileNames names = serving::roomFileNames(channel);
    vuq = serving::roomFolderName(room);
    file2 = names.channelFile;
    file4 = names.currentLine;
    file6 = names.allChannels;
    for (const QString& name : names.all())
      if (!files.contains(serving::RoomFile{vuq, name})) files.append({vuq, name});
  }
  const serving::RoomUploadOutcome sent =
      uploadRoomFiles(services_, Inet1.get(), serving::vendorRoomSite(services_), files,
                      serving::MissingRoomFile::PassOver);
  if (sent.gone) return;
  tellList(sent.failures);
  Image4[0]->setVisible(false);
  Image3[0]->setVisible(true);
}

void Vendolin3::Command6_Click() {
  Image4[0]->setVisible(true);
  Image3[0]->setVisible(false);
  // The room of the last row, where the scan leaves `vuq`.
  const QString room = paddedTwoDigits(rows.text1[numerosimboli]->text());
  const QString fault = serving::roomFault(room);
  if (!fault.isEmpty()) {
    tellList({serving::noReportsLine(timeNow(), fault)});
  } else {
    vuq = serving::roomFolderName(room);
    const QString listPath = serving::roomLocalPath(vuq, QString::fromLatin1(serving::kReportListName));
    std::optional<RecordReader> list = RecordReader::open(services_.paths.toLocal(listPath));
    if (!list) {
      tellList({serving::noReportsLine(timeNow(),
                              QStringLiteral("manca l'elenco ") + services_.paths.shownPath(listPath))});
    } else {
      QList<serving::RoomFile> files;
      for (const QString& name : serving::readReportList(*list)) {
        if (serving::isPlainFileName(name))
          files.append({vuq, name});
        else
          tellList({serving::reportRefusedLine(timeNow(), name, vuq)});
      }
      const serving::RoomUploadOutcome sent =
          uploadRoomFiles(services_, Inet1.get(), serving::vendorRoomSite(services_), files,
                          serving::MissingRoomFile::Report);
      if (sent.gone) return;
      tellList(sent.failures);
    }
  }
  Image4[0]->setVisible(false);
  Image3[0]->setVisible(true);
}

}  // namespace vendolin::tsservers
