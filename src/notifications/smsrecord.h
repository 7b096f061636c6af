#pragma once

#include <QString>
#include <QStringView>

namespace vendolin::notifications {

// The SMS gateway record `recordsms`, the one form in which the program talks to the SMS
// gateway: its fields one after the other, without separators.
//
//   "+39"              3
//   the number         as typed
//   `mittentesms`      37: 12 blanks, the sender name, blanks
//   the text           as given
//   full stops         160 minus the text's length; none from 160 characters on
//   customer code      10
//   line end           one line feed, no carriage return (the receivers' copies), or CR LF
//                      (the phone-list batch, whose records follow one another in one file)
//
// A 10-character number and a text of up to 160 characters make 221 characters. Control
// characters (line breaks among them) of the number, the text and the settings become blanks,
// so no text can end the record early and start one for another number. Every character stands
// for one byte of the code page the files are written in.
struct SmsRecordSettings {
  QString sender;        // the sender name; cut at 25 characters, so its field stays 37
  QString customerCode;  // 10 digits; cut or filled with blanks to 10 characters
};
QString recordsms(const QString& number, const QString& text, const SmsRecordSettings& settings,
                  QStringView lineEnd = u"\n");

// The sender field: 12 blanks, the name (at most 25 characters), blanks up to 37.
QString mittentesms(const QString& sender);

// The text with every control character a blank.
QString withoutControls(const QString& text);

// Widths of the fields around the number and the text.
inline constexpr int kSmsPrefixWidth = 3;
inline constexpr int kSmsSenderWidth = 37;
inline constexpr int kSmsSenderIndent = 12;
inline constexpr int kSmsTextWidth = 160;
inline constexpr int kSmsCustomerCodeWidth = 10;

}  // namespace vendolin::notifications
