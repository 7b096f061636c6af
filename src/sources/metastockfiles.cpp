#include "sources/metastockfiles.h"

#include <QFile>

#include "common/cp1252.h"
#include "common/textrecord.h"

namespace vendolin::sources {

QString choiceText(const QByteArray& bytes) {
  // Windows-1252 has one character per byte: the first 20 bytes are the first 20 characters.
  QString text = fromCp1252(bytes.left(kChoiceLength));
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      text.truncate(i);
      break;
    }
  }
  return text;
}

QByteArray choiceBytes(const QString& text) { return toCp1252(text); }

QString loadChoice(const QString& localPath) {
  QFile file(localPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return choiceText(file.read(kChoiceLength));
}

bool saveChoice(const QString& localPath, const QString& text) {
  return writeFileAtomically(localPath, choiceBytes(text));
}

PreviousPositions alignedPositions(const QString& content, int system, const QString& word) {
  PreviousPositions words;
  readPreviousPositions(content, words);
  words[static_cast<std::size_t>(system)] = word;
  return words;
}

bool alignPreviousPosition(const QString& readPath, const QString& writePath, int system,
                           const QString& word) {
  QString content;
  QFile file(readPath);
  if (file.open(QIODevice::ReadOnly)) content = fromCp1252(file.readAll());
  return savePreviousPositions(writePath, alignedPositions(content, system, word));
}

}  // namespace vendolin::sources
