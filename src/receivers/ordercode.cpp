#include "receivers/ordercode.h"

#include <QFile>
#include <QSaveFile>

#include "platform/services.h"

namespace vendolin::receivers {

OrderCodeOutcome runOrderCode(Services& services, const OrderCodeProfile& profile,
                              const QString& platformBox, OrderWindowValues& values) {
  static constexpr struct {
    const char16_t* code;
    OrderLine line;
  } kCodes[] = {{u"SB", OrderLine::Buy},
                {u"SS", OrderLine::Sell},
                {u"DB", OrderLine::DBuy},
                {u"DS", OrderLine::DSell}};

  OrderCodeOutcome out;
  values.tol = platformBox;
  const QString signalFile = QString::fromLatin1(profile.signalFile);
  const QString local = services.paths.toLocal(signalFile);
  bool consumed = true;
  if (QFile::exists(local)) {
    QFile file(local);
    if (file.open(QIODevice::ReadOnly)) out.code = orderCode(file.read(2));
    file.close();
    consumed = QFile::remove(local);
  }
  for (const auto& c : kCodes) {
    if (out.code != QStringView(c.code)) continue;
    if (!consumed) {
      services.dialogs->message(
          QStringLiteral("Impossibile cancellare il file %1: l'ordine %2 non è stato eseguito, "
                         "perché il file lo farebbe eseguire di nuovo.")
              .arg(services.paths.shownPath(signalFile), out.code));
      break;
    }
    const OrderPlacement& placement = *profile.placement;
    const MacroBuild build = buildOrderLines(placement, values);
    out.placed = placeOrder(services, placement, values, build, c.line) != Placed::Failed;
  }
  out.record = orderCodeRecord(out.code, services.clock->now().time());
  return out;
}

bool writeTestOrderCode(Services& services, const OrderCodeProfile& profile,
                        const QString& platformBox) {
  services.sound->beep();
  warnWhenNoPlatform(services, platformBox);
  const QString signalFile = QString::fromLatin1(profile.signalFile);
  QSaveFile file(services.paths.forWriting(signalFile));
  if (file.open(QIODevice::WriteOnly) && file.write("SB1000") == 6 && file.commit()) return true;
  services.dialogs->message(QStringLiteral("Impossibile scrivere il file ") +
                            services.paths.shownPath(signalFile));
  return false;
}

}  // namespace vendolin::receivers
