#include "timeline/NotePlainText.h"

#include <QHash>
#include <QStringList>
#include <QTextDocument>

#include <algorithm>

#include <vector>

namespace {

// A character that cannot come from a note: marks a Markdown character the
// reader has used up (an emphasis or link bracket); all of them are removed
// in one pass at the end, so taking one out never moves the rest.
constexpr QChar kUsed = QChar(0xFFFF);
// How far down the open delimiters and brackets a closer looks: keeps a
// paragraph of thousands of unmatched ones linear.
constexpr int kMaxDelimiterSearch = 64;
// How far ahead the ends of a tag, an autolink or a link destination, an
// entity and a link label
// are looked for: every search stays within a bounded stretch of the text.
constexpr qsizetype kMaxAngleChars = 2048;
constexpr qsizetype kMaxEntityChars = 10;
constexpr qsizetype kMaxLabelChars = 1000;

bool IsAsciiPunct(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
           || (u >= 0x7B && u <= 0x7E);
}

bool IsPunct(QChar c)
{
    return IsAsciiPunct(c) || c.isPunct() || c.isSymbol();
}

bool IsSpaceOrEnd(QStringView s, qsizetype i)
{
    return i < 0 || i >= s.size() || s.at(i).isSpace();
}

// Leading columns of white space (a tab counts four) and where the text starts.
qsizetype Indent(QStringView line, qsizetype* textStart)
{
    qsizetype columns = 0;
    qsizetype i = 0;
    for (; i < line.size(); ++i) {
        if (line.at(i) == u' ')
            ++columns;
        else if (line.at(i) == u'\t')
            columns += 4 - columns % 4;
        else
            break;
    }
    *textStart = i;
    return columns;
}

bool IsBlank(QStringView line)
{
    for (QChar c : line)
        if (!c.isSpace())
            return false;
    return true;
}

// A run of at least `min` of one character, with only spaces among them
// (spaces: for a thematic break) and nothing after.
bool IsRunLine(QStringView text, QChar c, qsizetype min, bool spacesInside)
{
    qsizetype count = 0;
    qsizetype i = 0;
    for (; i < text.size() && (text.at(i) == c || (spacesInside && text.at(i) == u' ')); ++i)
        count += text.at(i) == c;
    if (!spacesInside)
        while (i < text.size() && text.at(i).isSpace())
            ++i;
    return count >= min && IsBlank(text.mid(i));
}

bool IsThematicBreak(QStringView text)
{
    return IsRunLine(text, u'-', 3, true) || IsRunLine(text, u'*', 3, true)
           || IsRunLine(text, u'_', 3, true);
}

// The length of an ATX heading's marker ("#" to "######" and a space or the
// end); 0 when the text is no heading.
qsizetype HeadingMarker(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n) == u'#')
        ++n;
    if (n < 1 || n > 6 || (n < text.size() && text.at(n) != u' ' && text.at(n) != u'\t'))
        return 0;
    return n;
}

// A list item's marker and the spaces after it: its length, 0 when none.
qsizetype ListMarker(QStringView text, bool* ordered, int* number)
{
    qsizetype i = 0;
    *ordered = false;
    if (!text.isEmpty() && (text.at(0) == u'-' || text.at(0) == u'*' || text.at(0) == u'+')) {
        i = 1;
    } else {
        while (i < text.size() && i < 9 && text.at(i).isDigit())
            ++i;
        if (i == 0 || i >= text.size() || (text.at(i) != u'.' && text.at(i) != u')'))
            return 0;
        *ordered = true;
        *number = text.left(i).toInt();
        ++i;
    }
    if (i < text.size() && text.at(i) != u' ' && text.at(i) != u'\t')
        return 0;
    qsizetype j = i;
    while (j < text.size() && (text.at(j) == u' ' || text.at(j) == u'\t') && j - i < 4)
        ++j;
    return j < text.size() && j - i < 5 ? j : i + (i < text.size() ? 1 : 0);
}

// A link label as definitions and references compare it.
QString NormalLabel(QStringView label)
{
    return label.toString().simplified().toCaseFolded();
}

// "[label]: destination ..." at a line's start: the label, empty when not.
QString DefinitionLabel(QStringView text)
{
    if (text.isEmpty() || text.at(0) != u'[')
        return {};
    const qsizetype close = text.indexOf(u']');
    if (close < 2 || close + 1 >= text.size() || text.at(close + 1) != u':')
        return {};
    const QStringView label = text.mid(1, close - 1);
    if (label.contains(u'[') || IsBlank(label) || IsBlank(text.mid(close + 2)))
        return {};
    return NormalLabel(label);
}

// One paragraph's (or heading's, or cell's) inline Markdown as text: code
// spans, escapes, emphasis, strike-through, links, images, autolinks and
// tags. Line ends are soft (a space) or, after two spaces or a backslash,
// hard (a new block: "\n").
class InlineReader
{
public:
    explicit InlineReader(const QHash<QString, bool>& labels_)
        : labels(labels_)
    {
    }

    QString Read(QStringView s)
    {
        out.clear();
        out.reserve(s.size());
        delimiters.clear();
        brackets.clear();
        IndexCodeRuns(s);
        qsizetype codeRun = 0;
        for (qsizetype i = 0; i < s.size();) {
            const QChar c = s.at(i);
            if (c == u'\\' && i + 1 < s.size() && IsAsciiPunct(s.at(i + 1))) {
                out += s.at(i + 1);
                i += 2;
            } else if (c == u'\\' && i + 1 < s.size() && s.at(i + 1) == u'\n') {
                out += u'\n';
                i += 2;
            } else if (c == u'\n') {
                // Two spaces before the line end make it hard.
                qsizetype end = out.size();
                while (end > 0 && out.at(end - 1) == u' ')
                    --end;
                const bool hard = out.size() - end >= 2;
                out.truncate(end);
                out += hard ? u'\n' : u' ';
                ++i;
                while (i < s.size() && (s.at(i) == u' ' || s.at(i) == u'\t'))
                    ++i;
            } else if (c == u'`') {
                i = CodeSpan(s, i, &codeRun);
            } else if (c == u'*' || c == u'_' || c == u'~') {
                i = DelimiterRun(s, i);
            } else if (c == u'[' || (c == u'!' && i + 1 < s.size() && s.at(i + 1) == u'[')) {
                brackets.push_back({out.size(), c == u'!', delimiters.size()});
                out += c;
                if (c == u'!')
                    out += u'[';
                i += c == u'!' ? 2 : 1;
            } else if (c == u']') {
                i = CloseBracket(s, i);
            } else if (c == u'<') {
                i = AngleBracket(s, i);
            } else if (c == u'&') {
                i = Entity(s, i);
            } else {
                out += c;
                ++i;
            }
        }
        while (!out.isEmpty() && out.back().isSpace() && out.back() != QChar::Nbsp)
            out.chop(1);
        QString text;
        text.reserve(out.size());
        for (QChar c : std::as_const(out))
            if (c != kUsed)
                text += c;
        return text;
    }

private:
    struct Delimiter
    {
        qsizetype pos;   // of the run's first character in out
        qsizetype count; // characters of the run not used yet
        qsizetype length; // the run's whole length
        QChar c;
        bool canOpen;
        bool canClose;
    };
    struct Bracket
    {
        qsizetype pos; // of "[" (or "!") in out
        bool image;
        size_t delimitersBefore;
    };

    // Every run of backticks by length, so that finding a code span's end
    // never scans the paragraph again.
    void IndexCodeRuns(QStringView s)
    {
        runs.clear();
        for (qsizetype i = 0; i < s.size();) {
            if (s.at(i) == u'\\' && i + 1 < s.size()) {
                i += 2;
                continue;
            }
            if (s.at(i) != u'`') {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < s.size() && s.at(j) == u'`')
                ++j;
            runs.push_back({i, j - i});
            i = j;
        }
        nextOfLength.clear();
    }

    qsizetype CodeSpan(QStringView s, qsizetype i, qsizetype* runIndex)
    {
        while (*runIndex < qsizetype(runs.size()) && runs[*runIndex].first < i)
            ++*runIndex;
        const qsizetype length = runs[*runIndex].second;
        // The next run of the same length: each length's cursor only moves on.
        qsizetype& next = nextOfLength[length];
        if (next <= *runIndex)
            next = *runIndex + 1;
        while (next < qsizetype(runs.size()) && runs[next].second != length)
            ++next;
        ++*runIndex;
        if (next >= qsizetype(runs.size())) {
            out += s.mid(i, length).toString(); // no end: the backticks are text
            return i + length;
        }
        const qsizetype from = i + length;
        QString code = s.mid(from, runs[next].first - from).toString();
        code.replace(u'\n', u' ');
        if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' && !IsBlank(code))
            code = code.mid(1, code.size() - 2);
        out += code;
        const qsizetype end = runs[next].first + length;
        while (*runIndex < qsizetype(runs.size()) && runs[*runIndex].first < end)
            ++*runIndex;
        return end;
    }

    qsizetype DelimiterRun(QStringView s, qsizetype i)
    {
        const QChar c = s.at(i);
        qsizetype j = i;
        while (j < s.size() && s.at(j) == c)
            ++j;
        const qsizetype length = j - i;
        const QChar before = i > 0 ? s.at(i - 1) : QChar(u' ');
        const QChar after = j < s.size() ? s.at(j) : QChar(u' ');
        const bool leftFlanking = !IsSpaceOrEnd(s, j)
                                  && (!IsPunct(after) || IsSpaceOrEnd(s, i - 1) || IsPunct(before));
        const bool rightFlanking = !IsSpaceOrEnd(s, i - 1)
                                   && (!IsPunct(before) || IsSpaceOrEnd(s, j) || IsPunct(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        if (c == u'_') {
            canOpen = leftFlanking && (!rightFlanking || IsPunct(before));
            canClose = rightFlanking && (!leftFlanking || IsPunct(after));
        }
        if (c == u'~' && length > 2) {
            canOpen = canClose = false; // strike-through takes one or two
        }
        Delimiter closer{out.size(), length, length, c, canOpen, canClose};
        out += s.mid(i, length).toString();
        if (canClose)
            MatchCloser(closer);
        if (closer.count > 0 && canOpen)
            delimiters.push_back(closer);
        return j;
    }

    void MatchCloser(Delimiter& closer)
    {
        qsizetype searched = 0;
        for (qsizetype k = qsizetype(delimiters.size()) - 1;
             k >= 0 && closer.count > 0 && searched < kMaxDelimiterSearch; --k, ++searched) {
            Delimiter& opener = delimiters[k];
            if (opener.c != closer.c || !opener.canOpen)
                continue;
            if (closer.c == u'~' && opener.length != closer.length)
                continue;
            // The rule of three: a run that both opens and closes matches
            // only when the lengths do not add up to a multiple of three.
            if (closer.c != u'~' && (opener.canClose || closer.canOpen)
                && (opener.length + closer.length) % 3 == 0
                && !(opener.length % 3 == 0 && closer.length % 3 == 0))
                continue;
            const qsizetype used = closer.c == u'~' ? closer.count
                                                     : (opener.count >= 2 && closer.count >= 2 ? 2 : 1);
            for (qsizetype u = 0; u < used; ++u) {
                out[opener.pos + opener.count - 1 - u] = kUsed;
                out[closer.pos + (closer.length - closer.count) + u] = kUsed;
            }
            opener.count -= used;
            closer.count -= used;
            // What opened between the two can no longer close anything.
            delimiters.resize(size_t(opener.count > 0 ? k + 1 : k));
            k = qsizetype(delimiters.size());
            searched = 0;
        }
    }

    // "]" ends a link or image when a destination or a known label follows.
    qsizetype CloseBracket(QStringView s, qsizetype i)
    {
        if (brackets.empty()) {
            out += u']';
            return i + 1;
        }
        const Bracket open = brackets.back();
        brackets.pop_back();
        qsizetype end = -1;
        if (i + 1 < s.size() && s.at(i + 1) == u'(') {
            // An inline destination: up to the ")" that balances the "(".
            int depth = 0;
            for (qsizetype j = i + 1; j < s.size() && j - i < kMaxAngleChars; ++j) {
                if (s.at(j) == u'\\') {
                    ++j;
                } else if (s.at(j) == u'(') {
                    ++depth;
                } else if (s.at(j) == u')' && --depth == 0) {
                    end = j + 1;
                    break;
                }
            }
        } else {
            const qsizetype labelStart = open.pos + (open.image ? 2 : 1);
            if (i + 1 < s.size() && s.at(i + 1) == u'[') {
                const qsizetype found = s.mid(i + 2, kMaxLabelChars).indexOf(u']');
                const qsizetype close = found < 0 ? -1 : i + 2 + found;
                if (close > 0) {
                    QString label = s.mid(i + 2, close - i - 2).toString();
                    if (label.isEmpty())
                        label = out.mid(labelStart);
                    if (labels.contains(NormalLabel(label)))
                        end = close + 1;
                }
            } else if (labels.contains(NormalLabel(out.mid(labelStart)))) {
                end = i + 1;
            }
        }
        if (end < 0) {
            out += u']';
            return i + 1;
        }
        if (open.image) {
            // An image is an object in the document: one replacement
            // character in its text, whatever its description.
            out.truncate(open.pos);
            out += QChar::ObjectReplacementCharacter;
            delimiters.resize(std::min(delimiters.size(), open.delimitersBefore));
        } else {
            out[open.pos] = kUsed;
            // No link inside a link: the brackets before this one stay text.
            brackets.clear();
        }
        return end;
    }

    // An autolink ("<https://...>", "<name@host>") gives its address; an
    // HTML tag gives nothing; anything else is text.
    qsizetype AngleBracket(QStringView s, qsizetype i)
    {
        const qsizetype found = s.mid(i + 1, kMaxAngleChars).indexOf(u'>');
        const qsizetype close = found < 0 ? -1 : i + 1 + found;
        if (close < 0) {
            out += u'<';
            return i + 1;
        }
        const QStringView inner = s.mid(i + 1, close - i - 1);
        const bool spaced = inner.contains(u' ') || inner.contains(u'\n') || inner.contains(u'<');
        const qsizetype colon = inner.indexOf(u':');
        bool scheme = colon >= 2 && colon <= 32 && inner.at(0).isLetter();
        for (qsizetype k = 1; scheme && k < colon; ++k) {
            const QChar c = inner.at(k);
            scheme = c.isLetterOrNumber() || c == u'+' || c == u'.' || c == u'-';
        }
        if (!spaced && (scheme || (inner.contains(u'@') && !inner.startsWith(u'@')))) {
            out += inner.toString();
            return close + 1;
        }
        const bool tag = !inner.isEmpty() && !inner.contains(u'<')
                         && (inner.at(0).isLetter()
                             || (inner.size() > 1 && inner.at(0) == u'/' && inner.at(1).isLetter()));
        if (tag)
            return close + 1;
        out += u'<';
        return i + 1;
    }

    qsizetype Entity(QStringView s, qsizetype i)
    {
        static const QHash<QString, QChar> named = {
            {QStringLiteral("amp"), u'&'},  {QStringLiteral("lt"), u'<'},
            {QStringLiteral("gt"), u'>'},   {QStringLiteral("quot"), u'"'},
            {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), QChar::Nbsp},
        };
        const qsizetype found = s.mid(i + 1, kMaxEntityChars).indexOf(u';');
        const qsizetype semicolon = found < 0 ? -1 : i + 1 + found;
        if (semicolon > i + 1) {
            const QStringView name = s.mid(i + 1, semicolon - i - 1);
            if (name.startsWith(u'#')) {
                bool ok = false;
                const uint code = name.startsWith(u"#x") || name.startsWith(u"#X")
                                      ? name.mid(2).toUInt(&ok, 16)
                                      : name.mid(1).toUInt(&ok, 10);
                if (ok) {
                    const char32_t ucs = code == 0 || code > 0x10FFFF ? 0xFFFD : char32_t(code);
                    out += QString::fromUcs4(&ucs, 1);
                    return semicolon + 1;
                }
            } else if (const auto it = named.constFind(name.toString()); it != named.cend()) {
                out += *it;
                return semicolon + 1;
            }
        }
        out += u'&';
        return i + 1;
    }

    const QHash<QString, bool>& labels;
    QString out;
    std::vector<Delimiter> delimiters;
    std::vector<Bracket> brackets;
    std::vector<std::pair<qsizetype, qsizetype>> runs; // backtick runs: position, length
    QHash<qsizetype, qsizetype> nextOfLength;
};

// The weight Qt's reader costs the square of: lines and the characters that
// start inline pieces.
qsizetype Weight(const QString& markdown)
{
    qsizetype weight = 0;
    for (QChar c : markdown) {
        switch (c.unicode()) {
        case u'\n': case u'*': case u'_': case u'~': case u'[': case u']':
        case u'`': case u'<': case u'&': case u'\\': case u'!':
            ++weight;
            break;
        default:
            break;
        }
    }
    return weight;
}

// A document starts with one empty block, which the first paragraph, heading,
// item or code line takes over; a rule or a table adds blocks of its own and
// leaves that first one empty before it.
void KeepFirstBlock(QStringList& blocks)
{
    if (blocks.isEmpty())
        blocks += QString();
}

// What QTextDocument::toPlainText makes of separators and no-break spaces.
QString AsDocumentText(QString text)
{
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    return text;
}

} // namespace

QString NotePlainText::FromMarkdown(const QString& markdown)
{
    return Weight(markdown) <= maxQtReaderWeight ? FromMarkdownQt(markdown)
                                                 : FromMarkdownLinear(markdown);
}

QString NotePlainText::FromMarkdownQt(const QString& markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    return document.toPlainText();
}

QString NotePlainText::FromMarkdownLinear(const QString& markdown)
{
    QStringList lines = markdown.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);

    // Link definitions give no text but make "[label]" references links.
    QHash<QString, bool> labels;
    std::vector<bool> definition(size_t(lines.size()), false);
    {
        bool fence = false;
        bool previousBlank = true;
        for (qsizetype n = 0; n < lines.size(); ++n) {
            qsizetype start = 0;
            const qsizetype indent = Indent(lines[n], &start);
            const QStringView text = QStringView(lines[n]).mid(start);
            if (indent < 4 && (text.startsWith(u"```") || text.startsWith(u"~~~")))
                fence = !fence;
            if (!fence && indent < 4 && previousBlank) {
                const QString label = DefinitionLabel(text);
                if (!label.isEmpty()) {
                    labels.insert(label, true);
                    definition[size_t(n)] = true;
                    continue; // a definition may follow another
                }
            }
            previousBlank = IsBlank(text);
        }
    }

    InlineReader reader(labels);
    QStringList blocks;
    QString paragraph;
    bool inParagraph = false;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    qsizetype fenceIndent = 0;
    bool inTable = false;
    bool inList = false;      // list items came since the last paragraph outside one
    bool previousBlank = true;

    const auto endParagraph = [&] {
        if (inParagraph)
            blocks += reader.Read(paragraph).split(u'\n');
        paragraph.clear();
        inParagraph = false;
    };

    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        if (!fenceChar.isNull()) {
            qsizetype start = 0;
            const qsizetype indent = Indent(line, &start);
            if (indent < 4 && IsRunLine(line.mid(start), fenceChar, fenceLength, false)) {
                fenceChar = QChar();
                continue;
            }
            // The fence's own indent is taken off its lines.
            qsizetype drop = 0;
            while (drop < fenceIndent && drop < line.size() && line.at(drop) == u' ')
                ++drop;
            blocks += line.mid(drop).toString();
            continue;
        }
        if (definition[size_t(n)]) {
            endParagraph();
            continue;
        }
        // Quote markers go; what they hold is read as any other line.
        qsizetype start = 0;
        qsizetype indent = Indent(line, &start);
        bool quoted = false;
        while (indent < 4 && start < line.size() && line.at(start) == u'>') {
            line = line.mid(start + 1);
            if (!line.isEmpty() && line.at(0) == u' ')
                line = line.mid(1);
            indent = Indent(line, &start);
            quoted = true;
        }
        QStringView text = line.mid(start);
        if (IsBlank(text)) {
            endParagraph();
            if (inTable)
                blocks += QString(); // the block after a table
            inTable = false;
            previousBlank = true;
            continue;
        }
        const bool afterBlank = previousBlank;
        previousBlank = false;
        if (afterBlank && indent == 0)
            inList = false; // a list item goes on only while indented
        if (indent >= 4 && !inParagraph && !quoted && !inList) {
            blocks += line.mid(std::min<qsizetype>(start, 4)).toString(); // indented code
            continue;
        }
        if (indent < 4 && (text.startsWith(u"```") || text.startsWith(u"~~~"))) {
            endParagraph();
            fenceChar = text.at(0);
            fenceLength = 0;
            while (fenceLength < text.size() && text.at(fenceLength) == fenceChar)
                ++fenceLength;
            fenceIndent = indent;
            continue;
        }
        if (inParagraph && indent < 4
            && (IsRunLine(text, u'=', 1, false) || IsRunLine(text, u'-', 1, false))) {
            endParagraph(); // the paragraph was a heading; its underline gives nothing
            continue;
        }
        if (indent < 4 && IsThematicBreak(text)) {
            endParagraph();
            KeepFirstBlock(blocks);
            blocks += QString();
            continue;
        }
        if (const qsizetype marker = indent < 4 ? HeadingMarker(text) : 0) {
            endParagraph();
            QStringView heading = text.mid(marker).trimmed();
            // An optional closing run of "#" after a space.
            qsizetype end = heading.size();
            while (end > 0 && heading.at(end - 1) == u'#')
                --end;
            if (end == 0 || heading.at(end - 1) == u' ')
                heading = heading.left(end).trimmed();
            blocks += reader.Read(heading);
            continue;
        }
        bool ordered = false;
        int number = 0;
        const qsizetype listMarker = ListMarker(text, &ordered, &number);
        const bool itemAllowed =
            inList || (indent < 4
                       && (!inParagraph || (!IsBlank(text.mid(listMarker)) && (!ordered || number == 1))));
        if (listMarker > 0 && itemAllowed) {
            endParagraph();
            inList = true;
            text = text.mid(listMarker);
            if (text.startsWith(u"[ ] ") || text.startsWith(u"[x] ") || text.startsWith(u"[X] "))
                text = text.mid(4);
            if (IsBlank(text))
                continue; // an empty item gives no line
        }
        // A table: a header row with "|" over a row of dashes; each cell is a block.
        const bool tableStart = !inParagraph && text.contains(u'|') && n + 1 < lines.size()
                                && lines[n + 1].contains(u'-')
                                && IsRunLine(QString(lines[n + 1]).remove(u'|').remove(u':').trimmed(),
                                             u'-', 1, true);
        if (inTable || tableStart) {
            endParagraph();
            if (tableStart)
                KeepFirstBlock(blocks);
            QStringView row = text.trimmed();
            if (row.startsWith(u'|'))
                row = row.mid(1);
            if (row.endsWith(u'|'))
                row = row.chopped(1);
            for (QStringView cell : row.split(u'|'))
                blocks += reader.Read(cell.trimmed());
            if (tableStart)
                ++n; // the row of dashes
            inTable = true;
            continue;
        }
        if (inParagraph)
            paragraph += u'\n';
        paragraph += text;
        inParagraph = true;
    }
    endParagraph();
    if (inTable)
        blocks += QString();
    return AsDocumentText(blocks.join(u'\n'));
}
