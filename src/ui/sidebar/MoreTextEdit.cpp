#include "ui/sidebar/MoreTextEdit.h"

#include "ui/sidebar/NotePreviewPart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString moreLink = QStringLiteral("[more...](more)");

QString WithLink(const QString& text)
{
    return text.isEmpty() ? moreLink : text + QStringLiteral("\n\n") + moreLink;
}

} // namespace

MoreTextEdit::MoreTextEdit(QWidget* parent)
    : NoteTextEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setMouseTracking(true);
}

// Qt's Markdown reader inserts a paragraph line by line, and outside an edit
// block every insertion lays out the paragraph so far: a paragraph of many
// lines would cost the square of its length. In one edit block the text is
// laid out once, when the block ends.
void MoreTextEdit::Show(const QString& text)
{
    QTextCursor block(document());
    block.beginEditBlock();
    setMarkdown(text);
    block.endEditBlock();
}

void MoreTextEdit::SetMarkdown(const QString& text)
{
    markdown = text;
    FitText();
}

QStringList MoreTextEdit::SplitParagraphs(const QString& text)
{
    QStringList paragraphs;
    QStringList current;
    bool inFence = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("```")))
            inFence = !inFence;
        if (inFence || !trimmed.isEmpty()) {
            current.append(line);
        } else if (!current.isEmpty()) {
            paragraphs.append(current.join(QLatin1Char('\n')));
            current.clear();
        }
    }
    if (!current.isEmpty())
        paragraphs.append(current.join(QLatin1Char('\n')));
    return paragraphs;
}

int MoreTextEdit::Measure(const QString& text, bool withLink)
{
    return Measure(withLink ? WithLink(text) : text);
}

int MoreTextEdit::Measure(const QString& shownText)
{
    Show(shownText);
    return int(std::ceil(document()->size().height()));
}

// How many characters of a note the preview lays out: four times what the
// viewport could hold in its narrowest characters, so that every whole
// paragraph that can fit is inside.
qsizetype MoreTextEdit::PreviewBudget() const
{
    const QFontMetricsF metrics(document()->defaultFont());
    const double charWidth = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('i')));
    const double lineHeight = std::max(1.0, metrics.lineSpacing());
    const auto perLine = qsizetype(viewport()->width() / charWidth) + 1;
    const auto lines = qsizetype(viewport()->height() / lineHeight) + 1;
    return std::clamp<qsizetype>(4 * perLine * lines, kMinPreviewBudget, kMaxPreviewBudget);
}

// The whole note when it fits; otherwise the most whole paragraphs that fit
// together with the link (found by halving), or when not even the first
// does, the start of the first. Only the note's leading part that a card
// could show is ever laid out.
void MoreTextEdit::FitText()
{
    if (viewport()->width() <= 0 || viewport()->height() <= 0)
        return;
    const int available = viewport()->height();
    const NotePreviewPart part = NotePreviewPart::Of(markdown, PreviewBudget());
    if (!part.cut && Measure(markdown, false) <= available) {
        truncated = false;
        return; // the widget shows the whole note already
    }
    QStringList paragraphs = SplitParagraphs(part.text);
    if (!part.lastWhole && paragraphs.size() > 1)
        paragraphs.removeLast(); // shown only as the first paragraph
    const auto firstParagraphs = [&paragraphs](qsizetype count) {
        return paragraphs.mid(0, count).join(QStringLiteral("\n\n"));
    };
    qsizetype lo = 0;
    qsizetype hi = paragraphs.size();
    qsizetype best = 0;
    QString shown; // what the widget holds now, to spare the last layout
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const QString candidate = WithLink(firstParagraphs(mid));
        shown = candidate;
        if (Measure(candidate) > available) {
            hi = mid - 1;
        } else {
            best = mid;
            lo = mid + 1;
        }
    }
    truncated = true;
    if (best == 0 && !paragraphs.isEmpty()) {
        // Not even the first paragraph fits with the link: its start does.
        ShowStartOf(paragraphs.first(), available);
        return;
    }
    const QString result = WithLink(firstParagraphs(best));
    if (result != shown)
        Show(result);
}

namespace {

// The largest k in 1..count for which fits(k) holds, 0 when fits(1) does not;
// fits must hold for every k below one it holds for. The search doubles k
// from 1 before it halves, so that the texts it measures stay near the size
// that fits, however long the whole one is.
template <class Fits> qsizetype LargestFitting(qsizetype count, Fits fits)
{
    if (count < 1 || !fits(1))
        return 0;
    qsizetype lo = 1; // fits
    qsizetype hi = count + 1; // does not fit, or beyond the end
    while (lo * 2 < hi) {
        if (!fits(lo * 2)) {
            hi = lo * 2;
            break;
        }
        lo *= 2;
    }
    while (hi - lo > 1) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// A start of a paragraph as Markdown of its own: a fenced block left open by
// the cut is closed again, or it would take in the link.
QString ClosedStart(const QStringList& lines)
{
    bool inFence = false;
    for (const QString& line : lines)
        if (line.trimmed().startsWith(QLatin1String("```")))
            inFence = !inFence;
    const QString text = lines.join(QLatin1Char('\n'));
    return inFence ? text + QStringLiteral("\n```") : text;
}

} // namespace

// The paragraph's first lines that fit above the link; when not even its
// first line does, that line's first words, or else its first characters.
// The link is then always shown whole below them (alone when nothing fits).
void MoreTextEdit::ShowStartOf(const QString& paragraph, int available)
{
    const QStringList lines = paragraph.split(QLatin1Char('\n'));
    const auto fits = [this, available](const QString& start) {
        return Measure(WithLink(start)) <= available;
    };
    QString start;
    const qsizetype lineCount = LargestFitting(lines.size() - 1, [&](qsizetype count) {
        return fits(ClosedStart(lines.mid(0, count)));
    });
    if (lineCount > 0) {
        start = ClosedStart(lines.mid(0, lineCount));
    } else {
        const QString first = lines.first();
        QList<qsizetype> wordEnds; // a cut before each space that follows a word
        for (qsizetype i = 1; i < first.size(); ++i)
            if (first.at(i).isSpace() && !first.at(i - 1).isSpace())
                wordEnds.append(i);
        const qsizetype words = LargestFitting(wordEnds.size(), [&](qsizetype count) {
            return fits(first.left(wordEnds.at(count - 1)));
        });
        if (words > 0) {
            start = first.left(wordEnds.at(words - 1));
        } else {
            const qsizetype firstWord = wordEnds.isEmpty() ? first.size() : wordEnds.first();
            const qsizetype chars = LargestFitting(firstWord - 1, [&](qsizetype count) {
                return fits(first.left(count));
            });
            start = first.left(chars);
        }
    }
    Show(WithLink(start));
}

// What the preview shows was fitted to the old size and is fitted anew: the
// text edit's own relayout of it at the new width is spared. That text may be
// far longer than what fits now (a card is made at a default size of 640 x
// 480 before the list gives it its own), and the line breaker searches a long
// unbroken word for a word boundary again on every line.
void MoreTextEdit::resizeEvent(QResizeEvent* event)
{
    document()->clear();
    NoteTextEdit::resizeEvent(event);
    FitText();
}

void MoreTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    const bool overLink = !anchorAt(event->position().toPoint()).isEmpty();
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    NoteTextEdit::mouseMoveEvent(event);
}

void MoreTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && anchorAt(event->position().toPoint()) == QLatin1String("more")) {
        emit MoreClicked();
        return;
    }
    NoteTextEdit::mouseReleaseEvent(event);
}

void MoreTextEdit::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}
