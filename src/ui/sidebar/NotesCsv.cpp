/*
 * Turns notes into CSV bytes and takes CSV text apart again. When writing, a note gets its formula
 * guard, then its inner quotes are doubled, and the finished bytes go to a file writer that must
 * be committed. Reading is left as separate steps for the caller to chain: decode the file, choose
 * a delimiter, split the text into rows, then unguard and space out the single notes. No call
 * depends on an earlier one.
 */
#include "ui/sidebar/NotesCsv.h"

#include "app/Logger.h"
#include "app/UserFile.h"
#include "app/UserFileWriter.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace NotesCsv {

namespace {

bool IsFormulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// Leading apostrophes of the text.
qsizetype ApostropheRun(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'\'')
        ++i;
    return i;
}

const QChar candidateDelimiters[] = {u',', u';', u'\t', u'|'};

// Up to maxLines non-blank lines, line feeds inside quotes kept in the line.
QStringList SampleLines(const QString& text, int maxLines)
{
    QStringList lines;
    QString line;
    bool inQuotes = false;
    for (const QChar c : text) {
        if (lines.size() >= maxLines)
            return lines;
        if (c == u'"') {
            // A doubled quote flips the flag twice and so leaves it as it was.
            inQuotes = !inQuotes;
            line += c;
        } else if (c == u'\n' && !inQuotes) {
            if (!line.trimmed().isEmpty())
                lines.append(line);
            line.clear();
        } else if (c != u'\r') {
            line += c;
        }
    }
    // Takes the last line when no line feed ends it. After a quote that never closes, this is the
    // whole rest of the text.
    if (lines.size() < maxLines && !line.trimmed().isEmpty())
        lines.append(line);
    return lines;
}

// For a comma, the line a,"b,c",d counts 2: the one between the quotes is skipped.
int CountOutsideQuotes(const QString& line, QChar delimiter)
{
    int count = 0;
    bool inQuotes = false;
    for (const QChar c : line) {
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (c == delimiter && !inQuotes)
            ++count;
    }
    return count;
}

} // namespace

QString GuardNoteText(const QString& note)
{
    // The whole run of apostrophes is skipped, so a note that really begins '=1 is written as ''=1
    // and comes back with its own apostrophe. A note such as 'Tis is left alone.
    const qsizetype run = ApostropheRun(note);
    if (run < note.size() && IsFormulaStart(note.at(run)))
        return QLatin1Char('\'') + note;
    return note;
}

QString UnguardNoteText(const QString& note)
{
    const qsizetype run = ApostropheRun(note);
    // Without a leading apostrophe there is no guard to take off, so a bare =1 from another
    // program stays unchanged.
    if (run > 0 && run < note.size() && IsFormulaStart(note.at(run)))
        return note.mid(1);
    return note;
}

QByteArray FormatNotes(const QMap<int, QString>& notes)
{
    // The literal is split because the F of Frame would otherwise be read as one more hex digit of
    // the last escape.
    QByteArray out("\xEF\xBB\xBF" "Frame,Note\r\n");
    // QMap iterates by ascending key, which gives the frame order. Frame 12 with the note say "hi"
    // becomes 12,"say ""hi""".
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        QString note = GuardNoteText(it.value());
        note.replace(QLatin1Char('"'), QLatin1String("\"\""));
        out += QByteArray::number(it.key());
        out += ",\"";
        out += note.toUtf8();
        out += "\"\r\n";
    }
    return out;
}

bool WriteNotesFile(const QString& path, const QMap<int, QString>& notes)
{
    // Replaced whole, and only a regular file: never a pipe or a device.
    UserFileWriter file(path);
    if (!file.Open()) {
        Logger::Error(QStringLiteral("Failed to open file: %1 (%2)").arg(path, file.Why()));
        return false;
    }
    // Commit is not reached after a failed write.
    if (!file.Write(FormatNotes(notes)) || !file.Commit()) {
        Logger::Warning(QStringLiteral("Error writing file: %1 (%2)").arg(path, file.Why()));
        return false;
    }
    return true;
}

bool ReadImportText(const QString& path, QString& text)
{
    // Regular files only, bounded: a pipe or a device is refused unread.
    QByteArray bytes;
    QString why;
    if (!UserFile::Read(path, UserFile::Kind::Notes, bytes, &why)) {
        Logger::Warning(QStringLiteral("Failed to read notes file %1: %2").arg(path, why));
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts during this assignment, so hasError can be asked only afterwards.
    text = decoder.decode(bytes);
    // Undecodable bytes are logged but do not fail the read.
    if (decoder.hasError())
        Logger::Warning(QStringLiteral("Notes file is not valid UTF-8; unreadable bytes replaced: %1")
                            .arg(path));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return true;
}

QChar DetectCsvDelimiter(const QString& text, int maxLines)
{
    const QStringList lines = SampleLines(text, maxLines);
    QChar best = u',';
    int bestCount = 0;
    if (lines.isEmpty())
        return best;
    for (const QChar candidate : candidateDelimiters) {
        const int first = CountOutsideQuotes(lines.first(), candidate);
        if (first == 0)
            continue;
        bool consistent = true;
        for (const QString& line : lines) {
            if (CountOutsideQuotes(line, candidate) != first) {
                consistent = false;
                break;
            }
        }
        // Strictly greater, so on a tie the earlier candidate stays.
        if (consistent && first > bestCount) {
            best = candidate;
            bestCount = first;
        }
    }
    return best;
}

QList<QStringList> SplitCsvRows(const QString& text, QChar delimiter, int* openQuoteLine)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool inQuotes = false;
    int line = 1;
    int quoteLine = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Counted before the quote state is looked at, so line feeds inside quotes count too and
        // quoteLine is a line of the text, not a row number.
        if (c == u'\n')
            ++line;
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // A quote opens anywhere in a field, not just at its start: ab"c,d"e gives the single
            // field abc,de.
            inQuotes = true;
            quoteLine = line;
        } else if (c == delimiter) {
            row.append(field);
            field.clear();
        } else if (c == u'\n') {
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    // Ends a last row without a line feed. A text ending in a delimiter, such as a, still gets its
    // empty last field.
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    if (openQuoteLine)
        *openQuoteLine = inQuotes ? quoteLine : 0;
    return rows;
}

QString NormalizeNoteText(const QString& text)
{
    static const QRegularExpression lineFeeds(QStringLiteral("\n+"));
    QString normalized = text;
    // Runs shrink to one line feed before the doubling; three in a row would otherwise become six
    // instead of two.
    normalized.replace(lineFeeds, QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\n'), QLatin1String("\n\n"));
    return normalized;
}

} // namespace NotesCsv
