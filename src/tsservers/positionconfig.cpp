#include "tsservers/positionconfig.h"

namespace vendolin::tsservers {
namespace {

// The member of a row that holds a box, for the two row types alike.
template <typename Row>
auto& boxOf(Row& row, ConfigBox box) {
  switch (box) {
    case ConfigBox::Text1:
      return row.text1;
    case ConfigBox::Canale:
      return row.canale;
    case ConfigBox::Text1a:
      return row.Text1a;
    case ConfigBox::Sistema:
      return row.sistema;
    case ConfigBox::Simbolotol:
      return row.simbolotol;
    case ConfigBox::Pezzi:
      return row.pezzi;
    case ConfigBox::Ora:
      return row.ora;
    case ConfigBox::Delay:
      return row.delay;
  }
  return row.text1;  // not reached: every box is named above
}

template <typename Config>
auto& settingOf(Config& config, ConfigSetting setting) {
  switch (setting) {
    case ConfigSetting::Platform:
      return config.platform;
    case ConfigSetting::Numero:
      return config.numero;
    case ConfigSetting::Ritardo:
      return config.ritardo;
  }
  return config.platform;  // not reached
}

}  // namespace

const PositionConfigLayout kVendolin3Config{
    .window = "Vendolin3",
    .path = "c:\\vendolin\\vendolin_cfg3.txt",
    .savePath = "c:\\vendolin\\vendolin_cfg3.txt",
    .settings = {ConfigSetting::Platform, ConfigSetting::Numero, ConfigSetting::Ritardo},
    .row = {ConfigBox::Text1, ConfigBox::Canale, ConfigBox::Text1a, ConfigBox::Sistema,
            ConfigBox::Simbolotol, ConfigBox::Pezzi, ConfigBox::Ora, ConfigBox::Canale,
            ConfigBox::Delay},
};

const PositionConfigLayout kTSServerConfig{
    .window = "TSServer",
    .path = "c:\\vendolin\\vendolin_cfg_server.txt",
    .savePath = "c:\\vendolin\\vendolin_cfg_Server.txt",
    .settings = {ConfigSetting::Platform, ConfigSetting::Ritardo},
    .row = {ConfigBox::Text1, ConfigBox::Text1a, ConfigBox::Sistema, ConfigBox::Simbolotol,
            ConfigBox::Pezzi, ConfigBox::Ora, ConfigBox::Canale},
};

QString& PositionConfigValues::Row::operator[](ConfigBox box) { return boxOf(*this, box); }
const QString& PositionConfigValues::Row::operator[](ConfigBox box) const {
  return boxOf(*this, box);
}
QString& PositionConfigValues::operator[](ConfigSetting s) { return settingOf(*this, s); }
const QString& PositionConfigValues::operator[](ConfigSetting s) const {
  return settingOf(*this, s);
}

std::optional<QString>& StoredPositionConfig::Row::operator[](ConfigBox box) {
  return boxOf(*this, box);
}
const std::optional<QString>& StoredPositionConfig::Row::operator[](ConfigBox box) const {
  return boxOf(*this, box);
}
std::optional<QString>& StoredPositionConfig::operator[](ConfigSetting s) {
  return settingOf(*this, s);
}
const std::optional<QString>& StoredPositionConfig::operator[](ConfigSetting s) const {
  return settingOf(*this, s);
}

QList<Record> positionConfigRecords(const PositionConfigLayout& layout,
                                    const PositionConfigValues& values) {
  QList<Record> out;
  Record head;
  for (ConfigSetting s : layout.settings) head.append(Field::text(values[s]));
  out.append(head);
  for (int r = 1; r <= kPositionRows; ++r) {
    Record record;
    for (ConfigBox box : layout.row) record.append(Field::text(values.rows[r][box]));
    out.append(record);
  }
  return out;
}

StoredPositionConfig readPositionConfig(const PositionConfigLayout& layout, RecordReader& reader) {
  StoredPositionConfig stored;
  // Once the data ends every later field is missing too, so a box that stands twice keeps the
  // last field the file reached.
  const auto take = [&reader](std::optional<QString>& box) {
    if (std::optional<QString> field = reader.next()) box = std::move(field);
  };
  for (ConfigSetting s : layout.settings) take(stored[s]);
  for (int r = 1; r <= kPositionRows; ++r)
    for (ConfigBox box : layout.row) take(stored.rows[r][box]);
  return stored;
}

}  // namespace vendolin::tsservers
