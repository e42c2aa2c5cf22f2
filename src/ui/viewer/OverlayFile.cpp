#include "ui/viewer/OverlayFile.h"

#include "app/AppPaths.h"
#include "app/Logger.h"
#include "app/UserFileWriter.h"
#include "app/UserIniFile.h"
#include "ui/controls/UiGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using Composition = OverlayComposition;
using Field = std::variant<bool Composition::*, int Composition::*, QColor Composition::*,
                           QString Composition::*>;

// How an integer read from a file is kept in range. Clamp: a value outside
// min..max is moved to the nearer end with a warning (the editor never writes
// such a value). Reset: a value outside min..max becomes the key's default.
enum class RangeRule
{
    None,
    Clamp,
    Reset
};

// One key of an overlay file: where it lives, the record field it maps to,
// the value a reader uses when the key is missing, and its range.
struct OverlayKey
{
    const char* group;
    QString key;
    Field field;
    QVariant fallback;
    RangeRule rule = RangeRule::None;
    int min = 0;
    int max = 0;
};

struct ParameterField
{
    const char* key;
    int Composition::* field;
    int min;
    int max;
};

// Every key in the order the writer writes it ("main/version" aside).
const std::vector<OverlayKey>& OverlayKeys()
{
    static const std::vector<OverlayKey> keys = [] {
        const char* comp = "composition";
        const QColor white(255, 255, 255);
        // The parameters written after an element's style, by element prefix.
        const auto parameters = [](const QString& prefix) -> std::vector<ParameterField> {
            if (prefix == QLatin1String("sa"))
                return {{"sa_action", &Composition::sa_action, 1, 100},
                        {"sa_title", &Composition::sa_title, 1, 100}};
            if (prefix == QLatin1String("ct"))
                return {{"ct_size", &Composition::ct_size, 1, 10}};
            if (prefix == QLatin1String("gd"))
                return {{"gd_rows", &Composition::gd_rows, 1, 10},
                        {"gd_columns", &Composition::gd_columns, 1, 10}};
            return {};
        };

        std::vector<OverlayKey> list;
        list.push_back({"main", QStringLiteral("name"), &Composition::name, QStringLiteral("Untitled")});
        for (const OverlayElement& e : OverlayElements()) {
            const QString p = QString::fromLatin1(e.prefix);
            // Missing keys: the border shows, everything else is off; the
            // dynamic symmetry grid is half opaque.
            const bool border = p == QLatin1String("bd");
            const int opacity = p == QLatin1String("ds_gd") ? 50 : 100;
            list.push_back({comp, p + QStringLiteral("_enabled"), e.enabled, border});
            list.push_back({comp, p + QStringLiteral("_color"), e.color, white});
            list.push_back({comp, p + QStringLiteral("_opacity"), e.opacity, opacity, RangeRule::Clamp, 1,
                            100});
            list.push_back({comp, p + QStringLiteral("_style"), e.style, 1, RangeRule::Reset, 1, 2});
            for (const ParameterField& param : parameters(p))
                list.push_back({comp, QString::fromLatin1(param.key), param.field, 1, RangeRule::Clamp,
                                param.min, param.max});
        }
        list.push_back({"image", QStringLiteral("image_path"), &Composition::image_path, QString()});
        list.push_back({"image", QStringLiteral("image_top"), &Composition::image_top, 0,
                        RangeRule::Clamp, 0, 4096});
        list.push_back({"image", QStringLiteral("image_left"), &Composition::image_left, 0,
                        RangeRule::Clamp, 0, 4096});
        list.push_back({"image", QStringLiteral("image_opacity"), &Composition::image_opacity, 100,
                        RangeRule::Clamp, 1, 100});
        return list;
    }();
    return keys;
}

QString KeyPath(const OverlayKey& key)
{
    return QStringLiteral("%1/%2").arg(QLatin1String(key.group), key.key);
}

void Warn(const QString& path, const OverlayKey& key, const QString& what)
{
    Logger::Warning(QStringLiteral("Overlay file %1: [%2] %3 %4")
                        .arg(QDir::toNativeSeparators(path), QLatin1String(key.group), key.key, what));
}

// Reads one key into the record (missing: the key's default).
void ReadKey(const QSettings& file, const QString& path, const OverlayKey& key, Composition& record)
{
    const QVariant stored = file.value(KeyPath(key));
    const bool present = stored.isValid();
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                record.*member = present ? stored.toBool() : key.fallback.toBool();
            } else if constexpr (std::is_same_v<T, QString>) {
                record.*member = present ? stored.toString() : key.fallback.toString();
            } else if constexpr (std::is_same_v<T, QColor>) {
                QColor color = key.fallback.value<QColor>();
                if (present) {
                    const QColor read = stored.value<QColor>();
                    if (read.isValid())
                        color = read;
                    else
                        Warn(path, key, QStringLiteral("is not a colour; using %1").arg(color.name()));
                }
                record.*member = color;
            } else {
                int value = key.fallback.toInt();
                if (present) {
                    bool ok = false;
                    const int read = stored.toInt(&ok);
                    if (!ok)
                        Warn(path, key, QStringLiteral("is not a whole number; using %1").arg(value));
                    else
                        value = read;
                }
                if (key.rule == RangeRule::Reset && (value < key.min || value > key.max)) {
                    value = key.fallback.toInt();
                } else if (key.rule == RangeRule::Clamp && (value < key.min || value > key.max)) {
                    const int clamped = std::clamp(value, key.min, key.max);
                    Warn(path, key,
                         QStringLiteral("= %1 is outside %2..%3; using %4")
                             .arg(value)
                             .arg(key.min)
                             .arg(key.max)
                             .arg(clamped));
                    value = clamped;
                }
                record.*member = value;
            }
        },
        key.field);
}

void WriteKey(QSettings& file, const OverlayKey& key, const Composition& record)
{
    std::visit([&](auto member) { file.setValue(KeyPath(key), QVariant::fromValue(record.*member)); },
               key.field);
}

// Qt writes the groups of an INI file in name order; an overlay file has
// [main], [composition], [image]. The text of the (draft) file in that order,
// moving whole groups only.
void OrderedGroups(const QByteArray& written, QByteArray& text)
{
    const QList<QByteArray> lines = written.split('\n');
    QList<QByteArray> groupNames;
    QHash<QByteArray, QByteArray> groups;
    QByteArray current; // lines before the first group header stay first
    groupNames.append(current);
    for (const QByteArray& line : lines) {
        if (line.startsWith('[')) {
            current = line.trimmed();
            if (!groupNames.contains(current))
                groupNames.append(current);
        }
        if (!line.isEmpty())
            groups[current] += line + '\n';
    }
    QList<QByteArray> order = {QByteArray(), "[main]", "[composition]", "[image]"};
    for (const QByteArray& name : groupNames)
        if (!order.contains(name))
            order.append(name);
    text.clear();
    for (const QByteArray& name : order) {
        if (!groups.contains(name))
            continue;
        if (!text.isEmpty())
            text += '\n';
        text += groups.value(name);
    }
}

bool Fail(const QString& path, const QString& reason)
{
    Logger::Error(QStringLiteral("Failed to write the overlay file %1: %2")
                      .arg(QDir::toNativeSeparators(path), reason));
    return false;
}

} // namespace

const std::array<OverlayElement, 7>& OverlayElements()
{
    static const std::array<OverlayElement, 7> elements = {{
        {"bd", &Composition::bd_enabled, &Composition::bd_color, &Composition::bd_opacity, &Composition::bd_style},
        {"sa", &Composition::sa_enabled, &Composition::sa_color, &Composition::sa_opacity, &Composition::sa_style},
        {"ct", &Composition::ct_enabled, &Composition::ct_color, &Composition::ct_opacity, &Composition::ct_style},
        {"gd", &Composition::gd_enabled, &Composition::gd_color, &Composition::gd_opacity, &Composition::gd_style},
        {"pg", &Composition::pg_enabled, &Composition::pg_color, &Composition::pg_opacity, &Composition::pg_style},
        {"ds", &Composition::ds_enabled, &Composition::ds_color, &Composition::ds_opacity, &Composition::ds_style},
        {"ds_gd", &Composition::ds_gd_enabled, &Composition::ds_gd_color, &Composition::ds_gd_opacity,
         &Composition::ds_gd_style},
    }};
    return elements;
}

namespace UiGlobals {

bool WriteCustomOverlayFile(const QString& path)
{
    if (path.isEmpty())
        return Fail(path, QStringLiteral("no file path"));
    const QFileInfo target(path);
    const QString dirPath = target.absolutePath();
    if (!MakeDirPath(dirPath))
        return Fail(path, QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(dirPath)));
    if (target.isDir())
        return Fail(path, QStringLiteral("a folder of that name exists"));

    // The settings library drafts the file beside the target; the ordered
    // text then replaces the target whole, only when that is a regular file
    // or a new name (UserFileWriter keeps an overwritten file's permissions:
    // overlay files are shared), never under a "*.overlay" name the editor
    // lists.
    QString why;
    const QString resolved = UserFileWriter::ResolveTarget(path, &why);
    if (resolved.isEmpty())
        return Fail(path, why);
    const Composition& record = customOverlayComposition;
    QByteArray written;
    const bool rendered = UserIniFile::Render(resolved, UserFile::Kind::Overlay, QByteArray(),
                                              [&record](QSettings& file) {
        file.setValue(QStringLiteral("main/name"), record.name);
        file.setValue(QStringLiteral("main/version"), 1);
        for (const OverlayKey& key : OverlayKeys())
            if (key.key != QLatin1String("name"))
                WriteKey(file, key, record);
    }, written, &why);
    if (!rendered)
        return Fail(path, why);
    QByteArray text;
    OrderedGroups(written, text);
    if (!UserFileWriter::WriteWhole(path, text, &why))
        return Fail(path, why);
    return true;
}

bool ReadCustomOverlayFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // A private copy under a fresh name is always parsed (QSettings keeps
    // the files it read and parses one again only when its size or time stamp
    // changed), and only a regular file within the limit is read.
    UserIniFile copy;
    QString why;
    if (!copy.Open(path, UserFile::Kind::Overlay, &why)) {
        Logger::Warning(QStringLiteral("Failed to read the overlay file %1: %2")
                            .arg(QDir::toNativeSeparators(path), why));
        return false;
    }
    const QSettings& file = copy.Settings();
    Composition record = customOverlayComposition;
    for (const OverlayKey& key : OverlayKeys())
        ReadKey(file, path, key, record);
    customOverlayComposition = record;
    return true;
}

} // namespace UiGlobals
