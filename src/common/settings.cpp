#include "common/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/regularfile.h"

namespace vendolin {

namespace setting {

QStringList knownKeys() {
#define VENDOLIN_SETTING_KEY(name, key) QString::fromLatin1(key),
  return {VENDOLIN_SETTINGS(VENDOLIN_SETTING_KEY)};
#undef VENDOLIN_SETTING_KEY
}

bool isSecret(const QString& key) { return key.endsWith(QStringLiteral("password")); }

}  // namespace setting

int secondsSettingMs(const Settings& settings, const char* key, int defaultMs) {
  bool ok = false;
  const double seconds = settings.value(QString::fromLatin1(key)).trimmed().toDouble(&ok);
  if (!ok || seconds <= 0 || seconds > 86'400) return defaultMs;
  return qMax(1, static_cast<int>(seconds * 1000));
}

namespace {

// The group of the keys that have none, as a "[General]" line names it.
const QString kNoGroup = QStringLiteral("General");

// The most of settings.ini that is read: a file larger than this is no settings file.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

bool enclosedInQuotes(QStringView text) {
  return text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
}

// A line break ends a line, and a NUL makes the file no text.
bool holdsLineBreak(QStringView text) {
  return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0));
}

// A group or a name that a line gives back as it is.
bool writableKeyPart(QStringView part) {
  if (part.isEmpty() || part != part.trimmed() || holdsLineBreak(part) ||
      !part.toString().isValidUtf16())
    return false;
  return !part.startsWith(u'[') && !part.startsWith(u';') && !part.startsWith(u'#');
}

bool isNoGroup(QStringView group) {
  return group.isEmpty() || group.compare(kNoGroup, Qt::CaseInsensitive) == 0;
}

QString keyOf(const QString& group, const QString& name) {
  return group.isEmpty() ? name : group + u'/' + name;
}

// The part of a key after its group.
QStringView nameOf(QStringView key) {
  const qsizetype slash = key.indexOf(u'/');
  return slash < 0 ? key : key.sliced(slash + 1);
}

// How many characters must be added, taken out or changed to make one text the other.
qsizetype editDistance(QStringView a, QStringView b) {
  std::vector<qsizetype> row(std::size_t(b.size()) + 1);
  for (qsizetype j = 0; j <= b.size(); ++j) row[std::size_t(j)] = j;
  for (qsizetype i = 1; i <= a.size(); ++i) {
    qsizetype diagonal = row[0];
    row[0] = i;
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const qsizetype above = row[std::size_t(j)];
      row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1,
                                      diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[std::size_t(b.size())];
}

// Of `known` (in their own spelling), the one nearest to `written`, letter case ignored: one
// with the same last part first (a key under another group), then the fewest changes; none
// when even the nearest would change more than half of what is written.
QString nearestOf(const QString& written, const QStringList& known, bool byName) {
  const QString folded = written.toCaseFolded();
  QString best;
  qsizetype bestScore = -1;
  for (const QString& candidate : known) {
    const QString k = candidate.toCaseFolded();
    const bool sameName = byName && nameOf(k) == nameOf(folded);
    const qsizetype distance = editDistance(folded, k);
    if (!sameName && distance > (folded.size() + 1) / 2) continue;
    const qsizetype score = (sameName ? 0 : 1'000'000) + distance;
    if (bestScore < 0 || score < bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

QStringList groupsOf(const QStringList& keys) {
  QStringList groups;
  for (const QString& key : keys) {
    const qsizetype slash = key.indexOf(u'/');
    const QString group = slash < 0 ? QString() : key.first(slash);
    if (!group.isEmpty() && !groups.contains(group)) groups.append(group);
  }
  return groups;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text of `size` bytes from `from`, a byte order mark at their start kept as a character
// (QString::fromUtf8 would drop it: a value may begin with one).
QString utf8Text(const QByteArray& bytes, qsizetype from, qsizetype size) {
  QStringDecoder utf8(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return utf8.decode(QByteArrayView(bytes).sliced(from, size));
}

}  // namespace

QString settingValueAsWritten(QStringView written) {
  QStringView value = written.trimmed();
  if (enclosedInQuotes(value)) value = value.sliced(1, value.size() - 2);
  return value.toString();
}

std::optional<QString> writtenSettingValue(const QString& value) {
  if (holdsLineBreak(value) || !value.isValidUtf16()) return std::nullopt;
  if (value != value.trimmed() || enclosedInQuotes(value)) return u'"' + value + u'"';
  return value;
}

std::optional<SettingsText> SettingsText::parse(const QByteArray& bytes, QString* why) {
  const auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (bytes.contains('\0')) return refuse(QStringLiteral("non è un file di testo"));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // (The decoder looks at the bytes once its text is taken.)
  const QString whole = utf8.decode(bytes);
  if (utf8.hasError())
    return refuse(QStringLiteral("non è scritto in UTF-8 (lo si salvi con questa codifica)"));

  SettingsText text;
  text.bytes_ = bytes;
  QString group;
  qsizetype pos = 0;
  // Lines end with LF, CR LF or a lone CR (as some editors still write them).
  while (pos < bytes.size()) {
    Line line;
    line.begin = pos;
    qsizetype textBegin = pos;
    if (pos == 0 && bytes.startsWith("\xEF\xBB\xBF")) textBegin = 3;
    qsizetype end = textBegin;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    line.textEnd = end;
    if (end < bytes.size()) end += (bytes[end] == '\r' && end + 1 < bytes.size() &&
                                    bytes[end + 1] == '\n')
                                       ? 2
                                       : 1;
    line.end = end;
    pos = end;

    const QString written =
        utf8Text(bytes, textBegin, line.textEnd - textBegin);
    const QStringView trimmed = QStringView(written).trimmed();
    if (trimmed.isEmpty()) {
      line.kind = Line::Kind::Blank;
    } else if (trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
      line.kind = Line::Kind::Comment;
    } else if (const qsizetype close = trimmed.lastIndexOf(u']');
               trimmed.startsWith(u'[') && close > 0) {
      line.kind = Line::Kind::Group;
      group = trimmed.sliced(1, close - 1).trimmed().toString();
      if (isNoGroup(group)) group.clear();
    } else if (const qsizetype equals = bytes.indexOf('=', textBegin);
               equals >= 0 && equals < line.textEnd && !trimmed.startsWith(u'[') &&
               !utf8Text(bytes, textBegin, equals - textBegin)
                    .trimmed()
                    .isEmpty()) {
      line.kind = Line::Kind::Pair;
      line.name =
          utf8Text(bytes, textBegin, equals - textBegin).trimmed();
      qsizetype valueBegin = equals + 1;
      while (valueBegin < line.textEnd && isBlank(bytes[valueBegin])) ++valueBegin;
      line.valueBegin = valueBegin;
      line.value = settingValueAsWritten(
          utf8Text(bytes, equals + 1, line.textEnd - equals - 1));
      text.keys_.insert(keyOf(group, line.name).toCaseFolded(), text.lines_.size());
    } else {
      line.kind = Line::Kind::Other;
      // The name it seems to begin with: up to its first ":" or blank ("name: value").
      if (!trimmed.startsWith(u'[')) {
        qsizetype stop = 0;
        while (stop < trimmed.size() && trimmed[stop] != u':' && trimmed[stop] != u'=' &&
               !trimmed[stop].isSpace())
          ++stop;
        line.name = trimmed.first(stop).toString();
      }
    }
    line.group = group;
    text.lines_.append(line);
  }
  Q_UNUSED(whole);
  return text;
}

std::optional<QString> SettingsText::value(const QString& key) const {
  const auto it = keys_.constFind(key.toCaseFolded());
  if (it == keys_.cend()) return std::nullopt;
  return lines_[*it].value;
}

QMap<QString, QString> SettingsText::values() const {
  QMap<QString, QString> out;
  for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) out.insert(it.key(), lines_[*it].value);
  return out;
}

std::optional<QByteArray> SettingsText::withValue(const QString& key, const QString& value) const {
  const std::optional<QString> written = writtenSettingValue(value);
  if (!written) return std::nullopt;
  // The key's own line: only what follows its "=" changes.
  if (const auto it = keys_.constFind(key.toCaseFolded()); it != keys_.cend()) {
    const Line& line = lines_[*it];
    return bytes_.left(line.valueBegin) + written->toUtf8() + bytes_.sliced(line.textEnd);
  }

  const qsizetype slash = key.indexOf(u'/');
  if (slash < 0) return std::nullopt;
  const QString group = key.first(slash);
  const QString name = key.sliced(slash + 1);
  // A key that another line would read back otherwise ("General/x" reads as "x").
  if (!writableKeyPart(group) || !writableKeyPart(name) || name.contains(u'=') ||
      isNoGroup(group))
    return std::nullopt;

  // New lines end as the file's first line does.
  QByteArray lineEnd = "\n";
  for (const Line& line : lines_) {
    if (line.end == line.textEnd) continue;
    lineEnd = bytes_.sliced(line.textEnd, line.end - line.textEnd);
    break;
  }
  const QByteArray pair = (name + u'=' + *written).toUtf8();

  // After the last key of the group's last stretch (its line when it has none).
  const QString folded = group.toCaseFolded();
  qsizetype after = -1;
  bool inGroup = false;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Line::Kind::Group) {
      inGroup = line.group.toCaseFolded() == folded;
      if (inGroup) after = i;
    } else if (inGroup && line.kind == Line::Kind::Pair) {
      after = i;
    }
  }
  if (after >= 0) {
    const Line& line = lines_[after];
    const QByteArray inserted =
        line.end == line.textEnd ? lineEnd + pair : pair + lineEnd;
    return bytes_.left(line.end) + inserted + bytes_.sliced(line.end);
  }

  // A new group at the end of the file, a blank line before it.
  QByteArray out = bytes_;
  if (!lines_.isEmpty() && lines_.last().end == lines_.last().textEnd) out += lineEnd;
  if (!lines_.isEmpty() && lines_.last().kind != Line::Kind::Blank) out += lineEnd;
  out += '[' + group.toUtf8() + ']' + lineEnd + pair + lineEnd;
  return out;
}

QList<SettingsLineFault> SettingsText::faults(const QStringList& knownKeys) const {
  QSet<QString> known;
  for (const QString& key : knownKeys) known.insert(key.toCaseFolded());
  const QStringList knownGroups = groupsOf(knownKeys);
  QSet<QString> foldedGroups;
  for (const QString& group : knownGroups) foldedGroups.insert(group.toCaseFolded());

  QList<SettingsLineFault> out;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    SettingsLineFault fault;
    fault.line = int(i + 1);
    switch (line.kind) {
      case Line::Kind::Blank:
      case Line::Kind::Comment:
        continue;
      case Line::Kind::Group: {
        // An unknown group is told by its keys; one with none is told by its own line.
        if (line.group.isEmpty() || foldedGroups.contains(line.group.toCaseFolded())) continue;
        bool holdsText = false;
        for (qsizetype j = i + 1; j < lines_.size() && lines_[j].kind != Line::Kind::Group; ++j)
          holdsText = holdsText || lines_[j].kind == Line::Kind::Pair ||
                      lines_[j].kind == Line::Kind::Other;
        if (holdsText) continue;
        fault.kind = SettingsLineFault::Kind::UnknownGroup;
        fault.written = line.group;
        fault.nearest = nearestOf(line.group, knownGroups, false);
        break;
      }
      case Line::Kind::Pair: {
        const QString key = keyOf(line.group, line.name);
        if (known.contains(key.toCaseFolded())) continue;
        fault.kind = SettingsLineFault::Kind::UnknownKey;
        fault.written = key;
        fault.nearest = nearestOf(key, knownKeys, true);
        fault.meantKey = fault.nearest;
        break;
      }
      case Line::Kind::Other:
        fault.kind = SettingsLineFault::Kind::NotAPair;
        fault.written = line.name.isEmpty() ? QString() : keyOf(line.group, line.name);
        if (!fault.written.isEmpty()) fault.nearest = nearestOf(fault.written, knownKeys, true);
        fault.meantKey = fault.nearest;
        break;
    }
    out.append(fault);
  }
  return out;
}

QString settingsFaultText(const SettingsLineFault& fault, const QString& filePath) {
  const QString where =
      QStringLiteral("alla riga %1 del file %2").arg(fault.line).arg(filePath);
  switch (fault.kind) {
    case SettingsLineFault::Kind::UnknownKey:
      return QStringLiteral("settings.ini: chiave sconosciuta \"%1\" %2, non letta")
                 .arg(fault.written, where) +
             (fault.nearest.isEmpty() ? QStringLiteral(".")
                                      : QStringLiteral(": forse \"%1\"?").arg(fault.nearest));
    case SettingsLineFault::Kind::UnknownGroup:
      return QStringLiteral("settings.ini: gruppo sconosciuto \"[%1]\" %2")
                 .arg(fault.written, where) +
             (fault.nearest.isEmpty() ? QStringLiteral(".")
                                      : QStringLiteral(": forse \"[%1]\"?").arg(fault.nearest));
    case SettingsLineFault::Kind::NotAPair:
      return QStringLiteral("settings.ini: la riga %1 del file %2 non è né un gruppo \"[nome]\" "
                            "né una chiave \"nome=valore\", e non è letta")
                 .arg(fault.line)
                 .arg(filePath) +
             (fault.nearest.isEmpty()
                  ? QStringLiteral(".")
                  : QStringLiteral(": forse la chiave \"%1\"?").arg(fault.nearest));
  }
  return {};
}

namespace {

// What tells that the file changed, as the name itself stands (no link followed).
FileStamp stampOf(const QString& path) { return fileStampOf(path, false); }

qint64 nowNs() { return QDateTime::currentMSecsSinceEpoch() * 1'000'000; }

// A file's times move in steps of a few milliseconds: a file changed less than this before it
// was read may change again with the same stamp, so it is read again until it is older.
constexpr qint64 kStampStepNs = 2'000'000'000;

// Whether the file at `path` is a regular file that others than the user may read or write (the
// name itself: no link followed).
bool readableByOthers(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & 07777) != 0600;
}

}  // namespace

struct Settings::State {
  // The last good reading: none while the file has never read (it is there, but is no text
  // or no regular file); empty when there is no file.
  std::optional<SettingsText> text;
  QList<SettingsLineFault> faults;  // of that reading
  FileStamp stamp;                  // the file as it was when it was last looked at
  qint64 readNs = 0;                // when it was last read
  bool looked = false;
  // Why the file does not read now; why the last write failed.
  QString readFault;
  QString writeFault;

  struct Problem {
    QString id;  // what stays the same while it stands (no line number)
    QString text;
    bool told = false;
  };
  QList<Problem> problems;
  Teller teller;
  Cleared cleared;
  QStringList known = setting::knownKeys();
  // Every process of the data root writes the file: each write reads it again and changes it
  // under its lock.
  FileLocker locker;
};

Settings::Settings(const QString& filePath, FileLocker locker, FileSync& sync)
    : path_(filePath), sync_(&sync), state_(std::make_unique<State>()) {
  state_->locker = std::move(locker);
  QDir().mkpath(QFileInfo(path_).absolutePath());
  read(false);
  if (!state_->stamp.exists) {
    // A new file lists every key, so the user sees what can be set. Another process starting
    // now may be making it as well: the one that takes the lock first makes it.
    SettingsText text;
    for (const QString& key : state_->known) {
      const std::optional<QByteArray> bytes = text.withValue(key, QString());
      if (bytes) text = *SettingsText::parse(*bytes);
    }
    const FileLock hold = lock();
    if (hold) read(true);
    if (hold && !state_->stamp.exists) write(text.bytes());
  }
  keepPrivate();
  tellProblems();
}

Settings::~Settings() = default;

void Settings::keepPrivate() {
  const State& s = *state_;
  if (!s.readFault.isEmpty() || !s.text || !readableByOthers(path_)) return;
  // Never changed in place (chmod): the name may be a hard link to a file outside the data
  // root, whose mode must stay. A private copy of what it holds takes the name.
  const FileLock hold = lock();
  if (!hold) return;  // another process holds it too long: the next start tries again
  read(true);
  if (s.readFault.isEmpty() && s.text && readableByOthers(path_)) write(s.text->bytes());
}

void Settings::refresh() const {
  read(false);
  tellProblems();
}

void Settings::read(bool again) const {
  State& s = *state_;
  const FileStamp stamp = stampOf(path_);
  const bool settled = s.readNs - std::max(s.stamp.modifiedNs, s.stamp.changedNs) >= kStampStepNs;
  if (!again && s.looked && stamp == s.stamp && settled) return;
  s.looked = true;
  s.stamp = stamp;
  s.readNs = nowNs();
  if (!stamp.exists) {
    // No file: nothing is set (a file removed while the program runs leaves what it read, and
    // the next write puts it back).
    if (!s.text) s.text = SettingsText();
    s.readFault.clear();
    return;
  }
  const RegularFileRead read = readRegularFileHead(path_, kMaxSettingsBytes + 1);
  QString why = read.reason;
  std::optional<SettingsText> text;
  if (read.head && read.head->size > kMaxSettingsBytes)
    why = QStringLiteral("è più grande di 1 MiB");
  else if (read.head && s.text && read.head->bytes == s.text->bytes() && s.readFault.isEmpty())
    return;  // the same text
  else if (read.head)
    text = SettingsText::parse(read.head->bytes, &why);
  if (text) {
    s.text = std::move(text);
    s.faults = s.text->faults(s.known);
    s.readFault.clear();
  } else {
    s.readFault = QStringLiteral("settings.ini: il file %1 non si legge (%2): ").arg(path_, why) +
                  (s.text ? QStringLiteral("restano i valori letti prima.")
                          : QStringLiteral("si usano i valori predefiniti."));
  }
}

void Settings::tellProblems() const {
  State& s = *state_;
  // What stands now, each problem keeping whether it was told.
  QList<State::Problem> standing;
  const auto add = [&](const QString& id, const QString& text) {
    State::Problem p{id, text, false};
    for (const State::Problem& old : s.problems)
      if (old.id == id) p.told = old.told;
    standing.append(p);
  };
  if (!s.readFault.isEmpty()) add(QStringLiteral("read"), s.readFault);
  for (const SettingsLineFault& fault : s.faults)
    add(QString::number(int(fault.kind)) + u':' + fault.written.toCaseFolded(),
        settingsFaultText(fault, path_));
  if (!s.writeFault.isEmpty()) add(QStringLiteral("write"), s.writeFault);
  if (s.cleared)
    for (const State::Problem& old : s.problems)
      if (old.told && std::none_of(standing.cbegin(), standing.cend(),
                                   [&old](const State::Problem& p) { return p.id == old.id; }))
        s.cleared(path_ + u'|' + old.id);
  s.problems = standing;
  if (!s.teller) return;
  for (State::Problem& p : s.problems)
    if (!p.told) p.told = s.teller(p.text, path_ + u'|' + p.id);
}

QString Settings::value(const QString& key) const {
  refresh();
  if (!state_->text) return {};
  return state_->text->value(key).value_or(QString());
}

bool Settings::setValue(const QString& key, const QString& value) {
  return change(key, value, std::nullopt);
}

bool Settings::replaceValue(const QString& key, const QString& expected, const QString& value) {
  return change(key, value, expected);
}

bool Settings::change(const QString& key, const QString& value,
                      const std::optional<QString>& expected) {
  State& s = *state_;
  if (!writtenSettingValue(value)) {
    refresh();
    return false;
  }
  bool written = false;
  {
    // The file as it is now, whoever wrote it last: the change rewrites the key's line of it.
    const FileLock hold = lock();
    if (!hold) {
      s.writeFault = QStringLiteral("settings.ini: impossibile scrivere %1: ").arg(key) +
                     sharedFileBusyText(path_, hold.holder) +
                     QStringLiteral("; il valore non è salvato.");
    } else {
      read(true);
      if (!s.readFault.isEmpty() || !s.text) {
        // A file that does not read is left as it is: what the user wrote there would be lost.
        s.writeFault = QStringLiteral("settings.ini: impossibile scrivere %1 nel file %2, che "
                                      "non si legge: il valore non è salvato.")
                           .arg(key, path_);
      } else if (!expected || s.text->value(key).value_or(QString()) == *expected) {
        if (const std::optional<QByteArray> bytes = s.text->withValue(key, value))
          written = write(*bytes, key);
      }
    }
  }
  tellProblems();
  return written;
}

bool Settings::write(const QByteArray& bytes, const QString& key) {
  State& s = *state_;
  if (!replaceOwnFileAtomically(path_, bytes, *sync_)) {
    s.writeFault =
        key.isEmpty()
            ? QStringLiteral("settings.ini: impossibile creare il file %1.").arg(path_)
            : QStringLiteral("settings.ini: impossibile scrivere %1 nel file %2: il valore non "
                             "è salvato.")
                  .arg(key, path_);
    return false;
  }
  s.writeFault.clear();
  s.text = SettingsText::parse(bytes);
  s.faults = s.text->faults(s.known);
  s.readFault.clear();
  s.stamp = stampOf(path_);
  s.readNs = nowNs();
  s.looked = true;
  return true;
}

FileLock Settings::lock() const {
  // A file of one process: the change goes, holding nothing.
  if (!state_->locker) return {std::make_shared<int>(0), {}};
  return state_->locker(path_);
}

bool Settings::mayBeMisread(const QString& key) const {
  refresh();
  const State& s = *state_;
  if (!s.text) return true;
  if (s.text->value(key)) return false;
  const QString folded = key.toCaseFolded();
  return std::any_of(s.faults.cbegin(), s.faults.cend(), [&](const SettingsLineFault& f) {
    return !f.meantKey.isEmpty() && f.meantKey.toCaseFolded() == folded;
  });
}

void Settings::setTeller(Teller tell, Cleared cleared) {
  state_->teller = std::move(tell);
  state_->cleared = std::move(cleared);
  tellProblems();
}

QStringList Settings::toldProblems() const {
  QStringList out;
  for (const State::Problem& p : state_->problems)
    if (p.told) out.append(p.text);
  return out;
}

}  // namespace vendolin
