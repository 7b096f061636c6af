#pragma once

#include <QString>

#include <optional>

namespace vendolin {
class SecretBox;
}

namespace vendolin::entry {

inline constexpr auto kCredentialsPath = "c:\\vendolin_keria\\_vendolin\\nomeutente.txt";

// The remembered credentials: record 1 the e-mail, record 2 (only when the user asked to
// remember it) the password in its protected form.
struct Credentials {
  QString email;
  QString password;  // turned back from its protected form; a value stored in clear as it is
};

// Missing file or records give empty texts.
Credentials readCredentials(const QString& localPath, SecretBox& secrets);

enum class CredentialsWrite {
  Written,
  WrittenWithoutPassword,  // the password could not be protected, so it was not stored
  Failed,                  // the file could not be written
};

// Rewrites the file whole: the e-mail, and the protected password when one is given.
CredentialsWrite writeCredentials(const QString& localPath, const QString& email,
                                  const std::optional<QString>& password, SecretBox& secrets);

}  // namespace vendolin::entry
