#include "platform/keytext.h"

#include <string>

namespace vendolin {
namespace {

std::optional<KeyStroke> namedStroke(const QString& name) {
  using Kind = KeyStroke::Kind;
  // A single character in braces stands for itself: "{{}", "{^}", "{(}".
  if (name.size() == 1 || (name.size() == 2 && name[0].isHighSurrogate()))
    return KeyStroke{Kind::Character, name.toStdU32String().front(), 0, false};
  const QString upper = name.toUpper();
  if (upper == u"DEL") return KeyStroke{Kind::Delete};
  if (upper == u"BACKSPACE") return KeyStroke{Kind::Backspace};
  if (upper == u"ENTER") return KeyStroke{Kind::Enter};
  if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == u'F' && upper[1] != u'0') {
    bool ok = false;
    const int n = upper.mid(1).toInt(&ok);
    if (ok && n >= 1 && n <= 24) return KeyStroke{Kind::Function, 0, n, false};
  }
  return std::nullopt;
}

}  // namespace

std::optional<QList<KeyStroke>> parseKeyText(const QString& keyText) {
  QList<KeyStroke> strokes;
  const std::u32string chars = keyText.toStdU32String();
  bool ctrl = false;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'^' && !ctrl) {
      ctrl = true;
      continue;
    }
    KeyStroke stroke{KeyStroke::Kind::Character, c, 0, false};
    if (c == U'{') {
      // The name runs to the first "}" after at least one character, so "{}}" names "}".
      size_t close = i + 2;
      while (close < chars.size() && chars[close] != U'}') ++close;
      if (i + 1 >= chars.size() || close >= chars.size()) return std::nullopt;
      const QString name = QString::fromStdU32String(chars.substr(i + 1, close - i - 1));
      const std::optional<KeyStroke> named = namedStroke(name);
      if (!named) return std::nullopt;
      stroke = *named;
      i = close;
    }
    stroke.ctrl = ctrl;
    ctrl = false;
    strokes.append(stroke);
  }
  if (ctrl) return std::nullopt;
  return strokes;
}

QString literalKeyText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'{' || c == u'}' || c == u'^') {
      out += u'{';
      out += c;
      out += u'}';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vendolin
