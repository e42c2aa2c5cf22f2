/*
 * Converts paths to and from the source root and makes file names that can be written to disk.
 * Both conversions take their root from GetEffectiveSourceRootDirPath, so their results can change
 * when the project is saved elsewhere or its root is edited. They answer an empty string when no
 * conversion is possible, which callers have to test for. SanitizeFileName works on text alone,
 * while MakeUniqueFilePath asks the file system.
 */
#include "app/FileHelpers.h"

#include "app/ProjectValues.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// Paths against the project's source root, revealing files, safe and free
// file names. The root and project paths are read from the project-wide
// values (GUI thread); SanitizeFileName is callable from any thread.

// --- Project and source-root paths ---

QString FileHelpers::GetProjectFilePath()
{
    return projectvalues::projectFilePath;
}

QString FileHelpers::GetProjectDirPath()
{
    const QString file = GetProjectFilePath();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

QString FileHelpers::GetSourceRootDirPath()
{
    return projectvalues::projectSourceRootDirPath;
}

bool FileHelpers::IsSourceRootDirValid()
{
    const QString root = GetSourceRootDirPath();
    // An empty root is valid because the project folder then stands in for it.
    return root.isEmpty() || QFileInfo(root).isDir();
}

QString FileHelpers::GetEffectiveSourceRootDirPath()
{
    const QString root = GetSourceRootDirPath();
    // A root that is set but missing is passed over without a message; IsSourceRootDirValid is the
    // way to notice it.
    if (!root.isEmpty() && QFileInfo(root).isDir())
        return root;
    return GetProjectDirPath();
}

QString FileHelpers::MakeSourceRootRelativePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString root = GetEffectiveSourceRootDirPath();
    // The folder test is still needed: the project folder used as fallback has not been checked
    // for existence.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};
    const QString relative = QDir(root).relativeFilePath(path);
    // On Windows a path on another drive comes back absolute and is refused. A path outside the
    // root is allowed: with root /p/src, /p/ref/a.png becomes "../ref/a.png".
    return QDir::isAbsolutePath(relative) ? QString() : relative;
}

QString FileHelpers::MakeSourceRootAbsolutePath(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return {};
    const QString root = GetEffectiveSourceRootDirPath();
    if (root.isEmpty())
        return {};
    // cleanPath() folds the "../" steps: with root /p/src, "../ref/a.png" becomes /p/ref/a.png
    // again.
    return QDir::cleanPath(QDir(root).absoluteFilePath(path));
}

// --- File manager, names and free paths ---

void FileHelpers::ShowInFinder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return;
    platform::RevealInFileManager(info.absoluteFilePath());
}

QString FileHelpers::SanitizeFileName(const QString& name, const QString& fallback, int maxLength)
{
    // Compiled once (thread-safe static initialisation) and shared.
    static const QRegularExpression invisible(
        QStringLiteral("[\\x{200B}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\x{FEFF}]"));
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\p{Cc}]"));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscores(QStringLiteral("_+"));
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);

    // Composing first turns a letter and its combining accent into one character where Unicode has
    // one, so both spellings give the same name and count alike against maxLength.
    QString result = name.normalized(QString::NormalizationForm_C).trimmed();
    result.remove(invisible);
    result.replace(forbidden, QStringLiteral("_"));
    result.replace(whitespace, QStringLiteral("_"));
    // Runs after both replacements so that their underscores merge: "a: b" becomes "a_ b", then
    // "a__b", then "a_b".
    result.replace(underscores, QStringLiteral("_"));
    if (maxLength >= 0 && result.size() > maxLength) {
        result.truncate(maxLength);
        // The cut counts UTF-16 units and can split a surrogate pair, so a leftover first half is
        // removed.
        if (!result.isEmpty() && result.back().isHighSurrogate())
            result.chop(1);
    }
    // Trimming follows the cut, which can leave a "." or "_" at the end. A leading dot would hide
    // the file on Unix.
    const auto isTrimmed = [](QChar c) { return c == u'.' || c == u'_'; };
    qsizetype start = 0;
    while (start < result.size() && isTrimmed(result.at(start)))
        ++start;
    qsizetype end = result.size();
    while (end > start && isTrimmed(result.at(end - 1)))
        --end;
    result = result.mid(start, end - start);
    // Windows reserves these device names even with an extension, so "con.txt" becomes "_con.txt".
    // Done before the trimming, the "_" would be stripped again.
    if (reserved.match(result).hasMatch())
        result.prepend(u'_');
    // A name such as "..." leaves nothing and gives the fallback, which is returned without the
    // steps above.
    return result.isEmpty() ? fallback : result;
}

QString FileHelpers::MakeUniqueFilePath(const QString& path)
{
    // A dangling symbolic link counts as taken: writing there would follow it.
    const auto taken = [](const QString& candidate) {
        const QFileInfo info(candidate);
        return info.exists() || info.isSymLink();
    };
    if (!taken(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (qint64 n = 1;; ++n) {
        // "shot.v2.mov" becomes "shot.v2_1.mov", then "shot.v2_2.mov", until one is free. No file
        // is created, so a repeated call can return the same path.
        const QString candidate = folder + u'/' + base + u'_' + QString::number(n) + ext;
        if (!taken(candidate))
            return candidate;
    }
}
