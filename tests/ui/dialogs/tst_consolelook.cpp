// lmv-test-needs: display
// The console as drawn: the warning and error tags in their colours, the rest
// of each line in the pane's text colour.

#include "app/Settings.h"
#include "ui/dialogs/ConsoleOutput.h"
#include "ui/dialogs/ConsoleWindow.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

namespace {

// Pixel totals for one rectangle. A pixel goes into one class at most, and those that fit none,
// such as background and blended glyph edges, are not counted.
struct Counts {
    int red = 0;
    int yellow = 0;
    int text = 0;
};

// Pixels of the image in the rectangle by colour class.
Counts Count(const QImage& image, const QRect& rect, const QColor& textColor)
{
    Counts counts;
    // bottom() and right() of a QRect are the last row and column inside it, hence the <=.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red and yellow both need strong red and little blue, and green decides between them:
            // (200, 40, 40) is red and (200, 200, 40) yellow. Text is tried last, within 40 of the
            // pane's colour in each channel.
            if (c.red() > 160 && c.green() < 90 && c.blue() < 90)
                ++counts.red;
            else if (c.red() > 160 && c.green() > 160 && c.blue() < 90)
                ++counts.yellow;
            else if (qAbs(c.red() - textColor.red()) < 40 && qAbs(c.green() - textColor.green()) < 40
                     && qAbs(c.blue() - textColor.blue()) < 40)
                ++counts.text;
        }
    }
    return counts;
}

} // namespace

// Writes one warning and one error to a visible console, takes a picture of the pane and counts
// coloured pixels in four rectangles: the tag and the remaining text of each line. Rectangles are
// worked out from text positions in the pane's own coordinates, then scaled to the picture's
// pixels. A tag must show its colour and nothing of the other classes, and the rest of the line
// must show just the text colour.
class TestConsoleLook : public QObject
{
    Q_OBJECT

private slots:
    void tags_are_coloured_on_screen()
    {
        settings::consoleShowOnType = 0;
        ConsoleWindow console;
        console.resize(500, 200);
        console.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        console.Warning("Cache full");
        console.Error("x");
        ConsoleOutput* output = console.GetOutput();
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        // The viewport is grabbed and not the whole widget, because cursorRect gives viewport
        // coordinates and a frame would shift them.
        const QImage image = output->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = image.devicePixelRatio();
        const QColor textColor = output->palette().color(QPalette::Text);
        const QColor base = output->palette().color(QPalette::Base);
        // Keeps the text class meaningful: a pixel within 40 of the text colour in each channel is
        // also within 40 in lightness, so a background more than 100 away cannot be counted as
        // text.
        QVERIFY(qAbs(textColor.lightness() - base.lightness()) > 100);

        const QTextDocument* document = output->document();
        // The characters from..to of a line, in viewport coordinates.
        const auto lineRect = [&](int block, int from, int to) {
            // QTextCursor wants a non-const document. The cursor is only moved and changes nothing
            // in it.
            QTextCursor cursor(const_cast<QTextDocument*>(document));
            const int start = document->findBlockByNumber(block).position();
            cursor.setPosition(start + from);
            const QRect first = output->cursorRect(cursor);
            cursor.setPosition(start + to);
            const QRect last = output->cursorRect(cursor);
            // One pixel is taken off each side so that the neighbouring character's edge stays
            // out: cursors at 10 and 80 give x 11 and width 68.
            return QRectF(first.left() + 1, first.top(), last.left() - first.left() - 2, first.height());
        };
        const auto scaled = [ratio](const QRectF& r) {
            // Rounds outwards to whole pixels, then drops the last column and row. At a ratio of
            // 1.5, x 11 and width 68 become 16.5 and 102, aligned to 16 and 103, and cut to 102.
            return QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect().adjusted(0, 0, -1, -1);
        };

        // The first tag takes 9 characters. The range 9 to 20 then holds the ten of "Cache full"
        // and one before them. The error line is split the same way at 7.
        const Counts warningTag = Count(image, scaled(lineRect(0, 0, 9)), textColor);
        const Counts warningText = Count(image, scaled(lineRect(0, 9, 20)), textColor);
        const Counts errorTag = Count(image, scaled(lineRect(1, 0, 7)), textColor);
        const Counts errorText = Count(image, scaled(lineRect(1, 7, 9)), textColor);
        QVERIFY2(warningTag.yellow > 20 && warningTag.red == 0 && warningTag.text == 0,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(warningTag.yellow).arg(warningTag.red).arg(warningTag.text)));
        QVERIFY(errorTag.red > 10 && errorTag.yellow == 0 && errorTag.text == 0);
        QVERIFY(warningText.text > 20 && warningText.yellow == 0 && warningText.red == 0);
        // The limit is much lower than for the warning, as "x" is the whole message and leaves few
        // pixels.
        QVERIFY(errorText.text > 2 && errorText.yellow == 0 && errorText.red == 0);
    }
};

QTEST_MAIN(TestConsoleLook)
#include "tst_consolelook.moc"
