#include "common/commandline.h"

namespace vendolin {

QStringList splitCommandLine(const QString& commandLine) {
  QStringList out;
  const QString& s = commandLine;
  qsizetype i = 0;
  const qsizetype n = s.size();
  auto isBlank = [&](qsizetype k) { return s[k] == u' ' || s[k] == u'\t'; };

  while (i < n && isBlank(i)) ++i;
  if (i >= n) return out;

  // The program name: no escapes.
  QString program;
  if (s[i] == u'"') {
    ++i;
    while (i < n && s[i] != u'"') program.append(s[i++]);
    if (i < n) ++i;
  } else {
    while (i < n && !isBlank(i)) program.append(s[i++]);
  }
  out.append(program);

  for (;;) {
    while (i < n && isBlank(i)) ++i;
    if (i >= n) break;
    QString arg;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(i))) {
      if (s[i] == u'\\') {
        qsizetype count = 0;
        while (i < n && s[i] == u'\\') {
          ++count;
          ++i;
        }
        if (i < n && s[i] == u'"') {
          arg.append(QString(count / 2, u'\\'));
          if (count % 2 == 1) {
            arg.append(u'"');
            ++i;
          }
        } else {
          arg.append(QString(count, u'\\'));
        }
      } else if (s[i] == u'"') {
        if (quoted && i + 1 < n && s[i + 1] == u'"') {
          arg.append(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(s[i++]);
      }
    }
    out.append(arg);
  }
  return out;
}

bool hasDriveLetter(const QString& path) {
  return path.size() >= 2 && path[1] == u':' &&
         ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z'));
}

}  // namespace vendolin
