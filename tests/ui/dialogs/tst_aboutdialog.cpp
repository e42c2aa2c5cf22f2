// lmv-test-needs: display
// The About box: the names, version and year filled in, the sizes and the
// font family replaced, and the title drawn large.

#include "app/Settings.h"
#include "ui/dialogs/AboutDialog.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

// Height of the inked rows of a widget's picture (the background colour
// taken from its top-left corner).
int InkHeight(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    // The corner pixel must be free of text, as every pixel that differs from it counts as ink.
    const QRgb background = image.pixel(0, 0);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                if (top < 0)
                    top = y;
                // Overwritten by each inked row, so it ends on the lowest one. One differing pixel
                // is enough for a row, and the rest of it is skipped.
                bottom = y;
                break;
            }
        }
    }
    // Both ends count: ink from row 4 to row 15 is 12 high. A blank picture gives 0. The unit is
    // image pixels, so compare only widgets drawn at the same scale.
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace

// Builds the About box and checks it at three levels: the finished texts, the templates they are
// made from, and the pixels drawn. The text test looks for leftover placeholders and for the
// values put in their place, and the template test proves that those placeholders were there to
// replace. The drawing test measures ink heights, because a size written in the HTML does not show
// that the label was drawn that large. The last test covers closing with the OK button.
class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other tests, so the fonts are set up before the first
    // dialog is built and settings::generalFont is read.
    void initTestCase() { settings::InitFonts(); }

    void texts_are_filled_in()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Lumivane Vessa 2"));
        QCOMPARE(dialog.GetVersionLabel()->text(), QStringLiteral("1.7.2"));
        const QString title = dialog.GetTitleLabel()->text();
        const QString credits = dialog.GetCreditsEdit()->toHtml();
        const QString plain = dialog.GetCreditsEdit()->toPlainText();
        const QString family = settings::generalFont.family();
        QVERIFY(!family.isEmpty());

        // The placeholders are searched without their angle brackets, so a leftover is found both
        // in the escaped HTML and in the plain text.
        for (const QString& text : {title, credits, plain}) {
            for (const char* placeholder : {"Application Name", "Year", "qt_version", "Segoe UI"})
                QVERIFY2(!text.contains(placeholder), placeholder);
        }
        QVERIFY(title.contains("Lumivane Vessa 2"));
        QVERIFY(title.contains("font-size:20pt;"));
        // The size must be replaced everywhere in the title. A 12pt left beside the 20pt would
        // mean one place was missed.
        QVERIFY(!title.contains("font-size:12pt;"));
        QVERIFY(title.contains(family));
        QVERIFY(credits.contains(family));
        // Every piece of the credits is at 12pt where the text says 9pt (the
        // document's own default font may be 9pt on this system).
        int fragments = 0;
        for (QTextBlock block = dialog.GetCreditsEdit()->document()->begin(); block.isValid(); block = block.next()) {
            // A fragment is a run of text with one format, so a single word left at the old size
            // or family shows up as its own fragment.
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Runs of blanks show nothing, so their format is not held to the rule.
                if (fragment.text().trimmed().isEmpty())
                    continue;
                QCOMPARE(fragment.charFormat().fontPointSize(), 12.0);
                // The family is a list of fallbacks, and the first one is the one asked for.
                QCOMPARE(fragment.charFormat().fontFamilies().toStringList().value(0), family);
                ++fragments;
            }
        }
        // Without a lower limit the loop would also pass on an empty document, having compared
        // nothing.
        QVERIFY(fragments >= 5);
        QVERIFY(plain.contains("Lumivane Vessa 2"));
        QVERIFY(plain.contains(QString::number(QDate::currentDate().year())));
        // qVersion() is the version of the Qt library in use at run time, not the one compiled
        // against.
        QVERIFY(plain.contains(QStringLiteral("Qt ") + qVersion()));
        QVERIFY(plain.contains("FFmpeg"));
        QVERIFY(plain.contains("Rubber Band"));
        QVERIFY(dialog.GetCreditsEdit()->isReadOnly());
        QCOMPARE(dialog.GetCreditsEdit()->document()->defaultFont().family(), family);
    }

    void the_templates_hold_the_placeholders()
    {
        // What the replacements above work on: without these the test above
        // would pass on any text.
        QVERIFY(AboutDialog::TitleTemplate().contains("&lt;Application Name&gt;"));
        // The title starts at 12pt and the credits at 9pt, which the dialog turns into 20pt and
        // 12pt.
        QVERIFY(AboutDialog::TitleTemplate().contains("font-size:12pt;"));
        for (const char* placeholder : {"&lt;Application Name&gt;", "&lt;Year&gt;", "&lt;qt_version&gt;",
                                        "font-size:9pt;", "'Segoe UI'"})
            QVERIFY2(AboutDialog::CreditsTemplate().contains(placeholder), placeholder);
    }

    void title_is_drawn_taller_than_the_version()
    {
        AboutDialog dialog;
        dialog.show();
        // The labels get their final sizes when the window is laid out and shown, so they are
        // measured after that.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int titleInk = InkHeight(dialog.GetTitleLabel());
        const int versionInk = InkHeight(dialog.GetVersionLabel());
        // Zero would mean that nothing was drawn, and then almost any title would pass the
        // comparison below.
        QVERIFY(versionInk > 0);
        // The title must be more than one and a half times as tall: for a version 10 pixels high,
        // 16 or more. The expected ratio of the fonts is larger, which leaves room for different
        // letter shapes.
        QVERIFY2(titleInk > versionInk * 3 / 2, qPrintable(QStringLiteral("%1 vs %2").arg(titleInk).arg(versionInk)));
    }

    void ok_hides_and_keeps_the_instance()
    {
        AboutDialog dialog;
        // open() returns at once, unlike exec(), so the test can go on to click the button.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton* ok = dialog.findChild<QPushButton*>("okButton");
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        // Still a valid object after OK: it is hidden and not deleted, and can be asked for its
        // result.
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
