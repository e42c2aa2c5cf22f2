#include "ui/sidebar/NotePreviewPart.h"

#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

#include <algorithm>

namespace {

bool IsBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

// A table's delimiter row: cells of dashes with optional alignment colons,
// with at least one pipe.
bool IsDelimiterRow(QStringView line)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$)"));
    return line.contains(QLatin1Char('|')) && pattern.match(line).hasMatch();
}

// The row with its first columns only; true when something was left out.
bool CutRow(QStringView line, int columns, QString& out)
{
    const bool leading = line.trimmed().startsWith(QLatin1Char('|'));
    const int keep = columns + (leading ? 1 : 0); // pipes up to the last kept cell's end
    int pipes = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (line.at(i) == QLatin1Char('|') && ++pipes == keep) {
            const bool more = !line.mid(i + 1).trimmed().isEmpty();
            out = line.left(i + 1).toString();
            return more;
        }
    }
    out = line.toString();
    return false;
}

} // namespace

NotePreviewPart NotePreviewPart::Of(const QString& markdown, qsizetype budget)
{
    NotePreviewPart part;
    QStringList lines;
    qsizetype used = 0;
    bool inFence = false;
    bool onlyBlank = true;      // every line taken so far is blank
    int tableRows = -1;         // body rows taken of the table in progress, -1 outside one
    bool tableShortened = false; // columns of the table in progress were left out
    qsizetype pos = 0;
    while (pos <= markdown.size()) {
        qsizetype end = markdown.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = markdown.size();
        const QStringView line = QStringView(markdown).mid(pos, end - pos);
        pos = end + 1;
        const bool fenceLine = line.trimmed().startsWith(QLatin1String("```"));
        if (fenceLine)
            inFence = !inFence;
        const bool blank = !inFence && !fenceLine && IsBlank(line);

        if (tableRows >= 0 && (blank || !line.contains(QLatin1Char('|')))) {
            // The table ends here; a shortened one ends the part.
            tableRows = -1;
            if (tableShortened) {
                part.cut = true;
                part.lastWhole = false;
                break;
            }
        }
        if (!inFence && tableRows < 0 && !lines.isEmpty() && !IsBlank(lines.last()) &&
            lines.last().contains(QLatin1Char('|')) && IsDelimiterRow(line)) {
            // The row before the delimiter row is the table's header.
            QString header;
            tableShortened = CutRow(lines.last(), kTableColumns, header);
            used += header.size() - lines.last().size();
            lines.last() = header;
            QString delimiter;
            tableShortened = CutRow(line, kTableColumns, delimiter) || tableShortened;
            lines.append(delimiter);
            used += delimiter.size() + 1;
            tableRows = 0;
            continue;
        }
        if (tableRows >= 0) {
            if (tableRows == kTableRows) {
                // The rest of the table is left out, and so is what follows.
                part.cut = true;
                part.lastWhole = false;
                break;
            }
            QString row;
            tableShortened = CutRow(line, kTableColumns, row) || tableShortened;
            if (used + row.size() > 2 * budget) {
                part.cut = true;
                part.lastWhole = false;
                break;
            }
            lines.append(row);
            used += row.size() + 1;
            ++tableRows;
            continue;
        }
        if (!inFence && line.contains(QLatin1Char('|')) && pos <= markdown.size()) {
            // A table's header is taken whatever the budget when its first
            // columns are short enough; the delimiter row comes next.
            qsizetype nextEnd = markdown.indexOf(QLatin1Char('\n'), pos);
            if (nextEnd < 0)
                nextEnd = markdown.size();
            QString header;
            CutRow(line, kTableColumns, header);
            if (header.size() <= budget && IsDelimiterRow(QStringView(markdown).mid(pos, nextEnd - pos))) {
                lines.append(line.toString());
                used += line.size() + 1;
                onlyBlank = false;
                continue;
            }
        }
        if (used + line.size() > budget) {
            part.cut = true;
            if (onlyBlank) {
                // A first line longer than the budget: its beginning.
                qsizetype length = budget;
                const qsizetype space = line.left(budget).lastIndexOf(QLatin1Char(' '));
                if (space > budget / 2)
                    length = space;
                lines.append(line.left(length).toString());
                part.lastWhole = false;
            } else {
                // The line left out continues the last paragraph unless that
                // ended with a blank line.
                part.lastWhole = blank || (!inFence && IsBlank(lines.last()));
            }
            break;
        }
        lines.append(line.toString());
        used += line.size() + 1;
        onlyBlank = onlyBlank && blank;
    }
    if (tableRows >= 0 && tableShortened) {
        part.cut = true;
        part.lastWhole = false;
    }
    part.text = lines.join(QLatin1Char('\n'));
    return part;
}

bool NotePreviewPart::HasTableOver(const QString& markdown, qsizetype cells)
{
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    bool inFence = false;
    qsizetype columns = 0; // of the table in progress, 0 outside one
    qsizetype rows = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.trimmed().startsWith(QLatin1String("```")))
            inFence = !inFence;
        if (columns > 0) {
            if (inFence || IsBlank(line) || !line.contains(QLatin1Char('|'))) {
                columns = 0;
                continue;
            }
            if (++rows * columns > cells)
                return true;
            continue;
        }
        if (!inFence && i > 0 && lines.at(i - 1).contains(QLatin1Char('|')) && IsDelimiterRow(line)) {
            const QString trimmed = line.trimmed();
            columns = std::max<qsizetype>(1, trimmed.count(QLatin1Char('|')) + 1 -
                                                  (trimmed.startsWith(QLatin1Char('|')) ? 1 : 0) -
                                                  (trimmed.endsWith(QLatin1Char('|')) ? 1 : 0));
            rows = 1; // the header
            if (rows * columns > cells)
                return true;
        }
    }
    return false;
}
