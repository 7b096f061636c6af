#pragma once

#include <QString>
#include <QStringView>

class QLineEdit;

namespace vendolin::ui {

// A box whose text is saved in a text-file record. The record has no escape, so a line break
// would split the record and a double quote would end the field early: such a box takes
// neither. What the user sees in it is what is saved.

// The text as a saved box holds it: line breaks and double quotes dropped, the rest as it is.
QString savedBoxText(QStringView text);

// Makes `box` a saved box: line breaks and double quotes are dropped as they are typed, pasted
// or set, and the caret stays after what was put in. Every window's saved boxes use it.
void useAsSavedBox(QLineEdit* box);

}  // namespace vendolin::ui
