/*
 * Lets tests read and write settings variables through the settings table. A row found by key
 * holds a typed pointer in a variant, and visiting it decides how the value crosses into or out of
 * a QVariant. A snapshot is a plain list without keys, so it fits only a table with the same row
 * order.
 */
#include "SettingsValues.h"

#include "app/Settings.h"

using settingstable::Overloaded;
using settingstable::SettingKey;

namespace testsupport {

const SettingKey& SettingRow(const QString& key)
{
    for (const SettingKey& row : settingstable::SettingKeys()) {
        if (key == QLatin1String(row.key))
            return row;
    }
    qFatal("no settings key %s", qPrintable(key));
}

QVariant SettingValue(const SettingKey& row)
{
    // An atomic can't be copied into a QVariant, so it is loaded first; the exact overloads win
    // over the generic one.
    return std::visit(Overloaded{
                          [](std::atomic<bool>* v) { return QVariant(v->load()); },
                          [](std::atomic<int>* v) { return QVariant(v->load()); },
                          [](auto* v) { return QVariant::fromValue(*v); },
                      },
                      row.value);
}

void SetSettingValue(const SettingKey& row, const QVariant& value)
{
    std::visit(Overloaded{
                   [&](std::atomic<bool>* v) { *v = value.toBool(); },
                   [&](std::atomic<int>* v) { *v = value.toInt(); },
                   [&](auto* v) { *v = value.value<std::remove_pointer_t<decltype(v)>>(); },
               },
               row.value);
}

std::vector<QVariant> SettingsSnapshot()
{
    std::vector<QVariant> values;
    for (const SettingKey& row : settingstable::SettingKeys())
        values.push_back(SettingValue(row));
    return values;
}

void RestoreSettings(const std::vector<QVariant>& values)
{
    const auto rows = settingstable::SettingKeys();
    // Stops at the shorter list, so rows beyond the snapshot keep their values.
    for (size_t i = 0; i < rows.size() && i < values.size(); ++i)
        SetSettingValue(rows[i], values[i]);
    settings::ffmpegPathFromEnvironment = false;
    settings::volumeControlHidden = false;
}

} // namespace testsupport
