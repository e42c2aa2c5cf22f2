// The preferences window: loading every control from the settings, storing
// and saving at OK only, the cache-size signal, the Export page's options.
#include "PreferencesFixture.h"

#include "app/Settings.h"

#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>

#include <cmath>

// Runs the preferences window against the settings globals and the settings file. Most tests set a
// global, call Show() to load the controls, act on them, then call Ok() or Cancel() and look at
// the globals, the file or the signal. The order matters, because a setting changed after Show()
// is not in the controls and OK writes back what the controls hold. Each test function and data
// row builds its own PreferencesFixture.
class TestPreferencesDialog : public QObject
{
    Q_OBJECT

private slots:
    // Each row goes through roundTrip(): stored is put into the setting, shown is expected in the
    // control, and saved is expected in the file. The last two differ from stored where the dialog
    // clamps, inverts or converts a value.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("shown");
        QTest::addColumn<QVariant>("saved");
        // Takes a name of its own because one key may appear in several rows, as confirmOnClose
        // does for its radio buttons.
        const auto row = [](const char* name, const char* key, const char* control, QVariant stored,
                            QVariant shown, QVariant saved) {
            QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(control) << stored << shown
                                << saved;
        };
        // For values that come back from the dialog as they went in; the key doubles as the row
        // name.
        const auto same = [&](const char* key, const char* control, QVariant stored, QVariant shown) {
            row(key, key, control, stored, shown, stored);
        };
        // General
        same("tempDirPath", "tempDirLE", "/tmp/lmv-temp", "/tmp/lmv-temp");
        same("cacheSize", "cacheSizeSB", 2048, 2048);
        same("numRecentFiles", "numRecentFilesSB", 3, 3);
        same("numRecentProjects", "numRecentProjectsSB", 9, 9);
        row("confirm always", "confirmOnClose", "confirmCloseAlwaysRB", 0, true, 0);
        row("confirm disabled", "confirmOnClose", "confirmCloseDisabledRB", 2, true, 2);
        // No button stands for 7, so the dialog falls back to the Saved button, and OK then writes
        // that button's value, 1.
        row("confirm out of range", "confirmOnClose", "confirmCloseSavedRB", 7, true, 1);
        same("openMediaInNewPlayers", "openMediaInNewPlayersCB", true, true);
        same("displayFrameNumberInTitleBar", "displayFrameNumberInTitleBarCB", false, false);
        same("displayProjectInTitleBar", "displayProjectInTitleBarCB", false, false);
        same("displayTimelineInTitleBar", "displayTimelineInTitleBarCB", false, false);
        same("doubleClickTogglesPlayback", "doubleClickTogglesPlaybackCB", true, true);
        same("resizeToFit", "resizeToFitCB", true, true);
        same("pausePlaybackOnSeek", "pausePlaybackOnSeekCB", true, true);
        same("pausePlaybackOnScrub", "pausePlaybackOnScrubCB", true, true);
        same("endlessMouseScrub", "endlessMouseScrubCB", false, false);
        same("panZoomMouseControls", "panZoomMouseControlsCB", false, false);
        same("hideAnnotationToolbarOnLaunch", "hideAnnotationToolbarOnLaunchCB", false, false);
        same("openNewTimelinesInViewer", "openNewTimelinesInViewerCB", false, false);
        same("highlightCurrentSourceInTimelinePanel", "highlightCurrentSourceCB", false, false);
        same("playbackControlsSeekRangeStartEnd", "playbackControlsSeekRangeStartEndCB", false, false);
        same("audioOnBackwardsPlayback", "audioOutputOnBackwardsPlaybackCB", true, true);
        same("hideVolumeControl", "hideVolumeControlCB", true, true);
        // Project
        same("defaultSourceRootDirPath", "sourceRootDirLE", "/media/shots", "/media/shots");
        same("defaultImageSequenceFrameRate", "imageSeqFrameRateSpinBox", 23.976, 23.976);
        same("defaultTimeControlFrameOffset", "timeControlFrameOffsetSB", 1001, 1001);
        same("addDefaultTimeline", "addDefaultTimelineCB", false, false);
        same("activateDefaultTimeline", "alwaysActivateDefaultTimelineCB", false, false);
        same("restorePanZoomOnProjectLoad", "restorePanZoomOnProjectLoadCB", false, false);
        same("restoreHoldAnnotationsOnProjectLoad", "restoreHoldAnnotationsOnProjectLoadCB", false, false);
        // Annotation
        same("annotationTabletEraser", "annotationTabletEraserCB", false, false);
        same("annotationDrawArrowTipToBase", "annotationDrawArrowTipToBaseCB", true, true);
        same("annotationMouseSmoothingFactor", "annotationMouseSmoothingSB", 42.0f, 42);
        // The control holds whole numbers: 42.9 is shown as 42, and OK saves the 42, so the
        // fraction is lost even without an edit.
        row("mouse smoothing truncated", "annotationMouseSmoothingFactor", "annotationMouseSmoothingSB", 42.9f, 42,
            42.0f);
        same("annotationMouseSmoothing", "annotationMouseSmoothingCB", false, false);
        same("annotationTabletSmoothingFactor", "annotationTabletSmoothingSB", 77.0f, 77);
        same("annotationTabletSmoothing", "annotationTabletSmoothingCB", false, false);
        same("annotationIdleCatchupDuration", "annotationIdleCatchupSB", 200, 200);
        same("annotationIdleCatchup", "annotationIdleCatchupCB", false, false);
        same("showAnnotationTextBox", "annotationUseTextEditCB", true, true);
        // Shown in percent. As a float, 0.53 is slightly below its decimal value, about
        // 0.52999997, so cutting off the scaled value could give 52 where 53 is expected.
        same("annotationTextBoxWidthScaler", "annotationTextEditWidthSB", 0.53f, 53);
        same("annotationTextBoxHeightScaler", "annotationTextEditHeightSB", 0.59f, 59);
        // Export
        same("ffmpegExePath", "ffmpegPathLE", "/opt/ffmpeg/bin/ffmpeg", "/opt/ffmpeg/bin/ffmpeg");
        same("exportDirPath", "exportOutputDirLE", "/tmp/exports", "/tmp/exports");
        same("exportFileFormat", "exportContainerCmb", "png", "png");
        // The combo has no avi entry, so mp4 is shown, and OK replaces the stored format with it.
        row("format not offered", "exportFileFormat", "exportContainerCmb", "avi", "mp4", "mp4");
        same("exportGlobalWidth", "exportDimensionsWidthSB", 1920, 1920);
        same("exportGlobalHeight", "exportDimensionsHeightSB", 1080, 1080);
        same("exportViewer", "exportViewerRB", true, true);
        same("exportIgnoreRange", "exportIgnoreRangeCB", true, true);
        same("exportExcludeAudio", "exportExcludeAudioCB", true, true);
        // The value goes to the box unchanged: true in this key means that the Exclude box is
        // ticked.
        same("exportAnnotations", "exportExcludeAnnotationsCB", true, true);
        // Any check box can only give back on or off, so a stored 5 shows as ticked and is saved
        // as 1.
        row("force overwrite 5", "exportForceOverwrite", "exportForceOverwriteCB", 5, true, 1);
        // Network
        same("clientApiPort", "portSB", 8080, 8080);
        // The Disabled button is the inverse of the key: false in the setting selects it, and
        // false is what gets saved.
        same("clientApiPortEnabled", "portDisabledRB", false, true);
        // Wrapped explicitly because a plain 4400 would make an int variant, not a uint16_t one.
        same("mayaCommandPort", "mayaCmdPortSB", QVariant::fromValue(uint16_t(4400)), 4400);
        same("mayaSyncTimeout", "mayaSyncTimeoutSB", 2500, 2500);
        // Advanced
        same("scrubFrameInterval", "scrubSpeedNormalSB", 150, 150);
        same("scrubFrameIntervalAlt", "scrubSpeedAltSB", 2, 2);
        same("scrubFrameIntervalShift", "scrubSpeedShiftSB", 120, 120);
        row("audio scrub viewer", "audioOnScrubType", "audioScrubViewerRB", 1, true, 1);
        row("audio scrub time control", "audioOnScrubType", "audioScrubTimeControlRB", 2, true, 2);
        // 9 matches none of the choices, so the All button is selected and 0 is saved.
        row("audio scrub out of range", "audioOnScrubType", "audioScrubAllRB", 9, true, 0);
        same("audioOutputBufferSize", "audioOutputBufferSizeSB", 50000, 50000);
        same("projectUndoEnabled", "projectUndoRedoCB", false, false);
        same("showMenuBarOnLaunch", "showMenuBarOnLaunchCB", false, false);
        // Another inverted pair: the box is ticked when hardware rendering is off.
        row("software renderer", "hardwareRenderingEnabled", "softwareRendererCB", false, true, false);
    }

    // A stored value shows in its control; OK writes it back and saves it.
    void roundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, control);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, shown);
        QFETCH(QVariant, saved);

        PreferencesFixture f;
        const auto& row = testsupport::SettingRow(key);
        // Set before Show(), which is when the controls are loaded.
        testsupport::SetSettingValue(row, stored);
        f.Show();
        QCOMPARE(ControlValue(f.Find(control.toLatin1().constData())), shown);
        f.Ok();
        QVERIFY(f.dialog->isHidden());

        QVERIFY(QFile::exists(GetSettingsFilePath()));
        const QVariant inFile = QSettings(GetSettingsFilePath(), QSettings::IniFormat)
                                    .value(QStringLiteral("preferences/") + key);
        QVERIFY2(inFile.isValid(), qPrintable(key));
        // Values read from an INI file come back as text, so each is converted to the type of the
        // expected value before comparing.
        if (saved.typeId() == QMetaType::Bool)
            QCOMPARE(inFile.toBool(), saved.toBool());
        else if (saved.typeId() == QMetaType::QString)
            QCOMPARE(inFile.toString(), saved.toString());
        else
            QVERIFY2(std::abs(inFile.toDouble() - saved.toDouble()) < 1e-6,
                     qPrintable(QStringLiteral("%1: %2 in the file").arg(key, inFile.toString())));
    }

    void cacheSizeSignal()
    {
        PreferencesFixture f;
        // Below what the control accepts, so 512 is shown. The setting itself counts as changed
        // once OK stores that value.
        settings::cacheSize = 300;
        f.Show();
        QCOMPARE(f.Find<QSpinBox>("cacheSizeSB")->value(), 512);

        QSignalSpy spy(f.dialog.get(), &PreferencesDialog::CacheSizeChanged);
        // A value that can't be a stored size, so the check fails if the handler was never called.
        int inFileAtSignal = -1;
        // Reads the file inside the handler, which shows that the new size is already saved when
        // the signal goes out.
        QObject::connect(f.dialog.get(), &PreferencesDialog::CacheSizeChanged, [&] {
            inFileAtSignal =
                QSettings(GetSettingsFilePath(), QSettings::IniFormat).value("preferences/cacheSize").toInt();
        });
        f.Ok();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(inFileAtSignal, 512);
        QCOMPARE(settings::cacheSize.load(), 512);

        // Nothing changed: no signal.
        f.Show();
        // The setting is 512 by now and the control shows 512, so OK has nothing to announce.
        f.Ok();
        QCOMPARE(spy.count(), 1);
        // A changed size: one more.
        f.Show();
        f.Find<QSpinBox>("cacheSizeSB")->setValue(4096);
        f.Ok();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(inFileAtSignal, 4096);
    }

    // Cancel writes nothing, and the next show reloads every control.
    void cancelReloadsEveryControl()
    {
        PreferencesFixture f;
        settings::cacheSize = 2048;
        f.Show();
        // The form's own controls, not the parts Qt builds inside them.
        QList<QWidget*> widgets = f.dialog->findChildren<QWidget*>();
        widgets.removeIf([](QWidget* w) {
            return w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"));
        });
        // Kept in the same order as the widgets list; the final loop pairs the two by index.
        QList<QVariant> loaded;
        for (QWidget* w : widgets)
            loaded.append(ControlValue(w));

        int edited = 0;
        for (QWidget* w : widgets) {
            // Disabled controls are left unedited but are still compared after the reload.
            if (!w->isEnabled())
                continue;
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
                // In an exclusive group, checking one radio button clears the others, and
                // unchecking the checked one has no effect. A group may thus end on any choice,
                // and the reload has to undo it.
                button->setChecked(!button->isChecked());
            } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                // Goes to the minimum unless the value is already there, and to the maximum in
                // that case, so the value changes whenever the range has more than one value.
                spin->setValue(spin->value() == spin->minimum() ? spin->maximum() : spin->minimum());
            } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
                spin->setValue(spin->value() == spin->minimum() ? spin->maximum() : spin->minimum());
            } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->isReadOnly()) {
                edit->setText(QStringLiteral("/edited"));
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                combo->setCurrentIndex(combo->count() - 1);
            } else {
                continue;
            }
            ++edited;
        }
        // Guards against an empty pass: if the lookup or the filter stopped finding controls, the
        // comparison below would succeed without having tested anything.
        QVERIFY(edited > 60);

        f.Cancel();
        QVERIFY(f.dialog->isHidden());
        QVERIFY(!QFile::exists(GetSettingsFilePath()));
        QCOMPARE(settings::cacheSize.load(), 2048);

        f.Show();
        for (int i = 0; i < widgets.size(); ++i) {
            // The key capture field is emptied, not reloaded: the key page is
            // covered by its own tests.
            if (widgets[i]->objectName() == QLatin1String("pressShortcutKeysLE"))
                continue;
            // Names the widget on failure, since the loop alone would not tell which control kept
            // its edit.
            QVERIFY2(ControlValue(widgets[i]) == loaded[i], qPrintable(widgets[i]->objectName()));
        }
    }

    void encodingOptions_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("codecShown");
        QTest::addColumn<bool>("settingsShown");
        QTest::newRow("mp4") << "mp4" << true << true;
        QTest::newRow("mov") << "mov" << true << true;
        QTest::newRow("png") << "png" << false << true;
        QTest::newRow("jpg") << "jpg" << false << true;
        // Audio only: neither the codec list nor the settings button is offered. The image formats
        // above keep the button without the codec list.
        QTest::newRow("wav") << "wav" << false << false;
    }

    void encodingOptions()
    {
        QFETCH(QString, format);
        QFETCH(bool, codecShown);
        QFETCH(bool, settingsShown);
        PreferencesFixture f;
        // Chosen in the combo...
        f.Show();
        f.Find<QComboBox>("exportContainerCmb")->setCurrentText(format);
        // isHidden() reports the control's own state, whereas isVisible() would also be false on a
        // page that isn't in front.
        QCOMPARE(!f.Find("exportVideoCodecCmb")->isHidden(), codecShown);
        QCOMPARE(!f.Find("exportCodecSettingsBtn")->isHidden(), settingsShown);
        // ...and loaded from the settings.
        f.Find<QComboBox>("exportContainerCmb")->setCurrentText(format == "wav" ? "mp4" : "wav");
        settings::exportFileFormat = format;
        // The dialog is still open here, so Show() has to load the settings again even without a
        // Cancel or OK in between.
        f.Show();
        QCOMPARE(!f.Find("exportVideoCodecCmb")->isHidden(), codecShown);
        QCOMPARE(!f.Find("exportCodecSettingsBtn")->isHidden(), settingsShown);
    }

    void ffmpegOverride()
    {
        PreferencesFixture f;
        settings::ffmpegExePath = QStringLiteral("/env/ffmpeg");
        // Marks the path as coming from the environment; this flag, not the path, decides whether
        // the field and its button are disabled.
        settings::ffmpegPathFromEnvironment = true;
        f.Show();
        QVERIFY(!f.Find("ffmpegPathLE")->isEnabled());
        QVERIFY(!f.Find("ffmpegPathBtn")->isEnabled());
        QVERIFY(!f.Find("ffmpegPathOverrideLabel")->isHidden());
        // OK still stores the field.
        f.Find<QLineEdit>("ffmpegPathLE")->setText(QStringLiteral("/other/ffmpeg"));
        f.Ok();
        QCOMPARE(settings::ffmpegExePath, QStringLiteral("/other/ffmpeg"));

        // The same dialog is shown again, so the disabled state and the label have to be undone as
        // well as set.
        settings::ffmpegPathFromEnvironment = false;
        f.Show();
        QVERIFY(f.Find("ffmpegPathLE")->isEnabled());
        QVERIFY(f.Find("ffmpegPathBtn")->isEnabled());
        QVERIFY(f.Find("ffmpegPathOverrideLabel")->isHidden());
    }

    // An empty temp field shows the default folder as placeholder and stores
    // an empty path.
    void tempDirPlaceholder()
    {
        PreferencesFixture f;
        settings::tempDirPath.clear();
        f.Show();
        auto* edit = f.Find<QLineEdit>("tempDirLE");
        QCOMPARE(edit->placeholderText(), GetDefaultTempDirPath());
        // Without this, the comparison above would also pass if both texts were empty.
        QVERIFY(!edit->placeholderText().isEmpty());
        f.Ok();
        QVERIFY(settings::tempDirPath.isEmpty());
    }

    // Each browse button asks through the program's file prompt: its kind
    // and caption, and the chosen path lands in its field; a cancel keeps
    // what the field held.
    void browseButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        using Kind = UiDialogs::FileDialogRequest::Kind;
        QTest::newRow("temp") << "tempDirBtn" << "tempDirLE" << int(Kind::ExistingDirectory)
                              << "Select Temp Directory";
        QTest::newRow("source root") << "sourceRootDirBrowseBtn" << "sourceRootDirLE"
                                     << int(Kind::ExistingDirectory) << "Select Source Directory";
        // The only row that asks for a file; the others ask for an existing folder.
        QTest::newRow("ffmpeg") << "ffmpegPathBtn" << "ffmpegPathLE" << int(Kind::OpenFile)
                                << "Select ffmpeg Executable";
        QTest::newRow("export folder") << "exportOutputDirBtn" << "exportOutputDirLE"
                                       << int(Kind::ExistingDirectory) << "Select Export Directory";
    }

    void browseButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        PreferencesFixture f;
        // With the flag set, the ffmpeg button would be disabled, and click() does nothing on a
        // disabled button.
        settings::ffmpegPathFromEnvironment = false;
        f.Show();
        auto* edit = f.Find<QLineEdit>(qPrintable(field));
        // Known content, so the chosen path is seen to replace it.
        edit->setText(QStringLiteral("/before"));
        // Two answers, used in order: a path for the first click, and an empty list, standing for
        // a cancel, for the second.
        testsupport::FileDialogAnswers files({{QStringLiteral("/chosen/path")}, {}});
        f.Find<QAbstractButton>(qPrintable(button))->click();
        QCOMPARE(files.asked.size(), 1);
        QCOMPARE(int(files.asked[0].kind), kind);
        QCOMPARE(files.asked[0].caption, caption);
        // The prompt has to belong to the preferences window, not to a page or a button inside it.
        QCOMPARE(files.asked[0].parent, static_cast<QWidget*>(f.dialog.get()));
        QCOMPARE(edit->text(), QStringLiteral("/chosen/path"));
        f.Find<QAbstractButton>(qPrintable(button))->click();
        QCOMPARE(files.asked.size(), 2);
        // After the cancel the field still holds the path from the first click; neither an empty
        // text nor the earlier content may come back.
        QCOMPARE(edit->text(), QStringLiteral("/chosen/path"));
    }
};

QTEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
