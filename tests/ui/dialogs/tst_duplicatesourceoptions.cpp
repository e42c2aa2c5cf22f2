// lmv-test-needs: media
// The duplicate-source options with a real project manager: what Close,
// Escape and Duplicate write, and what the duplicate takes over.

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/AddSourceTimelinesCmd.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"
#include "ui/dialogs/DuplicateSourceOptionsDialog.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The texts find the check boxes and stand in the same order as the values from StoredOptions(),
// so index 1 is "Source In/Out" in both.
const char* const optionTexts[] = {"Playback Time", "Source In/Out", "Audio Track", "Audio Delay",
                                   "Frame Bookmarks", "Range Bookmarks", "Annotations"};

// Gathers the seven settings into one list, so that a single comparison also shows that no other
// option was changed.
QList<bool> StoredOptions()
{
    return {settings::dupSrcPlaybackTime, settings::dupSrcInOut, settings::dupSrcAudioTrack,
            settings::dupSrcAudioDelay, settings::dupSrcFrameBookmarks, settings::dupSrcRangeBookmarks,
            settings::dupSrcAnnotations};
}

// The settings are global and keep what the previous test wrote, so they are all turned on again
// before each test.
void ResetOptions()
{
    for (bool* value : {&settings::dupSrcPlaybackTime, &settings::dupSrcInOut, &settings::dupSrcAudioTrack,
                        &settings::dupSrcAudioDelay, &settings::dupSrcFrameBookmarks,
                        &settings::dupSrcRangeBookmarks, &settings::dupSrcAnnotations})
        *value = true;
}

// Matches the whole button text and returns null when no button has it.
QPushButton* Button(QDialog& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Shows the dialog without a modal loop (as the hook does in the panel's
// tests); `act` works it and closes it. Its result code.
int Run(QDialog& dialog, const std::function<void()>& act)
{
    // show() returns at once, so `act` runs directly afterwards and has to close the dialog
    // itself. If it does not, a warning is logged but the test does not fail here, and the result
    // code is then not a final one.
    dialog.show();
    act();
    if (dialog.isVisible())
        qWarning("the dialog is still open");
    return dialog.result();
}

} // namespace

class TestDuplicateSourceOptions : public QObject
{
    Q_OBJECT

private slots:
    void init() { ResetOptions(); }

    void close_writes_the_boxes_and_duplicates_nothing()
    {
        // A random id belongs to no source. That is enough here, since closing must not request a
        // duplicate.
        DuplicateSourceOptionsDialog dialog(QUuid::createUuid());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Duplicate Source"));
        QCOMPARE(dialog.size(), QSize(420, 180));
        for (const char* text : optionTexts)
            QVERIFY2(dialog.FindCheckBox(text) && dialog.FindCheckBox(text)->isChecked(), text);
        QSignalSpy requested(&dialog, &DuplicateSourceOptionsDialog::DuplicateSourceRequested);
        Run(dialog, [&] {
            // mouseClick() aims at the widget's centre by default, which can miss the clickable
            // part of a check box wider than its label. A point near the left edge hits the box.
            QTest::mouseClick(dialog.FindCheckBox("Annotations"), Qt::LeftButton, {}, QPoint(4, 8));
            QTest::mouseClick(Button(dialog, "Close"), Qt::LeftButton);
        });
        // Only the last value, the annotations, was switched off.
        QCOMPARE(StoredOptions(), (QList<bool>{true, true, true, true, true, true, false}));
        QCOMPARE(requested.count(), 0);
    }

    void escape_writes_nothing()
    {
        // Set before the dialog is built, because the boxes take their state from the settings
        // then.
        settings::dupSrcInOut = false;
        DuplicateSourceOptionsDialog dialog(QUuid::createUuid());
        QVERIFY(!dialog.FindCheckBox("Source In/Out")->isChecked());
        QSignalSpy requested(&dialog, &DuplicateSourceOptionsDialog::DuplicateSourceRequested);
        Run(dialog, [&] {
            // Flips all seven boxes, so if Escape stored anything, each value in the comparison
            // below would be wrong.
            for (const char* text : optionTexts)
                dialog.FindCheckBox(text)->click();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(StoredOptions(), (QList<bool>{true, false, true, true, true, true, true}));
        QCOMPARE(requested.count(), 0);
    }

    void duplicate_without_the_audio_delay()
    {
        ProjectManager manager;
        auto* project = new Project;
        manager.AdoptProjectForTesting(project);
        SourceDescription description;
        description.path = testsupport::MediaPath("av_h264_aac.mp4");
        description.addToDefaultTimeline = false;
        auto* command = new AddSourceTimelinesCmd(project, {description});
        // Pushing has to run the command at once, since the new source's id and timeline are used
        // on the next lines.
        manager.PushUndoCommand(command);
        const QUuid sourceId = command->GetSourceDescriptions().first().id;
        Timeline* original = project->FindSourceItem(sourceId)->GetTimeline();
        // A delay other than 0 is needed to tell a copied delay from the 0 expected in the
        // duplicate. The bookmark is the counterpart: its option stays on, so it must be copied.
        original->SetSourceAudioDelay(40000);
        original->AddFrameBookmark(3);

        DuplicateSourceOptionsDialog dialog(sourceId);
        // The dialog only emits the source id, and the manager makes the copy. The connection must
        // exist before the button is clicked.
        connect(&dialog, &DuplicateSourceOptionsDialog::DuplicateSourceRequested, &manager,
                &ProjectManager::DuplicateSource);
        QSignalSpy requested(&dialog, &DuplicateSourceOptionsDialog::DuplicateSourceRequested);
        Run(dialog, [&] {
            QTest::mouseClick(dialog.FindCheckBox("Audio Delay"), Qt::LeftButton, {}, QPoint(4, 8));
            QTest::mouseClick(Button(dialog, "Duplicate"), Qt::LeftButton);
        });
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toUuid(), sourceId);
        // Duplicate also stores the boxes, as Close does.
        QVERIFY(!settings::dupSrcAudioDelay);

        const QList<TimelineItem*> sources = project->GetSourceItems();
        QCOMPARE(sources.size(), 2);
        // The order of the two sources is not relied on; the copy is the one whose id differs.
        const TimelineItem* copy = sources.at(0)->GetId() == sourceId ? sources.at(1) : sources.at(0);
        QCOMPARE(copy->GetTimeline()->GetSourceAudioDelay(), 0);
        QVERIFY(copy->GetTimeline()->GetFrameBookmark(3)); // the other options still apply
        QCOMPARE(original->GetSourceAudioDelay(), 40000);

        // A new dialog starts from what the last one stored, so the delay stays off and the others
        // stay on.
        DuplicateSourceOptionsDialog next(sourceId);
        QVERIFY(!next.FindCheckBox("Audio Delay")->isChecked());
        QVERIFY(next.FindCheckBox("Annotations")->isChecked());
        // Shuts down while the manager and the project still exist, before the locals are
        // destroyed.
        manager.GetAvManager()->ShutdownAll();
    }
};

QTEST_MAIN(TestDuplicateSourceOptions)
#include "tst_duplicatesourceoptions.moc"
