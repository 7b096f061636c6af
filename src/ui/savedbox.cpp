#include "ui/savedbox.h"

#include <QLineEdit>
#include <QValidator>

namespace vendolin::ui {
namespace {

bool isDropped(QChar c) {
  switch (c.unicode()) {
    case u'"':
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:  // next line
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
      return true;
    default:
      return false;
  }
}

// A line edit runs its validator on every change, typed, pasted or set, and takes the text it
// gives back.
class SavedBoxValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    int before = 0;
    for (int i = 0; i < pos && i < input.size(); ++i)
      if (isDropped(input.at(i))) ++before;
    const QString kept = savedBoxText(input);
    if (kept.size() != input.size()) {
      input = kept;
      pos -= before;
    }
    return Acceptable;
  }
};

}  // namespace

QString savedBoxText(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!isDropped(c)) out.append(c);
  return out;
}

void useAsSavedBox(QLineEdit* box) { box->setValidator(new SavedBoxValidator(box)); }

}  // namespace vendolin::ui
