#include "platform/secretbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace vendolin {
namespace {

const QString kPrefix = QStringLiteral("vsb1:");

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool SecretBox::hasProtectedForm(const QString& text) { return text.startsWith(kPrefix); }

SodiumSecretBox::SodiumSecretBox(QString keyFilePath) : keyFile_(std::move(keyFilePath)) {}

QString SodiumSecretBox::defaultKeyFile() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/vendolin/secret.key");
}

std::optional<QByteArray> SodiumSecretBox::key(bool create) {
  if (!sodiumReady()) return std::nullopt;
  QFile file(keyFile_);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray k = file.readAll();
    if (k.size() == crypto_secretbox_KEYBYTES) return k;
    return std::nullopt;  // a damaged key file is never replaced: that would lose every secret
  }
  if (!create) return std::nullopt;
  const QString dir = QFileInfo(keyFile_).absolutePath();
  if (!QDir().mkpath(dir)) return std::nullopt;
  QFile::setPermissions(dir,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QByteArray k(crypto_secretbox_KEYBYTES, '\0');
  crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(k.data()));
  QFile out(keyFile_);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const bool ok = out.write(k) == k.size() && out.flush();
  out.close();
  if (!ok) {
    QFile::remove(keyFile_);
    return std::nullopt;
  }
  return k;
}

std::optional<QString> SodiumSecretBox::protect(const QString& secret) {
  const std::optional<QByteArray> k = key(true);
  if (!k) return std::nullopt;
  const QByteArray plain = secret.toUtf8();
  QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce,
                        reinterpret_cast<const unsigned char*>(k->constData()));
  return kPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SodiumSecretBox::open(const QString& text) {
  if (!text.startsWith(kPrefix)) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(text.mid(kPrefix.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QByteArray& sealed = *decoded;
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  const std::optional<QByteArray> k = key(false);
  if (!k) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
  const qsizetype cipherLen = sealed.size() - crypto_secretbox_NONCEBYTES;
  QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(cipherLen), nonce,
                                 reinterpret_cast<const unsigned char*>(k->constData())) != 0)
    return std::nullopt;
  return QString::fromUtf8(plain);
}

QString SodiumSecretBox::unprotect(const QString& text) { return open(text).value_or(text); }

bool SodiumSecretBox::isProtected(const QString& text) { return open(text).has_value(); }

}  // namespace vendolin
