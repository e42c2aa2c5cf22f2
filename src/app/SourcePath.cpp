#include "app/SourcePath.h"

#include "app/FileNameParts.h"
#include "app/Logger.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>
#include <vector>

// Source-path syntax: expansion into frame files, grouping of numbered files
// into sequence lines, and completion of bare "#" patterns. Pure functions of
// their input and the file system; callable from any thread.

namespace {

using filenameparts::ParseFrameDigits;

// One run of frames, first..last inclusive (empty when last < first).
struct FrameRun
{
    int first = 0;
    int last = 0;
    qint64 Count() const { return last < first ? 0 : qint64(last) - first + 1; }
};

// stem + frame (never negative: "-" only separates) in decimal, "0"-filled
// to width, + ext, in one allocation
// (sequences can have a million frames).
QString FrameFilePath(QStringView stem, qint64 frame, qsizetype width, QStringView ext)
{
    char16_t digits[20];
    qsizetype count = 0;
    do {
        digits[count++] = char16_t(u'0' + frame % 10);
        frame /= 10;
    } while (frame > 0);
    const qsizetype fill = std::max<qsizetype>(width - count, 0);
    QString path(stem.size() + fill + count + ext.size(), Qt::Uninitialized);
    QChar* out = path.data();
    out = std::copy(stem.begin(), stem.end(), out);
    out = std::fill_n(out, fill, QChar(u'0'));
    while (count > 0)
        *out++ = QChar(digits[--count]);
    std::copy(ext.begin(), ext.end(), out);
    return path;
}

void LogParseError(const char* format, const QString& sourcePath)
{
    Logger::Error(QString::fromLatin1(format).arg(sourcePath));
}

QList<QStringView> SplitAtWhitespace(QStringView text)
{
    QList<QStringView> tokens;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            tokens.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return tokens;
}

// The pieces of text between "(" and ")" characters, empty pieces dropped.
QList<QStringView> SplitAtParentheses(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == u'(' || text.at(i) == u')') {
            if (i > start)
                pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// Reads "first-last" or "n" (pieces split at "-", empty pieces dropped).
// Returns false when a piece is not a 32-bit number; `pieceCount` tells how
// many pieces there were so callers can apply their own limits.
bool ReadRun(QStringView token, FrameRun& run, qsizetype& pieceCount)
{
    const QList<QStringView> numbers = token.split(u'-', Qt::SkipEmptyParts);
    pieceCount = numbers.size();
    if (numbers.isEmpty())
        return false;
    bool firstOk = false;
    bool lastOk = false;
    run.first = numbers.at(0).toInt(&firstOk);
    run.last = numbers.at(numbers.size() > 1 ? 1 : 0).toInt(&lastOk);
    return firstOk && lastOk;
}

QString JoinFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool IsImageExtension(QStringView ext)
{
    return FileHelpers::imageExtensions.contains(ext, Qt::CaseInsensitive);
}

// A numbered image of a folder, waiting to be grouped.
struct SequenceEntry
{
    int frame = 0;
    qsizetype width = 0; // digit count of the number in the file name
    QString baseName;
    QString stem; // base name without its digit run
    QString ext;  // as written
};

// Frames of the files in `folder` that belong to the same sequence as the
// lone `entry`: regular files (no symbolic links) with a base name of the
// same length, the same stem and extension, and a plain digit field.
std::vector<int> ScanFolderFrames(const QString& folder, const SequenceEntry& entry)
{
    std::vector<int> frames;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot != entry.baseName.size() || QStringView(name).mid(dot + 1) != entry.ext)
            continue;
        const QStringView base = QStringView(name).left(dot);
        if (!base.startsWith(entry.stem))
            continue;
        if (const auto frame = ParseFrameDigits(base.right(entry.width)))
            frames.push_back(*frame);
    }
    return frames;
}

// "first-last" plus, when the sorted frames are not one unbroken run,
// " (" runs ")". A repeated frame starts a new run.
QString FormatFrames(const std::vector<int>& frames)
{
    QString text = QString::number(frames.front()) + u'-' + QString::number(frames.back());
    QStringList runs;
    size_t start = 0;
    for (size_t i = 1; i <= frames.size(); ++i) {
        if (i < frames.size() && qint64(frames[i]) == qint64(frames[i - 1]) + 1)
            continue;
        runs.append(i - 1 == start ? QString::number(frames[start])
                                   : QString::number(frames[start]) + u'-' + QString::number(frames[i - 1]));
        start = i;
    }
    if (runs.size() > 1)
        text += QStringLiteral(" (") + runs.join(u' ') + u')';
    return text;
}

} // namespace

bool FileHelpers::ParseSourcePath(const QString& sourcePath, QStringList& filePaths)
{
    const QString text = sourcePath.trimmed();
    const QList<QStringView> dotPieces = QStringView(text).split(u'.', Qt::SkipEmptyParts);
    if (dotPieces.size() <= 1) {
        LogParseError("Failed to parse source path. Invalid file naming: %1", sourcePath);
        return false;
    }
    const QStringView tail = dotPieces.last();
    if (std::none_of(tail.begin(), tail.end(), [](QChar c) { return c.isSpace(); })) {
        filePaths.append(text);
        return true;
    }

    const qsizetype lastDot = text.lastIndexOf(u'.');
    if (lastDot < 2) {
        LogParseError("Failed to parse source path (1): %1", sourcePath);
        return false;
    }
    qsizetype stemEnd = lastDot;
    while (stemEnd > 0 && text.at(stemEnd - 1) == u'#')
        --stemEnd;
    const qsizetype width = lastDot - stemEnd;

    const QList<QStringView> tokens = SplitAtWhitespace(QStringView(text).mid(lastDot));
    if (tokens.size() < 2) {
        LogParseError("Failed to parse source path (2): %1", sourcePath);
        return false;
    }
    const QStringView ext = tokens.at(0);

    std::vector<FrameRun> runs;
    qsizetype pieceCount = 0;
    if (!text.endsWith(u')')) {
        FrameRun run;
        if (!ReadRun(tokens.at(1), run, pieceCount)) {
            LogParseError("Failed to parse source path (6): %1", sourcePath);
            return false;
        }
        runs.push_back(run);
    } else {
        const QList<QStringView> pieces = SplitAtParentheses(text);
        if (pieces.size() < 2) {
            LogParseError("Failed to parse source path (3): %1", sourcePath);
            return false;
        }
        for (const QStringView item : SplitAtWhitespace(pieces.last())) {
            FrameRun run;
            const bool ok = ReadRun(item, run, pieceCount);
            if (pieceCount == 0 || pieceCount > 2) {
                LogParseError("Failed to parse source path (4): %1", sourcePath);
                return false;
            }
            if (!ok) {
                LogParseError("Failed to parse source path (5): %1", sourcePath);
                return false;
            }
            runs.push_back(run);
        }
    }

    // Count in 64 bits before building anything: a range such as
    // 0-2147483647 must be refused, not expanded.
    qint64 total = 0;
    for (const FrameRun& run : runs) {
        total += run.Count();
        if (total > maxSourcePathFrames) {
            Logger::Error(QStringLiteral("Failed to parse source path. More than %1 frames: %2")
                              .arg(maxSourcePathFrames)
                              .arg(sourcePath));
            return false;
        }
    }

    // Bound the names too: a width of thousands of "#" times a million
    // frames would otherwise build gigabytes of text. No file system takes a
    // path longer than maxSourcePathNameLength, and all names together stay
    // within maxSourcePathTotalChars.
    const QStringView stem = QStringView(text).left(stemEnd);
    const qint64 nameLength = stem.size() + qMax<qint64>(width, 11) + ext.size() + 1;
    if (nameLength > maxSourcePathNameLength || total * nameLength > maxSourcePathTotalChars) {
        Logger::Error(QStringLiteral("Failed to parse source path. File names too long: %1")
                          .arg(sourcePath.left(512)));
        return false;
    }
    filePaths.reserve(filePaths.size() + total);
    for (const FrameRun& run : runs) {
        for (qint64 frame = run.first; frame <= run.last; ++frame)
            filePaths.append(FrameFilePath(stem, frame, width, ext));
    }
    return true;
}

QStringList FileHelpers::BuildSourcePaths(const QStringList& filePaths)
{
    // Folders in ascending code-unit order; each keeps its files in input order.
    std::map<QString, QStringList> folders;
    for (const QString& path : filePaths)
        folders[QFileInfo(path).absolutePath()].append(path);

    QStringList output;
    QSet<QString> written; // everything in `output`, for the repeat check of sequence lines
    for (const auto& [folder, paths] : folders) {
        std::map<QString, std::vector<SequenceEntry>> groups; // by pattern name
        for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
            const QString& path = *it;
            const QStringView ext = filenameparts::Suffix(path);
            const QStringView base = filenameparts::CompleteBaseName(path);
            const qsizetype width = filenameparts::TrailingDigitCount(base);
            const auto frame = IsImageExtension(ext) ? ParseFrameDigits(base.right(width)) : std::nullopt;
            if (!frame) {
                output.append(path);
                written.insert(path);
                continue;
            }
            SequenceEntry entry;
            entry.frame = *frame;
            entry.width = width;
            entry.baseName = base.toString();
            entry.stem = base.left(base.size() - width).toString();
            entry.ext = ext.toString();
            const QString pattern = entry.stem + QString(width, u'#') + u'.' + entry.ext;
            groups[pattern].push_back(std::move(entry));
        }

        for (const auto& [pattern, entries] : groups) {
            std::vector<int> frames;
            if (entries.size() == 1) {
                frames = ScanFolderFrames(folder, entries.front());
            } else {
                for (const SequenceEntry& entry : entries)
                    frames.push_back(entry.frame);
            }
            if (frames.empty())
                continue;
            std::sort(frames.begin(), frames.end());
            const QString line = JoinFolder(folder, pattern) + u' ' + FormatFrames(frames);
            if (written.contains(line))
                continue;
            written.insert(line);
            output.append(line);
        }
    }
    return output;
}

QString FileHelpers::BuildSourcePath(const QString& filePath)
{
    if (filePath.isEmpty())
        return filePath;
    const QStringList paths = BuildSourcePaths({filePath});
    return paths.isEmpty() ? filePath : paths.first();
}

QString FileHelpers::ResolveSourcePathPattern(const QString& path)
{
    QString resolved = path;
    const QFileInfo info(path);
    const QString ext = info.suffix();
    if (!info.exists() && path.endsWith(QStringLiteral("#.") + ext)) {
        QString stem = info.completeBaseName();
        while (stem.endsWith(u'#'))
            stem.chop(1);
        // Prefix compare rather than a wildcard filter, so brackets or "*"
        // in the stem are taken literally.
        const QDir dir = info.absoluteDir();
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (name.startsWith(stem, Qt::CaseInsensitive) && filenameparts::Suffix(name).endsWith(ext)) {
                resolved = dir.absoluteFilePath(name);
                break;
            }
        }
    }
    return BuildSourcePath(resolved);
}
