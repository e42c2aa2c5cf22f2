// "Settings..." of the preferences' Export page: the codec and image-sequence
// options it shows for the chosen format and what it hands back on closing.
#include "PreferencesFixture.h"

#include "app/Settings.h"

#include <QButtonGroup>
#include <QDialog>
#include <QRadioButton>

namespace {

// What the dialog showed: its title, then each combo's current text (or
// "<none>") or the checked radio's text and the padding.
QStringList Describe(QWidget* dialog)
{
    // The title goes first, then the combos, the radios and the spin boxes, so every expected list
    // in the data rows has to follow that order.
    QStringList shown{dialog->windowTitle()};
    for (auto* combo : dialog->findChildren<QComboBox*>())
        shown.append(combo->currentIndex() < 0 ? QStringLiteral("<none>") : combo->currentText());
    for (auto* radio : dialog->findChildren<QRadioButton*>()) {
        if (radio->isChecked())
            shown.append(radio->text());
    }
    for (auto* spin : dialog->findChildren<QSpinBox*>())
        shown.append(QString::number(spin->value()));
    return shown;
}

// Changes made before closing: combos to their last item, the last radio
// on, the padding to its maximum.
void EditAll(QWidget* dialog)
{
    // An empty combo would get index -1, which Qt takes as "no selection".
    for (auto* combo : dialog->findChildren<QComboBox*>())
        combo->setCurrentIndex(combo->count() - 1);
    const auto radios = dialog->findChildren<QRadioButton*>();
    // last() must not be called on an empty list, and this helper also runs on a dialog whose
    // options are combos. Checking one radio of an exclusive group unchecks the others.
    if (!radios.isEmpty())
        radios.last()->setChecked(true);
    for (auto* spin : dialog->findChildren<QSpinBox*>())
        spin->setValue(spin->maximum());
}

} // namespace

// Runs the settings dialog through the preferences window. Each case writes the stored settings,
// shows the preferences, opens the dialog and then ends the preferences with OK or Cancel. A value
// therefore travels from the settings to the dialog, back to the preferences as a working value,
// and into the settings only at OK.
class TestVideoCodecSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row carries all four values although a dialog shows only two of them. A codec row thus
    // also proves that padding and numbering stay as they were, and a sequence row does the same
    // for quality and preset.
    void settingsDialog_data()
    {
        // Working values: quality, preset, padding, numbering.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("result");
        // Shown in the dialogs as "Medium" (2), "Very Fast" (4), padding 3 and "One Based" (1).
        const QList<int> plain{2, 4, 3, 1};
        QTest::newRow("mov closed unchanged")
            << "mov" << plain << false << false
            << QStringList{"Codec Settings (h264)", "Medium", "Very Fast"} << plain;
        // Quality 7 matches no item, so the combo shows nothing, and closing turns the value into
        // 0. Preset 1 has an item, "Slow", and survives.
        QTest::newRow("quality with no item")
            << "mp4" << QList<int>{7, 1, 4, 0} << false << false
            << QStringList{"Codec Settings (h264)", "<none>", "Slow"} << QList<int>{0, 1, 4, 0};
        // EditAll moves quality from 2 to 3 and preset from 4 to 5, the last items. Escape does
        // not undo that; only Cancel in the preferences does.
        QTest::newRow("escape keeps codec choices")
            << "mp4" << plain << true << true << QStringList{"Codec Settings (h264)", "Medium", "Very Fast"}
            << QList<int>{3, 5, 3, 1};
        QTest::newRow("png closed unchanged")
            << "png" << plain << false << false << QStringList{"Image Sequence Settings", "One Based", "3"} << plain;
        // Unlike an unknown quality, numbering 5 falls back visibly: "Zero Based" is already
        // checked when the dialog opens, and 0 is what OK stores.
        QTest::newRow("numbering out of range")
            << "jpg" << QList<int>{2, 4, 3, 5} << false << false
            << QStringList{"Image Sequence Settings", "Zero Based", "3"} << QList<int>{2, 4, 3, 0};
        // Padding goes from 3 to its maximum 6 and numbering from 1 to 2, the last radio.
        QTest::newRow("escape keeps sequence choices")
            << "png" << plain << true << true << QStringList{"Image Sequence Settings", "One Based", "3"}
            << QList<int>{2, 4, 6, 2};
    }

    void settingsDialog()
    {
        QFETCH(QString, format);
        QFETCH(QList<int>, stored);
        QFETCH(bool, edit);
        QFETCH(bool, escape);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, result);

        PreferencesFixture f;
        // Written before Show(), so the page already finds the row's values when it opens.
        settings::exportFileFormat = format;
        settings::h264Quality = stored[0];
        settings::h264Preset = stored[1];
        settings::exportImagePadding = stored[2];
        settings::exportImageNumberingType = stored[3];
        f.Show();

        QStringList seen;
        // Has to be in place before the click, because the callback plays the user while the
        // dialog is up. It captures by reference, so the row's values and "seen" must outlive it.
        testsupport::DialogAnswers dialogs({[&](QDialog& modal) {
            // QDialog turns a close into reject() only while it is visible, so the dialog is shown
            // before anything else happens to it.
            modal.show();
            // Read before EditAll, so that it records the stored values and not the edited ones.
            seen = Describe(&modal);
            if (edit)
                EditAll(&modal);
            if (escape)
                QTest::keyClick(&modal, Qt::Key_Escape);
            else
                modal.close();
            return modal.result();
        }});
        QTest::mouseClick(f.Find("exportCodecSettingsBtn"), Qt::LeftButton);
        // Checked first, so a click that opened nothing fails here and not as a puzzling
        // difference between text lists.
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(seen, shown);
        // The values reach the settings only at OK.
        QCOMPARE(settings::h264Quality, stored[0]);
        f.Ok();
        QCOMPARE((QList<int>{settings::h264Quality, settings::h264Preset, settings::exportImagePadding,
                             settings::exportImageNumberingType}),
                 result);
    }

    // The second Show() and Ok() are the real test: an edit that had outlived Cancel() would be
    // written now, and quality would no longer be 1.
    void cancelDiscardsCodecEdits()
    {
        PreferencesFixture f;
        settings::exportFileFormat = QStringLiteral("mp4");
        settings::h264Quality = 1;
        f.Show();
        testsupport::DialogAnswers dialogs({[](QDialog& modal) {
            modal.show();
            EditAll(&modal);
            modal.close();
            return modal.result();
        }});
        QTest::mouseClick(f.Find("exportCodecSettingsBtn"), Qt::LeftButton);
        QCOMPARE(dialogs.asked.size(), 1);
        f.Cancel();
        f.Show();
        f.Ok();
        QCOMPARE(settings::h264Quality, 1);
    }

    void wavOpensNothing()
    {
        PreferencesFixture f;
        settings::exportFileFormat = QStringLiteral("wav");
        settings::h264Quality = 2;
        f.Show();
        testsupport::DialogAnswers dialogs;
        // Called by name, so the case does not depend on the button being clickable for this
        // format. invokeMethod returns false when there is no such slot, hence the QVERIFY; on the
        // same thread the slot has finished by the time it returns.
        QVERIFY(QMetaObject::invokeMethod(f.dialog.get(), "ShowVideoCodecSettingsDialog"));
        QVERIFY(dialogs.asked.isEmpty());
        QVERIFY(f.dialog->findChildren<QDialog*>().isEmpty());
        f.Ok();
        QCOMPARE(settings::h264Quality, 2);
    }
};

// The include below brings in the moc output, which a Q_OBJECT class declared in a .cpp file needs
// in order to link.
QTEST_MAIN(TestVideoCodecSettings)
#include "tst_videocodecsettings.moc"
