// lmv-test-needs: media
// The timeline properties panel on a real engine: following the primary
// timeline, the shifted range boxes, the audio delay and tracks, the audio
// override field and its drops, and edits that bypass the undo stack.

#include "TimelineFixture.h"

#include "ui/controls/UiGlobals.h"
#include "ui/sidebar/AudioOverrideLineEdit.h"
#include "ui/sidebar/TimelinePropertiesPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Sends a synthesized drag of the payload over the field, then drops it when
// it was accepted; whether the enter was accepted.
bool DropOn(AudioOverrideLineEdit* field, const QByteArray& payload)
{
    // The events keep only a pointer to this object. sendEvent returns after the field has handled
    // the event, so a local is enough.
    QMimeData mime;
    mime.setData(UiGlobals::projectViewTimelinesMimeType, payload);
    const QPoint at = field->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    // A refused enter ends the drag with a leave, and no drop is sent. The field therefore gets
    // the same sequence as from a real drag that it turns down.
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(field, &leave);
        return false;
    }
    // The result of the drop itself is not checked here; callers look at the timeline or the
    // field's text for that.
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &drop);
    return true;
}

// Types a value into a spin box and commits it with Return.
void Enter(QSpinBox* spin, int value)
{
    spin->setFocus();
    // Selecting the old number first makes the typed digits replace it instead of being added to
    // it.
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Return);
}

} // namespace

// Puts a properties panel, without the main window, on a real project and checks both what it
// shows and what it changes. Show makes a timeline primary and waits until the panel has it; the
// tests then type, click or drop on the panel's own controls. Results come out in two ways: some
// edits only emit a request signal, caught by a spy, while others write straight to the timeline
// and mark the project as changed. The slots share one project and run in declaration order, so
// each leaves behind a state the next can start from.
class TestTimelineProperties : public QObject
{
    Q_OBJECT

private:
    fixture::TimelineProject project;
    std::unique_ptr<QWidget> window;
    TimelinePropertiesPanel* panel = nullptr;
    QUuid gop24, twoAudio, avAac, edit, spare;

    // Removed with its contents when the test object is destroyed, so the saved project does not
    // outlive the run.
    QTemporaryDir folder;

    // Saves the project, which makes it clean.
    void MakeClean()
    {
        // A path has to be set before saving. The clean state is checked here so that a later "not
        // clean" can only come from the edit that follows.
        project.manager->SetProjectPath(folder.filePath("project.lmvs2"));
        QVERIFY(project.manager->SaveProject());
        QVERIFY(project.manager->IsClean());
    }

    Timeline* Show(const QUuid& id)
    {
        // The panel's timeline is read through a callable because it changes only once the switch
        // has reached the panel.
        return project.Show(id, [this] { return panel->GetTimeline(); });
    }

private slots:
    void initTestCase()
    {
        project.Build();
        gop24 = project.Import("h264_gop24.mp4");
        twoAudio = project.Import("two_audio.mkv");
        avAac = project.Import("av_h264_aac.mp4");
        edit = project.AddTimeline("Edit", {gop24, avAac});
        spare = project.AddTimeline("Spare", {gop24});
        window = std::make_unique<QWidget>();
        panel = new TimelinePropertiesPanel(project.manager.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(panel);
        window->resize(340, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase()
    {
        window.reset();
        project.TearDown();
    }

    void groups_follow_the_kind_of_timeline()
    {
        // Runs before any Show, so it sees the panel without a timeline: no range to edit, while
        // the offset group is already there.
        QVERIFY(!panel->GetRangeGroup()->isVisibleTo(panel));
        QVERIFY(panel->GetTcOffsetGroup()->isVisibleTo(panel));
        QSignalSpy names(panel, &TimelinePropertiesPanel::TimelineNameChanged);

        Show(twoAudio);
        QVERIFY(panel->GetSourceInputGroup()->isVisibleTo(panel));
        QVERIFY(!panel->GetAudioOverrideGroup()->isVisibleTo(panel));
        QCOMPARE(panel->GetRangeGroup()->title(), QStringLiteral("Source In/Out"));
        QVERIFY(panel->GetAudioTrackGroup()->isVisibleTo(panel));
        QVERIFY(panel->GetAudioDelayGroup()->isVisibleTo(panel));
        QVERIFY(!panel->GetOptionsGroup()->isVisibleTo(panel));
        QCOMPARE(panel->GetSourcePathEdit()->text(), testsupport::MediaPath("two_audio.mkv"));
        // With the cursor at the start, a path longer than the field shows its beginning instead
        // of its end.
        QCOMPARE(panel->GetSourcePathEdit()->cursorPosition(), 0);
        // The second argument is false for a source timeline and true for an edited one, as the
        // check for "Edit" below shows.
        QCOMPARE(names.last(), (QVariantList{project.ItemOf(twoAudio)->GetName(), false}));

        // Track rows: the stream title, then the language.
        QComboBox* tracks = panel->GetAudioTrackCombo();
        QCOMPARE(tracks->count(), 2);
        QVERIFY2(tracks->itemText(0).startsWith("English - ["), qPrintable(tracks->itemText(0)));
        QVERIFY2(tracks->itemText(1).startsWith("French - ["), qPrintable(tracks->itemText(1)));
        // The row carries the stream index as its data, and that is the number the timeline
        // reports after the choice.
        QCOMPARE(tracks->itemData(1).toInt(), 1);
        QCOMPARE(tracks->currentIndex(), 0);
        tracks->setCurrentIndex(1); // a user's choice goes through the manager
        QTRY_COMPARE(project.TimelineOf(twoAudio)->GetSourceAudioStreamIndex(), 1);

        Show(gop24); // no audio: the two audio groups hide
        QVERIFY(!panel->GetAudioTrackGroup()->isVisibleTo(panel));
        QVERIFY(!panel->GetAudioDelayGroup()->isVisibleTo(panel));

        Show(edit);
        QVERIFY(!panel->GetSourceInputGroup()->isVisibleTo(panel));
        QVERIFY(panel->GetAudioOverrideGroup()->isVisibleTo(panel));
        QCOMPARE(panel->GetRangeGroup()->title(), QStringLiteral("Range"));
        QVERIFY(panel->GetOptionsGroup()->isVisibleTo(panel));
        QCOMPARE(names.last(), (QVariantList{QStringLiteral("Edit"), true}));
    }

    void range_boxes_are_shifted_by_the_frame_offset()
    {
        Timeline* timeline = Show(gop24);
        const int last = timeline->GetEndFrame();
        // The values typed below reach frame 59, so a shorter clip would have them clamped.
        QVERIFY(last > 60);
        // The boxes show the frame plus the offset: frame 0 reads 1001, and a typed 1050 means
        // frame 49. Requests carry the unshifted frames.
        project.manager->SetTcFrameOffsetOverride(timeline, 1001, true);
        QCOMPARE(panel->GetFrameOffset(), 1001);
        QCOMPARE(panel->GetTcOffsetSpin()->value(), 1001);
        QVERIFY(panel->GetTcEnabledCheck()->isChecked());
        QSpinBox* start = panel->GetRangeStartSpin();
        QSpinBox* end = panel->GetRangeEndSpin();
        QCOMPARE(start->minimum(), 1001);
        QCOMPARE(end->maximum(), last + 1001);
        QCOMPARE(start->value(), 1001);
        QCOMPARE(end->value(), last + 1001);

        QSignalSpy requests(panel, &TimelinePropertiesPanel::PlaybackRangeChangeRequested);
        Enter(end, 1050);
        // Typing four digits and pressing Return must give one request, not one per key.
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0), (QVariantList{0, 49}));

        // A start typed past the end takes the end along, and the reverse.
        Enter(start, 1060);
        QCOMPARE(requests.last(), (QVariantList{59, 59}));
        QCOMPARE(end->value(), 1060);
        start->setValue(1020); // as a refresh would leave it
        // Now the end is typed below the start of 1020, so the start is pulled down to 1010, which
        // is frame 9.
        Enter(end, 1010);
        QCOMPARE(requests.last(), (QVariantList{9, 9}));
        QCOMPARE(start->value(), 1010);

        // The override's own controls ask the main window.
        QSignalSpy tc(panel, &TimelinePropertiesPanel::TimeControlFrameOffsetOverrideChangeRequested);
        QTest::mouseClick(panel->GetTcResetButton(), Qt::LeftButton);
        QCOMPARE(tc.count(), 1);
        QCOMPARE(tc.last(), (QVariantList{0, false}));
        // The reset button only asked, so the test makes the change itself. The boxes must then
        // follow the manager without another Show.
        project.manager->SetTcFrameOffsetOverride(timeline, 0, false);
        QCOMPARE(start->minimum(), project.manager->GetTimeControlFrameOffset()); // the project's own offset
    }

    void direct_edits_count_as_changes()
    {
        Timeline* source = Show(avAac);
        // Without a clean start the checks below would prove nothing, as the project would already
        // count as changed.
        QVERIFY(project.manager->IsClean());
        QSignalSpy requests(panel, &TimelinePropertiesPanel::PlaybackRangeChangeRequested);

        // Audio delay in milliseconds, stored in microseconds.
        Enter(panel->GetAudioDelaySpin(), 40);
        QCOMPARE(source->GetSourceAudioDelay(), 40000);
        QVERIFY(!project.manager->IsClean());
        MakeClean();
        // Set behind the panel's back, hence the explicit update. 40999 microseconds are shown as
        // 40 ms: the rest is cut off, not rounded up to 41.
        source->SetSourceAudioDelay(40999);
        panel->UpdateAudioDelay();
        QCOMPARE(panel->GetAudioDelaySpin()->value(), 40);
        QTest::mouseClick(panel->GetAudioDelayResetButton(), Qt::LeftButton);
        QCOMPARE(source->GetSourceAudioDelay(), 0);
        QCOMPARE(panel->GetAudioDelaySpin()->value(), 0);
        QVERIFY(!project.manager->IsClean());
        MakeClean();

        // Range reset: the whole timeline, at once, without the manager.
        source->SetPlaybackRange(5, 20);
        QTest::mouseClick(panel->GetRangeResetButton(), Qt::LeftButton);
        QCOMPARE(source->GetPlaybackRangeStartFrame(), 0);
        // The stored end becomes -1, not the number of the last frame.
        QCOMPARE(source->GetPlaybackRangeEndFrameSetting(), -1);
        // Neither a request nor an undo step: the reset acts on the timeline directly, so the
        // changed state has to be marked separately.
        QCOMPARE(requests.count(), 0);
        QCOMPARE(project.manager->GetUndoStack()->count(), 0);
        QVERIFY(!project.manager->IsClean());
        MakeClean();

        Timeline* edited = Show(edit);
        // Showing another timeline fills many controls, and none of that may count as an edit.
        QVERIFY(project.manager->IsClean());
        QVERIFY(panel->GetUseSourceInOutsCheck()->isChecked());
        // Clicks near the left edge, where the box is. The default is the centre of the widget,
        // which can lie beyond the label when the check box is stretched, and a click there does
        // not toggle it.
        QTest::mouseClick(panel->GetUseSourceInOutsCheck(), Qt::LeftButton, {}, QPoint(4, 8));
        QVERIFY(!edited->IsUseSourceInOutEnabled());
        QCOMPARE(project.manager->GetUndoStack()->count(), 0);
        QVERIFY(!project.manager->IsClean());
        QTest::mouseClick(panel->GetUseSourceAudioDelayCheck(), Qt::LeftButton, {}, QPoint(4, 8));
        QVERIFY(!edited->IsUseSourceAudioDelayEnabled());
        // Puts both options back for the tests that follow.
        edited->SetUseSourceInOutEnabled(true);
        edited->SetUseSourceAudioDelayEnabled(true);
    }

    void audio_override_by_drop()
    {
        Timeline* edited = Show(edit);
        AudioOverrideLineEdit* field = panel->GetAudioOverrideEdit();
        const QUuid editId = project.ItemOf(edit)->GetId();
        QVERIFY(!DropOn(field, UiGlobals::EncodeProjectItemIds({editId})));           // its own audio
        QVERIFY(!DropOn(field, UiGlobals::EncodeProjectItemIds({spare, avAac})));    // two at once
        QVERIFY(!DropOn(field, UiGlobals::EncodeProjectItemIds({QUuid::createUuid()}))); // not of this project
        // The length is given because the data begins with a zero byte; without it the array would
        // end there and be empty.
        QVERIFY(!DropOn(field, QByteArray("\x00\x00\x00\x01", 4))); // truncated
        // Refusing is not enough: none of the four attempts may have stored an override.
        QVERIFY(edited->GetAudioOverrideTimelineId().isNull());

        QVERIFY(DropOn(field, UiGlobals::EncodeProjectItemIds({spare})));
        QCOMPARE(edited->GetAudioOverrideTimelineId(), spare);
        QCOMPARE(field->text(), QStringLiteral("Spare"));
        // The candidate belongs to a drag in progress, so it has to be empty again once the drop
        // is done.
        QCOMPARE(field->GetCandidateId(), QUuid());
        QTest::mouseClick(panel->GetClearAudioOverrideButton(), Qt::LeftButton);
        QVERIFY(edited->GetAudioOverrideTimelineId().isNull());
        QVERIFY(field->text().isEmpty());

        // A source timeline has no override: the field refuses.
        Show(avAac);
        // The same payload was accepted above, so the refusal comes from the timeline now shown
        // and not from what is dropped.
        QVERIFY(!DropOn(field, UiGlobals::EncodeProjectItemIds({spare})));
    }

    void pan_and_zoom_requests()
    {
        Show(edit);
        QSignalSpy requests(panel, &TimelinePropertiesPanel::PanZoomChangeRequested);
        // Setting the value in code is enough to send the request; no key press or focus change is
        // needed.
        panel->GetZoomSpin()->setValue(2.0);
        QCOMPARE(requests.count(), 1);
        // Argument 0 is the pan position and argument 1 the zoom, as the full list after the reset
        // shows.
        QCOMPARE(requests.last().at(1).toFloat(), 2.0f);
        QTest::mouseClick(panel->GetPanZoomResetButton(), Qt::LeftButton);
        QCOMPARE(requests.last(), (QVariantList{QPointF(0, 0), 1.0f, false}));
    }

    void a_deleted_primary_timeline_is_let_go()
    {
        Show(edit);
        // The engine hands over a timeline, then says (null, false) while it
        // replaces it; the panel must not keep touching the old one.
        const QUuid temporary = project.AddTimeline("Temporary", {gop24});
        Show(temporary);
        project.manager->DeleteTimeline(temporary);
        // Drops any undo step that could still bring the timeline back; only then can the wait
        // below see its item gone.
        project.manager->ClearUndoStack();
        QTRY_VERIFY(!project.ItemOf(temporary));
        // Runs pending deleteLater calls now, so objects waiting for deletion are really gone
        // before the panel is told to let go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panel->SetTimeline(nullptr, false);
        // The panel must still be able to take a new timeline after that. Spare is an edited one,
        // so its range title is "Range" again.
        Show(spare);
        QCOMPARE(panel->GetRangeGroup()->title(), QStringLiteral("Range"));
    }
};

QTEST_MAIN(TestTimelineProperties)
#include "tst_timelineproperties.moc"
