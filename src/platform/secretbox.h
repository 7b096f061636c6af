#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vendolin {

// Protects a stored password so that only the same user can turn it back.
class SecretBox {
 public:
  virtual ~SecretBox() = default;
  // The protected form, as text fit for a record; no value when protection is not available
  // (the caller then must not store the secret).
  virtual std::optional<QString> protect(const QString& secret) = 0;
  // The secret behind a protected text. A text that is not in the protected form, or that does
  // not unprotect with this user's key, is returned unchanged.
  virtual QString unprotect(const QString& text) = 0;
  // True when the text is in the protected form and opens with this user's key.
  virtual bool isProtected(const QString& text) = 0;

  // True when the text has the protected form, whether or not this user's key opens it.
  static bool hasProtectedForm(const QString& text);
};

// libsodium secret boxes with a per-user key kept in a file readable by the user alone.
class SodiumSecretBox final : public SecretBox {
 public:
  // The key file is created (mode 0600, its folder 0700) at the first protection.
  explicit SodiumSecretBox(QString keyFilePath);
  // $XDG_CONFIG_HOME/vendolin/secret.key, else ~/.config/vendolin/secret.key.
  static QString defaultKeyFile();

  std::optional<QString> protect(const QString& secret) override;
  QString unprotect(const QString& text) override;
  bool isProtected(const QString& text) override;

 private:
  std::optional<QByteArray> key(bool create);
  std::optional<QString> open(const QString& text);
  QString keyFile_;
};

}  // namespace vendolin
