#include "serving/roomfiles.h"

#include "common/drivepaths.h"
#include "platform/sharedfiles.h"
#include "ui/savedbox.h"

namespace vendolin::serving {
namespace {

bool digitsOnly(const QString& text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

bool appendLines(const QStringList& lines, const QString& localPath) {
  bool ok = true;
  for (const QString& line : lines) ok = appendRecord(roomRecord(line), localPath) && ok;
  return ok;
}

}  // namespace

Record roomRecord(const QString& line) { return {Field::text(ui::savedBoxText(line))}; }

QString roomFault(const QString& room) {
  if (digitsOnly(room)) return QString();
  return QStringLiteral("room \"%1\" non valida: servono solo cifre, o nessuna").arg(room);
}

QString channelFault(const QString& channel) {
  if (!channel.isEmpty() && digitsOnly(channel)) return QString();
  return QStringLiteral("canale \"%1\" non valido: servono solo cifre").arg(channel);
}

QString roomChannelFault(const QString& room, const QString& channel) {
  const QString fault = roomFault(room);
  return fault.isEmpty() ? channelFault(channel) : fault;
}

QString roomFolderName(const QString& room) { return QStringLiteral("vuq") + room; }

bool isRoomFolderName(const QString& vuq) {
  return vuq.startsWith(QStringLiteral("vuq")) && digitsOnly(vuq.mid(3));
}

bool isPlainFileName(const QString& name) {
  if (name.isEmpty()) return false;
  bool onlyDots = true;
  for (const QChar c : name) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        QStringLiteral("\\/:*?\"<>|").contains(c))
      return false;
    if (c != u'.') onlyDots = false;
  }
  return !onlyDots;
}

RoomFileNames roomFileNames(const QString& channel) {
  return {channel + QStringLiteral(".txt"), QStringLiteral("C_") + channel + QStringLiteral(".txt"),
          QString::fromLatin1(kAllChannelsFile)};
}

RoomLines positionRoomLines(const QString& rigasegnale, const QString& rigaposizione) {
  return {{rigasegnale, rigaposizione}, rigaposizione, {rigasegnale, rigaposizione}};
}

RoomLines manualRoomLines(const QString& rigamanuale) {
  return {{rigamanuale}, rigamanuale, {rigamanuale}};
}

QString roomLocalPath(const QString& vuq, const QString& name) {
  return QString::fromLatin1(kRoomsFolder) + vuq + u'\\' + name;
}

QString roomRemotePath(const QString& siteFolder, const QString& vuq, const QString& name) {
  return u'\\' + siteFolder + QStringLiteral("\\vuq\\") + vuq + u'\\' + name;
}

QString roomPutCommand(const QString& siteFolder, const QString& vuq, const QString& name) {
  return QStringLiteral("PUT  ") + roomLocalPath(vuq, name) + u' ' +
         roomRemotePath(siteFolder, vuq, name);
}

RoomWriteOutcome writeRoomFiles(const DrivePaths& paths, SharedFileLocks& locks,
                                const QString& room, const QString& channel,
                                const RoomLines& lines) {
  RoomWriteOutcome out;
  out.fault = roomChannelFault(room, channel);
  if (!out.fault.isEmpty()) return out;
  out.vuq = roomFolderName(room);
  out.names = roomFileNames(channel);
  for (const QString& name : out.names.all()) out.paths.append(roomLocalPath(out.vuq, name));

  out.stamp = ChangeStamp::now();
  // The folder above each file is made when missing (nothing else lays the rooms out).
  const QString current = paths.forWriting(out.paths[1]);
  {
    SharedFileLocks::Hold hold = locks.hold(current);
    if (!appendLines(lines.channelFile, paths.forWriting(out.paths[0])))
      out.unwritten.append(out.paths[0]);
    if (!hold) {
      out.waiting = out.paths[1];
      out.holder = hold.holder();
    } else if (!hold.markLatest(out.stamp)) {
      out.superseded = true;
    } else if (!writeCurrentLine(lines.currentLine, current)) {
      out.unwritten.append(out.paths[1]);
    }
  }
  if (!appendLines(lines.allChannels, paths.forWriting(out.paths[2])))
    out.unwritten.append(out.paths[2]);
  return out;
}

bool writeCurrentLine(const QString& line, const QString& localPath) {
  // Rewritten at every change of the channel, from the tick: never held on a disk wait.
  return writeRecordsAtomically({roomRecord(line)}, localPath, renameOnlyFileSync());
}

QString rigamanuale(const QString& channel, const QString& date, const QString& time,
                    const QString& key, const QString& text) {
  return ui::savedBoxText(channel + QStringLiteral(" M  ") + date + u' ' + time +
                          QStringLiteral("  ") + key + QStringLiteral("  ") + text);
}

bool appendManualHistory(const DrivePaths& paths, const QString& line) {
  return appendLines({line}, paths.forWriting(QString::fromLatin1(kManualHistoryPath)));
}

QStringList readReportList(RecordReader& reader) {
  QStringList names;
  for (int k = 0; k < kMaxReports; ++k) {
    const std::optional<QString> field = reader.next();
    if (!field) break;
    if (!field->isEmpty()) names.append(*field);
  }
  return names;
}

QString rowNotPublishedLine(const QString& time, int row, const QString& fault) {
  return QStringLiteral("%1 Riga %2 non pubblicata: %3").arg(time, QString::number(row), fault);
}

QString unwrittenLine(const DrivePaths& paths, const QString& time, const QString& windowsPath) {
  return time + QStringLiteral(" Impossibile scrivere nel file ") + paths.shownPath(windowsPath);
}

QString waitingCurrentLine(const DrivePaths& paths, const QString& time,
                           const QString& windowsPath, const QString& holder) {
  return time + QStringLiteral(" Riga corrente in attesa: ") +
         sharedFileBusyText(paths.shownPath(windowsPath), holder) +
         QStringLiteral("; sarà scritta appena il file si libera");
}

QStringList roomWriteLines(const DrivePaths& paths, const QString& time, int row,
                           const RoomWriteOutcome& written) {
  if (!written.fault.isEmpty()) return {rowNotPublishedLine(time, row, written.fault)};
  QStringList lines;
  for (const QString& path : written.unwritten) lines.append(unwrittenLine(paths, time, path));
  if (!written.waiting.isEmpty())
    lines.append(waitingCurrentLine(paths, time, written.waiting, written.holder));
  return lines;
}

QString uploadFailedLine(const QString& time, const QString& file, const QString& host,
                         const QString& reason, int notSent) {
  QString line =
      QStringLiteral("%1 Invio di %2 a %3 non riuscito: %4").arg(time, file, host, reason);
  if (notSent == 1)
    line += QStringLiteral(" (un altro file non inviato a questo server)");
  else if (notSent > 1)
    line += QStringLiteral(" (altri %1 file non inviati a questo server)").arg(notSent);
  return line;
}

QString reportRefusedLine(const QString& time, const QString& name, const QString& vuq) {
  return QStringLiteral("%1 Report \"%2\" non inviato: non è un nome di file della cartella %3")
      .arg(time, name, vuq);
}

QString noReportsLine(const QString& time, const QString& reason) {
  return QStringLiteral("%1 Nessun report inviato: %2").arg(time, reason);
}

}  // namespace vendolin::serving
