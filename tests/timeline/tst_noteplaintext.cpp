// A note's Markdown as plain text: the same text Qt's Markdown import gives
// for the forms notes use, and linear in the shapes Qt's import is square on.
#include "timeline/NotePlainText.h"

#include <QElapsedTimer>
#include <QtTest>

// Each check has a _data slot that fills the rows and a slot of the same name that QtTest runs
// once for each row. The first pair stores no expected text: both readers run on the same input,
// so the result is tied to the Qt version in use.
class TestNotePlainText : public QObject
{
    Q_OBJECT

private slots:
    // The plain text against Qt's import on the forms notes use.
    void sameTextAsQtReader_data()
    {
        // QFETCH looks a column up by this name and type, so both must match in the test slot.
        QTest::addColumn<QString>("markdown");
        // Each row is a name, shown when the row fails, and the Markdown. A zero byte can't be
        // part of a row, because the text is read as a C string.
        const char* const rows[][2] = {
            {"plain", "Hello world"},
            {"heading and soft break", "# Heading\n\n**bold** and\nsoft"},
            {"lists", "- first\n- second\n\n1. one\n2. two\n\n1) x\n2) y"},
            {"emphasis", "*em* _em_ **strong** __strong__ ~~gone~~ ***both*** word*em*word"},
            {"unmatched emphasis", "**unclosed and *mixed** snake_case_word and 2*3*4 a_b_ c"},
            {"code spans", "a `code span` b ``x ` y``"},
            {"links and images", "[link](http://x.y \"title\") and ![img](a.png) and <http://auto.link> <a@b.c>"},
            {"reference links", "[ref] and [text][ref] and [nope]\n\n[ref]: http://example.com"},
            {"fenced code", "```\ncode line 1\n\n  code line 2\n```\nafter\n\n~~~\nfence\n~~~"},
            {"indented code", "    indented code\n\npara"},
            {"quotes", "> quoted\n> more\n\n> > nested\n\n> quote\nlazy"},
            {"hard breaks", "line with two spaces  \nnext line\\\nthird"},
            {"setext headings", "Setext\n===\n\nSub\n---\n\nHeading\n=======\ntext"},
            {"rules", "a\n\n---\n\nb\n\n* * *"},
            {"rule first", "---\n\nb"},
            {"escapes", "a \\*not em\\* \\[x\\]"},
            {"entities", "&amp; &lt; &#65; &#x42; &nbsp;x &bogus;"},
            {"tasks", "- [ ] task\n- [x] done"},
            {"table", "a\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nb"},
            {"html tags", "<b>bold</b> and <i>it</i>"},
            {"list continuation", "- item\n\n  continued para\n- next\n\n1. a\n\n   b"},
            {"nested list", "- a\n    - nested\n- b"},
            {"empty items", "- a\n- \n- b"},
            {"closing hashes", "# Title #\n## Sub ##  "},
            {"spaces and blanks", "trailing spaces   \n\n\n\nlead blank\ttab"},
            {"unicode", "ünïcödé *ëm* 😀 and a \u2028 separator"},
            {"windows line ends", "line\r\nwin\r\n"},
            {"empty", ""},
            {"unclosed and closed breaks", "before <br> after\n\nnext<br/>line"},
            {"html block and entities", "<div>\nblock\n</div>\n\n&copy; &#x110000; &#0;"},
            {"table with merged empty cells", "| a | b | c |\n|---|---|---|\n| 1 | | |\n| | | 2 |"},
            {"image alt with emphasis", "![a *b* c](x) and ![](y)"},
            {"list in an empty item", "- - a\n\n1. \n   - b"},
            {"code in a list and a quote", "- a\n\n  ```\n  x\n\n  ```\n> ```\n> q\n\nafter"},
            {"bare links and underline", "www.a_b_c.com http://x.y/_z_ a@b.c _u_"},
        };
        // The bytes are decoded as UTF-8, which the "unicode" row needs for its accents, emoji and
        // line separator.
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString::fromUtf8(row[1]);
    }

    void sameTextAsQtReader()
    {
        QFETCH(QString, markdown);
        QCOMPARE(NotePlainText::FromMarkdown(markdown), NotePlainText::FromMarkdownQt(markdown));
    }

    // The shapes Qt's reader costs the square of, each 100,000 pieces in one
    // paragraph: converted well within the bound (Qt's reader needs minutes).
    void heavyNotesAreLinear_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("short lines") << QStringLiteral("line %1\n") << QStringLiteral("line 0 line 1 ");
        QTest::newRow("emphasis runs") << QStringLiteral("**b%1** ") << QStringLiteral("b0 b1 ");
        QTest::newRow("links") << QStringLiteral("[a%1](u) ") << QStringLiteral("a0 a1 ");
        // With an empty expected start the text check passes for any result, so this row and the
        // next check only the time.
        QTest::newRow("link definitions") << QStringLiteral("[d%1]: http://x\n") << QString();
        QTest::newRow("unmatched openers") << QStringLiteral("*_[` <&") << QString();
    }

    void heavyNotesAreLinear()
    {
        QFETCH(QString, piece);
        QFETCH(QString, expectedStart);
        QString note;
        // A piece without %1 is added as it stands, since QString::arg warns when there is no
        // place to fill.
        for (int i = 0; i < 100000; ++i)
            note += piece.contains(QStringLiteral("%1")) ? piece.arg(i) : piece;
        // The timer starts after the note is built, so only the conversion is measured.
        QElapsedTimer timer;
        timer.start();
        const QString text = NotePlainText::FromMarkdown(note);
        // The bound is 20 seconds, and a failure prints the milliseconds taken.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
        // Only the first 40 characters go into the failure message, as the whole text can be huge.
        QVERIFY2(text.startsWith(expectedStart), qPrintable(text.left(40)));
    }
};

QTEST_MAIN(TestNotePlainText) // QGuiApplication: Qt's reader lays out with fonts
#include "tst_noteplaintext.moc"
