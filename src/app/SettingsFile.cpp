#include "app/SettingsFile.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "app/SettingsTable.h"
#include "app/UserIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <iterator>

using settingstable::Overloaded;
using settingstable::ReadAs;
using settingstable::Rule;
using settingstable::SettingKey;

namespace {

QString KeyPath(const SettingKey& row)
{
    return QStringLiteral("%1/%2").arg(QLatin1String(row.group), QLatin1String(row.key));
}

// Each stored entry that names a colour replaces the built-in entry at its
// position; entries beyond the sixteenth are ignored.
QStringList ReadColorPresets(const QSettings& file, const QString& name)
{
    QStringList presets = settingstable::BuiltInColorPresets();
    const QStringList stored = file.value(name).toStringList();
    const qsizetype count = std::min(presets.size(), stored.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QColor color = QColor::fromString(stored.at(i));
        if (color.isValid())
            presets[i] = color.name(QColor::HexRgb);
    }
    return presets;
}

// Reads one key: the stored value converted to the variable's type, the
// current value when the key is missing. A value that does not convert gives
// what the conversion gives (0, false, an invalid colour, the point (0, 0)).
void ReadKey(const QSettings& file, const SettingKey& row)
{
    const QString name = KeyPath(row);
    std::visit(
        Overloaded{
            [&](bool* v) { *v = file.value(name, *v).toBool(); },
            [&](std::atomic<bool>* v) { *v = file.value(name, v->load()).toBool(); },
            [&](int* v) {
                if (row.read == ReadAs::Flag)
                    *v = file.value(name, *v != 0).toBool() ? 1 : 0;
                else
                    *v = file.value(name, *v).toInt();
            },
            [&](std::atomic<int>* v) { *v = file.value(name, v->load()).toInt(); },
            [&](uint16_t* v) {
                *v = static_cast<uint16_t>(file.value(name, uint(*v)).toUInt());
            },
            [&](float* v) { *v = file.value(name, *v).toFloat(); },
            [&](double* v) {
                if (row.read == ReadAs::Float)
                    *v = double(file.value(name, float(*v)).toFloat());
                else
                    *v = file.value(name, *v).toDouble();
            },
            [&](QString* v) {
                *v = file.value(name, row.read == ReadAs::EmptyFallback ? QString() : *v)
                         .toString();
            },
            [&](QStringList* v) {
                *v = row.read == ReadAs::ColorPresets ? ReadColorPresets(file, name)
                                                       : file.value(name, *v).toStringList();
            },
            [&](QByteArray* v) { *v = file.value(name, *v).toByteArray(); },
            [&](QPoint* v) { *v = file.value(name, *v).toPoint(); },
            [&](QColor* v) { *v = qvariant_cast<QColor>(file.value(name, *v)); },
        },
        row.value);
}

// The shortest text that reads back to the same single-precision value
// ("0.3", where the settings library would write 0.30000001192092896).
QString FloatText(float v)
{
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), v);
    return QString::fromLatin1(text, result.ptr - text);
}

// Writes one key with its variable's type (unsigned for the 16-bit port, so
// the file holds a plain number).
void WriteKey(QSettings& file, const SettingKey& row)
{
    const QString name = KeyPath(row);
    std::visit(Overloaded{
                   [&](uint16_t* v) { file.setValue(name, uint(*v)); },
                   [&](float* v) { file.setValue(name, FloatText(*v)); },
                   [&](std::atomic<bool>* v) { file.setValue(name, v->load()); },
                   [&](std::atomic<int>* v) { file.setValue(name, v->load()); },
                   [&](auto* v) { file.setValue(name, QVariant::fromValue(*v)); },
               },
               row.value);
}

// The validation rule of one numeric key applied to a value.
double Validated(const SettingKey& row, double v)
{
    switch (row.rule) {
    case Rule::Clamp:
        // Not-a-number fails every comparison; it counts as below the range.
        return (v >= row.lo) ? std::min(v, row.hi) : row.lo;
    case Rule::ResetOutside:
        return (v >= row.lo && v <= row.hi) ? v : row.reset;
    case Rule::ResetOutsideOpen:
        return (v >= row.lo && v < row.hi) ? v : row.reset;
    case Rule::None:
    case Rule::ExportFormat:
        break;
    }
    return v;
}

void ValidateKey(const SettingKey& row)
{
    if (row.rule == Rule::None)
        return;
    std::visit(Overloaded{
                   [&](int* v) { *v = int(Validated(row, *v)); },
                   [&](std::atomic<int>* v) { *v = int(Validated(row, v->load())); },
                   [&](float* v) { *v = float(Validated(row, *v)); },
                   [&](double* v) { *v = Validated(row, *v); },
                   [&](QString* v) {
                       if (row.rule == Rule::ExportFormat
                           && !settings::exportFileFormats.contains(*v, Qt::CaseSensitive))
                           *v = settings::exportFileFormats.first();
                   },
                   [](auto*) {},
               },
               row.value);
}

bool IsFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

void LoadAppSettings()
{
    const QString path = GetSettingsFilePath();
    const QString overridePath = qEnvironmentVariable(FileHelpers::configOverrideEnvVarName);
    const QString ffmpegOverridePath = qEnvironmentVariable(FileHelpers::ffmpegOverrideEnvVarName);
    LoadSettingsFile(path, overridePath, ffmpegOverridePath);
    TrimRecentFiles();
    TrimRecentProjects();
}

void LoadSettingsFile(const QString& path, const QString& overridePath,
                      const QString& ffmpegOverridePath)
{
    // Without a settings file the defaults stand: no override, no validation.
    if (!IsFile(path))
        return;

    {
        UserIniFile file;
        QString why;
        if (!file.Open(path, UserFile::Kind::Settings, &why)) {
            Logger::Error(QStringLiteral("Failed to read the settings file: %1 (%2)").arg(path, why));
            return;
        }
        for (const SettingKey& row : settingstable::SettingKeys())
            ReadKey(file.Settings(), row);
    }
    if (!ffmpegOverridePath.isEmpty()) {
        settings::ffmpegExePath = ffmpegOverridePath;
        settings::ffmpegPathFromEnvironment = true;
    }

    ApplySettingsOverrideFile(overridePath);
    ValidateSettings();
}

void ApplySettingsOverrideFile(const QString& path)
{
    if (!IsFile(path))
        return;
    // Only the "preferences" keys marked in the table; a path key the file
    // lacks becomes empty, even a path forced from the environment.
    UserIniFile file;
    QString why;
    if (!file.Open(path, UserFile::Kind::Settings, &why)) {
        Logger::Error(QStringLiteral("Failed to read the settings override file: %1 (%2)").arg(path, why));
        return;
    }
    for (const SettingKey& row : settingstable::SettingKeys()) {
        if (row.overridable)
            ReadKey(file.Settings(), row);
    }
}

void ValidateSettings()
{
    settings::volumeControlHidden = settings::hideVolumeControl;
    for (const SettingKey& row : settingstable::SettingKeys())
        ValidateKey(row);
}

bool SaveSettingsFile(const QString& path)
{
    if (path.isEmpty())
        return false;

    // The values go into a copy of the current file (so keys of others stay),
    // which then replaces the file in one step: a save that fails part way
    // leaves the previous file whole.
    const QFileInfo target(path);
    if (!MakeDirPath(target.absolutePath())) {
        Logger::Error(QStringLiteral("Failed to create the settings folder: %1")
                          .arg(target.absolutePath()));
        return false;
    }
    // The draft lives beside the file, so saving needs no space elsewhere.
    const QTemporaryDir work(target.absolutePath() + QStringLiteral("/.settings-save-XXXXXX"));
    if (!work.isValid()) {
        Logger::Error(QStringLiteral("Failed to create a temporary folder for saving the "
                                     "settings file: %1")
                          .arg(work.errorString()));
        return false;
    }
    const QString draftPath = work.filePath(QStringLiteral("settings.ini"));
    if (target.exists() && !QFile::copy(path, draftPath)) {
        Logger::Error(QStringLiteral("Failed to read the settings file before saving: %1").arg(path));
        return false;
    }

    {
        QSettings draft(draftPath, QSettings::IniFormat);
        draft.setValue(QStringLiteral("main/version"), 1);
        for (const SettingKey& row : settingstable::SettingKeys())
            WriteKey(draft, row);
        draft.sync();
        if (draft.status() == QSettings::AccessError) {
            Logger::Error(QStringLiteral("Failed to write the settings file: %1").arg(path));
            return false;
        }
    }

    QFile draftFile(draftPath);
    if (!draftFile.open(QIODevice::ReadOnly)) {
        Logger::Error(QStringLiteral("Failed to write the settings file: %1 (%2)")
                          .arg(path, draftFile.errorString()));
        return false;
    }
    const QByteArray content = draftFile.readAll();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        Logger::Error(QStringLiteral("Failed to write the settings file: %1 (%2)")
                          .arg(path, out.errorString()));
        return false;
    }
    if (out.write(content) != content.size() || !out.commit()) {
        Logger::Error(QStringLiteral("Failed to write the settings file: %1 (%2)")
                          .arg(path, out.errorString()));
        return false;
    }
    return true;
}

bool SaveAppSettings()
{
    return SaveSettingsFile(GetSettingsFilePath());
}
