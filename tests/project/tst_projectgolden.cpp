// Hand-written project files (golden-*.lmvs2 beside this test, "@MEDIA@"
// standing for the media folder) are read into a new project, with their
// sources parsed by hand, and written back byte for byte.
#include "ProjectFileFixture.h"
#include "ProjectFixture.h"

#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"

#include "TestSupport.h"

#include <QDir>
#include <QtTest>

using namespace fixture;

namespace {

// Answers each parse request at once: 24 frames at 24 fps and two audio
// streams, so a stored audio stream index of 1 holds.
class TwoAudioParser : public QObject
{
public:
    // The connection takes this parser as its context and ends with it. It has to exist before a
    // project file is opened, because the requests it answers are emitted during the load.
    explicit TwoAudioParser(Project* project)
    {
        connect(project, &Project::ParseSourceRequested, this, [](TimelineItem* item) {
            Source* source = item->GetSource();
            // Two passes append streams with streamIndex 1 and 2. The append call returns the
            // position that the set call then fills.
            for (int i = 0; i < 2; ++i) {
                AudioStreamInfo info;
                info.isValid = true;
                info.streamIndex = 1 + i;
                source->SetAudioStreamInfo(0, source->AppendAudioStreamInfo(0), info);
            }
            ProbeByHand(source, 24.0, 24);
        });
    }
};

} // namespace

class TestProjectGolden : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before each test function and each data row, so every load in this
        // class runs with both flags on. The zoom factor of 4 checked in fullFileContent is the
        // result of such a load.
        settings::restorePanZoomOnProjectLoad = true;
        settings::restoreHoldAnnotationsOnProjectLoad = true;
    }

    void readAndRewrite_data()
    {
        QTest::addColumn<QString>("golden");
        QTest::newRow("every key") << "golden-full.lmvs2";
        QTest::newRow("empty project") << "golden-empty.lmvs2";
    }
    void readAndRewrite()
    {
        QFETCH(QString, golden);
        QTemporaryDir media;
        // Empty files are enough: they make the media paths exist, while frames and streams come
        // from TwoAudioParser.
        for (const char* name : {"s1.mov", "s2.mov", "s3.mov"})
            QVERIFY(WriteText(media.filePath(name), QByteArray()));
        // The expected text already has this run's media folder in it, so the byte comparisons
        // below also cover the paths.
        const QByteArray text = GoldenText(golden, media.path());
        QVERIFY(!text.isEmpty());
        const QString path = media.filePath("project.lmvs2");
        QVERIFY(WriteText(path, text));

        Project project;
        TwoAudioParser parser(&project);
        // Capturing starts before the load, so that a warning or error logged while reading fails
        // the test.
        testsupport::LogCapture log;
        QVERIFY(project.OpenProjectFile(path, true));
        QVERIFY2(log.errors.isEmpty() && log.warnings.isEmpty(),
                 qPrintable((log.errors + log.warnings).join('\n')));
        const QByteArray again = SavedText(project);
        // On a mismatch both texts are on disk and a diff is logged first, because the QCOMPARE
        // below ends the function and shows far less of two long texts.
        if (again != text) {
            WriteText(media.filePath("again.lmvs2"), again);
            qWarning().noquote()
                << testsupport::RunProgram("diff", {path, media.filePath("again.lmvs2")});
        }
        QCOMPARE(again, text);
        // Save takes no path, so it has to write to the file that was opened; reading that file
        // back checks this as well as the text.
        QVERIFY(project.Save());
        QCOMPARE(ReadText(path), text);
    }

    // What the full file puts where.
    void fullFileContent()
    {
        QTemporaryDir media;
        for (const char* name : {"s1.mov", "s2.mov", "s3.mov"})
            QVERIFY(WriteText(media.filePath(name), QByteArray()));
        const QString path = media.filePath("project.lmvs2");
        QVERIFY(WriteText(path, GoldenText("golden-full.lmvs2", media.path())));
        Project project;
        TwoAudioParser parser(&project);
        QVERIFY(project.OpenProjectFile(path, true));

        const QUuid a("{a0000000-0000-4000-8000-000000000001}");
        const QUuid s1("{51000000-0000-4000-8000-000000000011}");
        const QUuid t1("{71000000-0000-4000-8000-000000000021}");
        const QUuid t2("{72000000-0000-4000-8000-000000000022}");
        // The ids are gathered in child order, so the comparison fails on a wrong order as well as
        // on a missing or extra child.
        QList<QUuid> ids;
        for (const ProjectItem* child : project.GetProjectFolder()->GetChildren())
            ids << child->GetId();
        QCOMPARE(ids, (QList<QUuid>{a, s1, QUuid("{73000000-0000-4000-8000-000000000023}")}));
        QCOMPARE(project.FindFolder(a)->GetChildren().last()->GetId(), t1);
        QCOMPARE(project.GetDefaultTimelineId(), t2);

        const TimelineItem* shot = project.FindSourceItem(s1);
        QCOMPARE(shot->GetName(), QStringLiteral("Shot one"));
        // Cut frames 2 and 20 fit within the 24 frames the parser reports.
        QCOMPARE(shot->GetSource()->GetCutInFrame(), 2);
        QCOMPARE(shot->GetSource()->GetCutOutFrame(), 20);
        QCOMPARE(shot->GetTimeline()->GetPlaybackFrame(), 12);
        QCOMPARE(shot->GetSource()->GetAudioStreamIndex(), 1);
        const QList<FrameBookmark*> marks = shot->GetSourceClip()->GetFrameBookmarks();
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[0]->note, QStringLiteral("Fix the **edge**"));
        QCOMPARE(marks[0]->strokes.size(), 2);
        QCOMPARE(marks[0]->strokes[0].text, QStringLiteral("Here"));
        QCOMPARE(shot->GetTimeline()->GetBackgroundAnnotation()->strokes.size(), 1);

        const Timeline* edit = project.FindTimelineItem(t2, false)->GetTimeline();
        QCOMPARE(edit->GetClipCount(), 3);
        QCOMPARE(edit->GetClip(1)->GetFrameBookmarks().size(), 2);
        // The override names t1, the timeline found above as the last child of folder a.
        QCOMPARE(edit->GetAudioOverrideTimelineId(), t1);
        QCOMPARE(edit->GetPlaybackRangeStartFrame(), 5);
        QCOMPARE(edit->GetPlaybackRangeEndFrame(), 50);
        QCOMPARE(edit->GetZoomFactor(), 4.0f);
        // This value lives in a namespace, not in the project, so it shows what the latest load
        // left there.
        QCOMPARE(projectvalues::storedViewerLayoutType, 2);
        QCOMPARE(project.GetTimeControlFrameOffset(), 1001);
    }
};

QTEST_GUILESS_MAIN(TestProjectGolden)
#include "tst_projectgolden.moc"
