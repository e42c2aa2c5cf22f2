#pragma once

#include "app/SettingsTable.h"

#include <QString>
#include <QVariant>

#include <vector>

// Reading and setting the program's settings variables by key in tests, and
// putting them all back afterwards.
namespace testsupport {

// The row of the settings table with the key; fails fatally for an unknown key.
const settingstable::SettingKey& SettingRow(const QString& key);
// The row's variable as a variant of its own type.
QVariant SettingValue(const settingstable::SettingKey& row);
// Sets the row's variable from a variant convertible to its type.
void SetSettingValue(const settingstable::SettingKey& row, const QVariant& value);

// Every variable of the table, in table order.
std::vector<QVariant> SettingsSnapshot();
// Puts the variables back to a snapshot and clears the process-wide flags
// that loading sets (ffmpeg path from the environment, volume control hidden).
void RestoreSettings(const std::vector<QVariant>& values);

} // namespace testsupport
