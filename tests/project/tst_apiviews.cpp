// lmv-test-needs: audio media
// The project's JSON views for the client API, on a real project: the keys
// of each kind, the folder order and parents, the item order, and bookmark
// frames in time-control numbering.
#include "ApiFixture.h"

#include "project/FolderItem.h"
#include "timeline/FrameBookmark.h"

#include <QJsonArray>

using namespace fixture;

namespace {

QStringList Keys(const QJsonObject& object)
{
    return object.keys(); // sorted
}

// Expected keys are written in reading order, while QJsonObject gives its keys sorted, so expected
// lists pass through here before a comparison. The list is taken by value, which leaves the
// caller's alone.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// All tests share one fixture and run in the order of declaration, so changes carry over. A test
// that adds an item has to remove it again, as later ones count items and compare full lists.
class TestApiViews : public QObject
{
    Q_OBJECT

    ApiFixture f;

private slots:
    void initTestCase()
    {
        QVERIFY(f.Start(true));
        // Stays set for every test: timeline frame 5 is shown to clients as 1005.
        f.manager->SetTimeControlFrameOffset(1000);
    }
    void cleanupTestCase() { f.TearDown(); }

    void itemKeysPerKind()
    {
        // Keys that sources and timelines have in common. The comparisons are exact, so a key
        // added to the view must be added here or to the list of its kind.
        const QStringList common = {"id", "name", "parent_id", "parent_index", "playback_frame",
                                    "range_start_frame", "range_end_frame", "tc_frame_offset",
                                    "output_id", "is_source"};
        const QJsonObject source = f.project->ItemToJson(f.sourceA);
        QCOMPARE(Keys(source), Sorted(common + QStringList{"path", "audio_index", "audio_delay"}));
        QCOMPARE(source.value("path").toString(), testsupport::MediaPath("av_h264_aac.mp4"));
        QCOMPARE(source.value("is_source").toBool(), true);
        QCOMPARE(source.value("tc_frame_offset").toInt(), 1000);

        const QJsonObject timeline = f.project->ItemToJson(f.timeline1);
        QCOMPARE(Keys(timeline),
                 Sorted(common + QStringList{"use_source_in_outs", "use_source_audio_delay"}));
        QCOMPARE(timeline.value("parent_id").toString(), ApiFixture::Id(f.manager->GetTimelinesFolderId()));
        QCOMPARE(timeline.value("parent_index").toInt(), 0);
        // No output number for this timeline, in contrast to source B below, which has output 0.
        QCOMPARE(timeline.value("output_id").toInt(), -1);

        // Output 0 decodes source B.
        QCOMPARE(f.project->ItemToJson(f.sourceB).value("output_id").toInt(), 0);
        // Folders have a view of their own, so this one gives an empty object for them, just as
        // for null and unknown ids.
        QVERIFY(f.project->ItemToJson(f.folderA).isEmpty());
        QVERIFY(f.project->ItemToJson(QUuid()).isEmpty());
        QVERIFY(f.project->ItemToJson(QUuid::createUuid()).isEmpty());
    }

    void framesCountFromTheOffset()
    {
        Timeline* edit = f.TimelineOf(f.timeline1);
        edit->SetPlaybackFrame(5);
        edit->SetPlaybackRange(3, 9);
        const QJsonObject object = f.project->ItemToJson(f.timeline1);
        QCOMPARE(object.value("playback_frame").toInt(), 1005);
        QCOMPARE(object.value("range_start_frame").toInt(), 1003);
        QCOMPARE(object.value("range_end_frame").toInt(), 1009);
        edit->SetPlaybackRange(0, -1); // open: the last frame
        // The end of an open range is given as a real frame, not as -1: a timeline of 50 frames
        // would give 50 - 1 + 1000 = 1049.
        QCOMPARE(f.project->ItemToJson(f.timeline1).value("range_end_frame").toInt(),
                 edit->GetFrameCount() - 1 + 1000);
    }

    void folderOrderAndParents()
    {
        // Put inside folder A to show that the list goes down into a folder before it moves on:
        // Nested comes before Folder B.
        const QUuid nested = f.manager->AddFolder(QStringLiteral("Nested"), f.folderA, {});
        const QJsonObject reply = f.Call({{"cmd", "get_folders"}});
        QList<QPair<QString, QString>> seen; // name, parent id
        for (const QJsonValue value : reply.value("folders").toArray())
            seen.append({value["name"].toString(), value["parent_id"].toString()});
        // Folders directly below PROJECT report an empty parent; only a deeper one such as Nested
        // names its parent's id.
        const QList<QPair<QString, QString>> expected = {
            {"PROJECT", ""}, {"Folder A", ""}, {"Nested", ApiFixture::Id(f.folderA)},
            {"Folder B", ""}, {"SOURCES", ""}, {"TIMELINES", ""}};
        QCOMPARE(seen, expected);
        QVERIFY(f.project->FolderToJson(f.sourceA).isEmpty());
        // Restores the shared fixture's tree.
        f.manager->DeleteFolder(nested);
    }

    // Timelines first, then sources, each in id order.
    void itemOrder()
    {
        const QJsonArray items = f.project->ItemsToJson(true, true);
        QList<QUuid> timelines{f.timeline1, f.timeline2};
        QList<QUuid> sources{f.sourceA, f.sourceB, f.sourceC};
        // Sorted as QUuid values, not as text, since the two orders needn't agree.
        std::sort(timelines.begin(), timelines.end());
        std::sort(sources.begin(), sources.end());
        QStringList expected, actual;
        for (const QUuid& id : timelines + sources)
            expected << ApiFixture::Id(id);
        for (const QJsonValue value : items)
            actual << value["id"].toString();
        QCOMPARE(actual, expected);
        QCOMPARE(f.Call({{"cmd", "get_sources"}}).value("sources").toArray().size(), 3);
    }

    void bookmarks()
    {
        Timeline* edit = f.TimelineOf(f.timeline1);
        // A record outside its clip's shown range (timeline frame -1).
        Clip* first = edit->GetClip(0);
        QList<FrameBookmark*> records = first->GetFrameBookmarks();
        // Frame 100000 is far outside what the clip shows, so the update below gives the record
        // timeline frame -1. It must then appear in none of the reply's lists.
        auto* hidden = new FrameBookmark(100000);
        hidden->note = QStringLiteral("hidden");
        first->SetFrameBookmarks(records << hidden);
        first->UpdateFrameBookmarkFrames();
        QCOMPARE(hidden->timelineFrame, -1);
        // A bookmark without a note or drawing, which the reply counts among the empty ones.
        edit->AddFrameBookmark(7);

        const QJsonObject reply =
            f.Call({{"cmd", "get_bookmarks"}, {"id", ApiFixture::Id(f.timeline1)}});
        const QJsonArray list = reply.value("bookmarks").toArray();
        QCOMPARE(list.size(), 1);
        // Frame 5 is bookmarked by the fixture with a note and an annotation, frame 7 was added
        // above; with the offset they are 1005 and 1007. The note's Markdown is stripped.
        const QJsonObject expected{
            {"id", ApiFixture::Id(f.timeline1)},
            {"name", "Edit"},
            {"all_bookmarks", QJsonArray{1005, 1007}},
            {"empty_bookmarks", QJsonArray{1007}},
            {"annotations", QJsonArray{1005}},
            {"notes", QJsonObject{{"1005", "look here"}}},
        };
        QCOMPARE(list.first().toObject(), expected);

        // Raw Markdown, timeline frames.
        const QJsonObject raw = f.project->TimelineBookmarksToJson(
            f.project->FindTimelineItem(f.timeline1, false), false, false, false);
        // The same note with the options off: key 5 without the offset, and the asterisks kept.
        QCOMPARE(raw.value("notes").toObject(), (QJsonObject{{"5", "**look** here"}}));

        // A timeline without bookmarks is listed only when asked for.
        const QJsonObject spare{{"cmd", "get_bookmarks"}, {"id", ApiFixture::Id(f.timeline2)}};
        QJsonObject withEmpty = spare;
        withEmpty["include_empty_timelines"] = true;
        // The key must be present with an empty array; a missing one would give an undefined value
        // and differ.
        QCOMPARE(f.Call(withEmpty).value("bookmarks").toArray().first().toObject().value("all_bookmarks"),
                 QJsonValue(QJsonArray()));
        QJsonObject withoutEmpty = spare;
        withoutEmpty["include_empty_timelines"] = false;
        QVERIFY(f.Call(withoutEmpty).value("bookmarks").toArray().isEmpty());
        // An unknown id gives an empty list here, not an entry without content.
        QVERIFY(f.Call({{"cmd", "get_bookmarks"}, {"id", ApiFixture::Id(QUuid::createUuid())}})
                    .value("bookmarks")
                    .toArray()
                    .isEmpty());
        // No filter: every timeline, then every source.
        QCOMPARE(f.Call({{"cmd", "get_bookmarks"}}).value("bookmarks").toArray().size(), 5);
    }
};

// Supplies main(); the moc output is included after it because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestApiViews)
#include "tst_apiviews.moc"
