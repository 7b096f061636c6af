#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vendolin {

// One keystroke of a key text: a character typed as it stands or a key pressed by name, with
// Ctrl held or not.
struct KeyStroke {
  enum class Kind { Character, Delete, Backspace, Enter, Function };
  Kind kind = Kind::Character;
  char32_t character = 0;  // the character of Kind::Character
  int function = 0;        // 1 to 24 for Kind::Function
  bool ctrl = false;

  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// Reads a key text as the drivers write it: every character is typed as it stands, except that
// "{DEL}", "{BACKSPACE}", "{ENTER}" and "{F1}" to "{F24}" press those keys (names in any
// letter case), "{c}" types the single character c (so "{{}", "{}}" and "{^}" type the
// braces and the caret), and "^" holds Ctrl down for the next character or braced key.
// No value for a text the syntax does not accept: an unknown or empty name, an unclosed
// brace, a "^" with nothing after it.
std::optional<QList<KeyStroke>> parseKeyText(const QString& keyText);

// The key text that types a value exactly as it stands, whatever characters it holds.
QString literalKeyText(const QString& text);

}  // namespace vendolin
