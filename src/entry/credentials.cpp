#include "entry/credentials.h"

#include "common/textrecord.h"
#include "platform/secretbox.h"

namespace vendolin::entry {

Credentials readCredentials(const QString& localPath, SecretBox& secrets) {
  Credentials c;
  std::optional<RecordReader> reader = RecordReader::open(localPath);
  if (!reader) return c;
  c.email = reader->next().value_or(QString());
  c.password = secrets.unprotect(reader->next().value_or(QString()));
  return c;
}

CredentialsWrite writeCredentials(const QString& localPath, const QString& email,
                                  const std::optional<QString>& password, SecretBox& secrets) {
  QList<Record> records = {{Field::text(email)}};
  bool passwordKept = true;
  if (password) {
    if (const std::optional<QString> sealed = secrets.protect(*password)) {
      records.append({Field::text(*sealed)});
    } else {
      passwordKept = false;  // never stored in clear
    }
  }
  // The remembered e-mail and protected password are the user's alone.
  if (!writeRecordsAtomically(records, localPath, NewFileAccess::OwnerOnly))
    return CredentialsWrite::Failed;
  return passwordKept ? CredentialsWrite::Written : CredentialsWrite::WrittenWithoutPassword;
}

}  // namespace vendolin::entry
