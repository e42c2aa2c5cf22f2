#include "app/SettingsFile.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "app/SettingsTable.h"
#include "app/UserIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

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

// The settings file refused by this run's load, which saves keep away from.
// GUI thread only (the load runs before any other thread exists).
struct RefusedFile
{
    QString path;
    QString why;
    QString message;                // the load's log line
    bool saveRefusalLogged = false; // the save says it once
};
RefusedFile refusedAtLoad;

// The file whose last save failed and said so: the settings are saved with
// every change of the recent lists, and a full disk would repeat the same
// line on each. The next failure after a save that succeeded (or of another
// file) is logged again. GUI thread only.
QString writeFailureLoggedFor;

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
    // A path that names something (a device, a pipe, a file over the limit)
    // that is refused is not missing: the defaults stand for this run and
    // the file is kept from saves (SaveSettingsFile).
    refusedAtLoad = {};
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;

    {
        UserIniFile file;
        QString why;
        if (!file.Open(path, UserFile::Kind::Settings, &why)) {
            refusedAtLoad.path = path;
            refusedAtLoad.why = why;
            refusedAtLoad.message = QStringLiteral("Failed to read the settings file: %1 (%2); the "
                                                   "defaults are used and the file is left as it is")
                                        .arg(path, why);
            Logger::Error(refusedAtLoad.message);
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

    // A file that was refused at start holds the user's values, which this
    // run never read: it is left as it is, and said so once.
    if (path == refusedAtLoad.path) {
        if (!std::exchange(refusedAtLoad.saveRefusalLogged, true))
            Logger::Error(QStringLiteral("Settings are not saved this run: the settings file %1 "
                                         "was not read at start (%2); it is left as it is")
                              .arg(path, refusedAtLoad.why));
        return false;
    }

    const QFileInfo target(path);
    if (!MakeDirPath(target.absolutePath())) {
        Logger::Error(QStringLiteral("Failed to create the settings folder: %1")
                          .arg(target.absolutePath()));
        return false;
    }
    // The values go into a copy of the current file (so keys of others
    // stay), which then replaces the file whole: a save that fails part way
    // leaves the previous file as it was, and a file that cannot be read
    // (too large, not a regular file) is never written over.
    QString why;
    const bool saved = UserIniFile::Rewrite(path, UserFile::Kind::Settings, [](QSettings& draft) {
        draft.setValue(QStringLiteral("main/version"), 1);
        for (const SettingKey& row : settingstable::SettingKeys())
            WriteKey(draft, row);
    }, &why);
    if (!saved && std::exchange(writeFailureLoggedFor, path) != path)
        Logger::Error(QStringLiteral("Failed to write the settings file: %1 (%2); the file is left "
                                     "as it was")
                          .arg(path, why));
    if (saved)
        writeFailureLoggedFor.clear();
    return saved;
}

QString SettingsLoadRefusal()
{
    return refusedAtLoad.message;
}

bool SaveAppSettings()
{
    return SaveSettingsFile(GetSettingsFilePath());
}
