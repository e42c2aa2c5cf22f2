#pragma once

// Hostile cases: deep and large project trees, long timelines, big documents.

#include "HostileCase.h"
#include "HostileTreeFiles.h"

#include "ApiFixture.h"

#include "app/Logger.h"
#include "app/UserFile.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "timeline/RangeBookmark.h"
#include "timeline/Timeline.h"

#include "BlockWatchdog.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QTemporaryDir>
#include <QtTest>

namespace hostile {

namespace treecases {

// The errors logged while it lives.
struct ErrorLog
{
    QStringList errors;
    QMetaObject::Connection connection = QObject::connect(
        Logger::GetInstance(), &Logger::ErrorLogged,
        [this](const QString& message) { errors.append(message); });
    ~ErrorLog() { QObject::disconnect(connection); }
};

inline QJsonObject Cmd(const char* cmd, const QJsonObject& args = {})
{
    QJsonObject request = args;
    request.insert(QStringLiteral("cmd"), QLatin1String(cmd));
    return request;
}

// A request answered within the bound (the row's own bound also
// covers building the fixture and the file, and tearing down).
inline QJsonObject Answered(fixture::ApiFixture& f, const QJsonObject& request, int seconds)
{
    const testsupport::BlockWatchdog watchdog(
        qPrintable(request.value(QStringLiteral("cmd")).toString()), seconds);
    return f.Call(request);
}

inline bool Ok(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("success")).toBool();
}

inline QString Msg(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("msg")).toString();
}

inline int FolderCount(fixture::ApiFixture& f)
{
    return int(f.Call(Cmd("get_folders")).value(QStringLiteral("folders")).toArray().size());
}

// A project file nested past the limit is refused with one error naming it,
// from open_project and import_project alike, and the open project stays.
inline void DeepPastLimit()
{
    QTemporaryDir dir;
    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    QVERIFY(Ok(f.Call(Cmd("add_folder", {{"name", "Kept"}}))));
    const int before = FolderCount(f);
    for (const int depth : {100000, kMaxFolderDepth + 1}) {
        const QString path = dir.filePath(QStringLiteral("deep%1.lmvs2").arg(depth));
        QVERIFY(files::WriteFile(path, files::DeepFolders(depth)));
        for (const char* cmd : {"open_project", "import_project"}) {
            ErrorLog log;
            const QJsonObject reply = Answered(f, Cmd(cmd, {{"file_path", path}}), 5);
            QVERIFY2(!Ok(reply), cmd);
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors.first().contains(path) && log.errors.first().contains("deeper"),
                     qPrintable(log.errors.first()));
            QCOMPARE(FolderCount(f), before);
        }
    }
    f.TearDown();
}

// Just under the limit the file opens whole and saves back the same; a
// folder added below the deepest one, or a two-level folder moved below it,
// is refused with a message that says why, and the tree is unchanged.
inline void DeepAtLimit()
{
    QTemporaryDir dir;
    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    const QString path = dir.filePath(QStringLiteral("limit.lmvs2"));
    QVERIFY(files::WriteFile(path, files::DeepFolders(kMaxFolderDepth)));
    QVERIFY(Ok(Answered(f, Cmd("open_project", {{"file_path", path}}), 5)));
    const QJsonArray folders = f.Call(Cmd("get_folders")).value(QStringLiteral("folders")).toArray();
    QCOMPARE(folders.size(), kMaxFolderDepth + 3); // and the three base folders
    QString deepest;
    int deepestDepth = 0;
    for (const QJsonValue& value : folders) {
        const QUuid id = QUuid::fromString(value.toObject().value(QStringLiteral("id")).toString());
        const FolderItem* item = f.manager->FindFolder(id);
        QVERIFY(item);
        if (item->GetDepth() > deepestDepth) {
            deepestDepth = item->GetDepth();
            deepest = value.toObject().value(QStringLiteral("id")).toString();
        }
    }
    QCOMPARE(deepestDepth, kMaxFolderDepth);

    const QJsonObject refused = f.Call(Cmd("add_folder", {{"name", "One more"}, {"parent_id", deepest}}));
    QVERIFY(!Ok(refused));
    QVERIFY2(Msg(refused).contains(QString::number(kMaxFolderDepth)), qPrintable(Msg(refused)));
    const QJsonObject top = f.Call(Cmd("add_folder", {{"name", "Top"}})).value("folder").toObject();
    QVERIFY(Ok(f.Call(Cmd("add_folder", {{"name", "Inner"}, {"parent_id", top.value("id")}}))));
    const QJsonObject moved = f.Call(
        Cmd("update", {{"object", QJsonObject{{"id", top.value("id")}, {"parent_id", deepest}}}}));
    QVERIFY(!Ok(moved));
    QVERIFY2(Msg(moved).contains(QString::number(kMaxFolderDepth)), qPrintable(Msg(moved)));
    QCOMPARE(FolderCount(f), kMaxFolderDepth + 5);
    QVERIFY(!f.manager->GetProject()->CanMoveItems(
        {QUuid::fromString(top.value("id").toString())}, QUuid::fromString(deepest)));

    // A file whose folder names the deepest one as its parent: imported it
    // would go one level too deep and is refused; opened as a new project
    // its parent is not there, so the folder sits at the top.
    const QString below = dir.filePath(QStringLiteral("below.lmvs2"));
    QVERIFY(files::WriteFile(below, files::Meta() + "    \"folders\": [{\"_id\": \""
                                        + files::Id(QUuid::createUuid()) + "\", \"parent_id\": \""
                                        + deepest.toLatin1() + "\"}]\n}\n"));
    {
        ErrorLog log;
        QVERIFY(!Ok(f.Call(Cmd("import_project", {{"file_path", below}}))));
        QCOMPARE(log.errors.size(), 1);
        QCOMPARE(FolderCount(f), kMaxFolderDepth + 5);
    }

    // Saved and opened again, the deep tree comes back the same.
    QVERIFY(Ok(f.Call(Cmd("remove", {{"id", top.value("id")}}))));
    const QString saved = dir.filePath(QStringLiteral("saved.lmvs2"));
    const QString again = dir.filePath(QStringLiteral("again.lmvs2"));
    QVERIFY(Ok(f.Call(Cmd("save_project", {{"file_path", saved}}))));
    QVERIFY(Ok(f.Call(Cmd("open_project", {{"file_path", saved}}))));
    QVERIFY(Ok(f.Call(Cmd("save_project", {{"file_path", again}}))));
    QCOMPARE(files::ReadFile(again), files::ReadFile(saved));
    QCOMPARE(FolderCount(f), kMaxFolderDepth + 3);
    f.TearDown();
}

// A chain of add_folder requests, each inside the last, up to the limit:
// the last requests take about as long as the first ones, and the next one
// is refused.
inline void AddFolderChain()
{
    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    constexpr int kTimed = 100;
    QString parent;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    QElapsedTimer timer;
    for (int depth = 1; depth <= kMaxFolderDepth; ++depth) {
        if (depth == 1 || depth == kMaxFolderDepth - kTimed + 1)
            timer.start();
        QJsonObject args{{"name", QStringLiteral("Level %1").arg(depth)}};
        if (!parent.isEmpty())
            args.insert("parent_id", parent);
        const QJsonObject reply = f.Call(Cmd("add_folder", args));
        QVERIFY2(Ok(reply), qPrintable(Msg(reply)));
        parent = reply.value("folder").toObject().value("id").toString();
        if (depth == kTimed)
            firstMs = timer.elapsed();
        if (depth == kMaxFolderDepth)
            lastMs = timer.elapsed();
    }
    QVERIFY2(lastMs <= 5 * firstMs + 1000,
             qPrintable(QStringLiteral("first %1 ms, last %2 ms").arg(firstMs).arg(lastMs)));
    QVERIFY(!Ok(f.Call(Cmd("add_folder", {{"name", "Too deep"}, {"parent_id", parent}}))));
    f.TearDown();
}

// One timeline of 100,000 clips of one source (5.7 MB) opens whole.
inline void HundredThousandClips()
{
    QTemporaryDir dir;
    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    const QString path = dir.filePath(QStringLiteral("clips.lmvs2"));
    const QUuid timelineId = QUuid::createUuid();
    QVERIFY(files::WriteFile(
        path, files::LongTimeline(testsupport::MediaPath("h264_gop24.mp4"), timelineId, 100000)));
    QVERIFY(Ok(Answered(f, Cmd("open_project", {{"file_path", path}}), 10)));
    const TimelineItem* item = f.manager->FindTimelineItem(timelineId);
    QVERIFY(item && item->GetTimeline());
    QCOMPARE(item->GetTimeline()->GetClipCount(), 100000);
    QVERIFY(item->GetTimeline()->GetEndFrame() > 100000);
    f.TearDown();
}

// One timeline of 500,000 range bookmarks (6.8 MB) opens whole: repeats
// and bad pairs dropped, the rest sorted.
inline void HalfMillionRanges()
{
    QTemporaryDir dir;
    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    const QString path = dir.filePath(QStringLiteral("ranges.lmvs2"));
    const QUuid timelineId = QUuid::createUuid();
    // Written backwards, then a new pair, a bad pair and a repeat of the first.
    constexpr int kRanges = 500000;
    const QByteArray tail = ",7,9,x,3," + files::RangePair(kRanges - 1);
    QVERIFY(files::WriteFile(path, files::RangeTimeline(timelineId, kRanges, tail)));
    QVERIFY(QFileInfo(path).size() > 6000000);
    QVERIFY(Ok(Answered(f, Cmd("open_project", {{"file_path", path}}), 10)));
    const TimelineItem* item = f.manager->FindTimelineItem(timelineId);
    QVERIFY(item && item->GetTimeline());
    const QList<RangeBookmark*>& ranges = item->GetTimeline()->GetRangeBookmarks();
    QCOMPARE(ranges.size(), kRanges + 1); // 7..9 is new; the last pair repeats one
    for (qsizetype i = 1; i < ranges.size(); ++i) {
        const auto previous = qMakePair(ranges[i - 1]->startFrame, ranges[i - 1]->endFrame);
        const auto current = qMakePair(ranges[i]->startFrame, ranges[i]->endFrame);
        QVERIFY(previous < current);
    }
    f.TearDown();
}

// A document at the size limit holding "_meta", project notes and a long
// array of zeros under a key the format does not know: it opens (the key
// ignored) in memory of a small multiple of the file; one byte past the
// limit it is refused.
inline void BigDocument()
{
    constexpr qint64 kLimit = 16 * 1024 * 1024;
    struct LimitGuard
    {
        LimitGuard() { UserFile::SetSizeLimitForTest(UserFile::Kind::Project, kLimit); }
        ~LimitGuard() { UserFile::SetSizeLimitForTest(UserFile::Kind::Project, -1); }
    } limit;
    QTemporaryDir dir;
    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    const QString path = dir.filePath(QStringLiteral("big.lmvs2"));
    QVERIFY(files::WriteFile(path, files::BigDocument(kLimit, "kept notes")));
    QCOMPARE(QFileInfo(path).size(), kLimit);

    const qint64 rssBefore = files::ResetPeakRss();
    QVERIFY(Ok(Answered(f, Cmd("open_project", {{"file_path", path}}), 15)));
    const qint64 growth = files::PeakRss() - rssBefore;
    QCOMPARE(f.manager->GetProject()->GetNotes(), QStringLiteral("kept notes"));
    // A value per zero would take 16 bytes for every 2 of the file.
    QVERIFY2(growth < 4 * kLimit, qPrintable(QStringLiteral("peak grew %1 MB").arg(growth >> 20)));

    const QString over = dir.filePath(QStringLiteral("over.lmvs2"));
    QVERIFY(files::WriteFile(over, files::BigDocument(kLimit + 1, "other notes")));
    QVERIFY(!Ok(f.Call(Cmd("open_project", {{"file_path", over}}))));
    QCOMPARE(f.manager->GetProject()->GetNotes(), QStringLiteral("kept notes"));
    f.TearDown();
}

// The file keeps only the base folders' expanded states: renaming one is
// refused and changes nothing; a user folder's rename is kept, and a save
// and reopen gives back the same project.
inline void BaseFolderRename()
{
    QTemporaryDir dir;
    fixture::ApiFixture f;
    QVERIFY(f.Start(true));
    const QString projectId = fixture::ApiFixture::Id(f.manager->GetProjectFolderId());
    const QJsonObject refused =
        f.Call(Cmd("update", {{"object", QJsonObject{{"id", projectId}, {"name", "Mine"}}}}));
    QVERIFY(!Ok(refused));
    QCOMPARE(Msg(refused), QStringLiteral("Base folders cannot be renamed."));
    // Its own name again is no rename.
    QVERIFY(Ok(f.Call(Cmd("update", {{"object", QJsonObject{{"id", projectId}, {"name", "PROJECT"}}}}))));
    QVERIFY(Ok(f.Call(Cmd("update", {{"object", QJsonObject{{"id", fixture::ApiFixture::Id(f.folderA)},
                                                            {"name", "Renamed"}}}}))));
    const QJsonArray folders = f.Call(Cmd("get_folders")).value("folders").toArray();
    QStringList names;
    for (const QJsonValue& value : folders)
        names.append(value.toObject().value("name").toString());
    QVERIFY2(names.contains("PROJECT") && names.contains("Renamed") && !names.contains("Mine"),
             qPrintable(names.join(',')));

    const QString saved = dir.filePath(QStringLiteral("saved.lmvs2"));
    const QString again = dir.filePath(QStringLiteral("again.lmvs2"));
    QVERIFY(Ok(f.Call(Cmd("save_project", {{"file_path", saved}}))));
    QVERIFY(Ok(f.Call(Cmd("open_project", {{"file_path", saved}}))));
    QVERIFY(Ok(f.Call(Cmd("save_project", {{"file_path", again}}))));
    QCOMPARE(files::ReadFile(again), files::ReadFile(saved));
    QStringList reopened;
    for (const QJsonValue& value : f.Call(Cmd("get_folders")).value("folders").toArray())
        reopened.append(value.toObject().value("name").toString());
    QCOMPARE(reopened, names);
    f.TearDown();
}

} // namespace treecases

inline QList<HostileCase> TreeCases()
{
    return {
        // Each open or import request within its issue's bound: 5 s for deep
        // trees, 10 s for long timelines, 15 s for the big document.
        {"folders nested 100,000 deep: refused, the project kept", treecases::DeepPastLimit, 60},
        {"folders nested to the limit: opened, deeper refused", treecases::DeepAtLimit, 60},
        {"add_folder chain each inside the last", treecases::AddFolderChain, 60},
        {"a timeline of 100,000 clips", treecases::HundredThousandClips, 60},
        {"a timeline of 500,000 range bookmarks", treecases::HalfMillionRanges, 60},
        {"a big document at the size limit", treecases::BigDocument, 60},
        {"base folder rename refused, save and reopen keep the rest", treecases::BaseFolderRename,
         60},
    };
}

} // namespace hostile
