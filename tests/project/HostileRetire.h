#pragma once

// Hostile cases: projects replaced and timelines retired. A replaced project
// must give back everything it held (sources, decoders, file watchers and
// their descriptors) within an event-loop pass, however steadily requests
// arrive, and a project with a timeline of ten thousand clips must be
// replaced within the bound.

#include "ApiFixture.h"
#include "HostileCase.h"

#include "media/AvDecoderBase.h"
#include "media/Source.h"
#include "platform/FileWatcher.h"
#include "project/Project.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

#include "BlockingApiClient.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <thread>

namespace hostile {

namespace retire {

inline int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                   .size());
}

// The live objects a project change may leave behind.
struct LiveCounts
{
    int projects = Project::LiveCount();
    int sources = Source::LiveCount();
    int decoders = AvDecoderBase::LiveCount();
    int watchers = FileWatcher::LiveCount();
};

inline QByteArray Describe(const LiveCounts& c)
{
    return QStringLiteral("projects=%1 sources=%2 decoders=%3 watchers=%4")
        .arg(c.projects)
        .arg(c.sources)
        .arg(c.decoders)
        .arg(c.watchers)
        .toUtf8();
}

// Gives the fixture's project `count` parsed sources, each a link of its own
// to one generated movie (so that each is a source, and a watched file, of
// its own); their ids in order.
inline QList<QUuid> AddLinkedSources(fixture::ApiFixture& f, const QDir& dir, int count)
{
    QList<SourceDescription> descriptions;
    for (int i = 0; i < count; ++i) {
        const QString link = dir.filePath(QStringLiteral("s%1.mp4").arg(i));
        QFile::link(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), link);
        SourceDescription d;
        d.path = link;
        d.addToDefaultTimeline = false;
        descriptions.append(d);
    }
    f.manager->GetProject()->AddSources(descriptions);
    QList<QUuid> ids;
    for (const SourceDescription& d : std::as_const(descriptions))
        ids.append(d.id);
    return ids;
}

inline QJsonObject Request(const char* cmd, QJsonObject args = {})
{
    args[QStringLiteral("cmd")] = QString::fromLatin1(cmd);
    return args;
}

// open_project then new_project, 20 times back to back from a client on
// another thread: the replaced projects (and their sources, watchers and
// descriptors) never pile up, and all are gone once the requests stop.
inline void ReplacedTwentyTimesBackToBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int projectsBefore = Project::LiveCount();
    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    constexpr int kSources = 100;
    AddLinkedSources(f, QDir(dir.path()), kSources);
    QCOMPARE(f.manager->GetProject()->GetSourceItems().size(), kSources);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("replaced.lmvs2"));
    QVERIFY(f.Call(Request("save_project", {{"file_path", path}})).value("success").toBool());
    QVERIFY(f.Call(Request("new_project", {{"empty", true}})).value("success").toBool());
    QTRY_COMPARE(Project::LiveCount(), projectsBefore + 1);
    const LiveCounts start;
    const int startDescriptors = OpenDescriptors();

    // The most of each count seen right after a reply, over all rounds.
    LiveCounts most = start;
    int mostDescriptors = startDescriptors;
    int rounds = 0;
    QEventLoop loop;
    std::thread client([&] {
        // A client on a thread of its own, as a real one is: it blocks on its
        // socket while the GUI thread serves from its plain event loop (no
        // loop of the test's own nested inside, which would change when
        // deferred work runs).
        testsupport::BlockingApiClient c;
        // The server stays initialized by the fixture's own client.
        if (c.Connect(f.manager->GetCmdServer()->serverPort()))
            for (; rounds < 20; ++rounds) {
                if (!c.Call(Request("open_project", {{"file_path", path}}))
                    || !c.Call(Request("new_project", {{"empty", true}})))
                    break;
                const LiveCounts now;
                most.projects = std::max(most.projects, now.projects);
                most.sources = std::max(most.sources, now.sources);
                most.watchers = std::max(most.watchers, now.watchers);
                mostDescriptors = std::max(mostDescriptors, OpenDescriptors());
            }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    QCOMPARE(rounds, 20);
    // At most the projects just replaced still wait for their pass, and of
    // those only the one opened holds sources.
    QVERIFY2(most.projects <= start.projects + 2 && most.sources <= start.sources + kSources
                 && most.watchers <= start.watchers + 2,
             Describe(most).constData());
    QVERIFY2(mostDescriptors <= startDescriptors + 3,
             QByteArray::number(mostDescriptors - startDescriptors).constData());
    QTRY_COMPARE_WITH_TIMEOUT(Project::LiveCount(), start.projects, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(AvDecoderBase::LiveCount() <= start.decoders, 10000);
    const LiveCounts end;
    QVERIFY2(end.sources == start.sources && end.watchers == start.watchers,
             Describe(end).constData());
    QVERIFY2(OpenDescriptors() <= startDescriptors + 3,
             QByteArray::number(OpenDescriptors() - startDescriptors).constData());
    QCOMPARE(f.manager->GetProject()->GetSourceItems().size(), 0);
}

// A timeline of 10,000 clips over 100 sources, shown in viewer 0 (each
// decode thread copies its clips), then new_project: answered within 5 s,
// and everything of the old project gone.
inline void LongTimelineRetiredInTime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    const LiveCounts start;
    constexpr int kSources = 100;
    constexpr int kClips = 10000;
    const QList<QUuid> sources = AddLinkedSources(f, QDir(dir.path()), kSources);
    Project* project = f.manager->GetProject();
    QCOMPARE(project->GetSourceItems().size(), kSources);
    TimelineItem* item = project->AddTimeline(QStringLiteral("Long"), QUuid(), false);
    for (int c = 0; c < kClips; ++c)
        item->GetTimeline()->InsertClip(
            Clip::CreateCopy(project->FindSourceItem(sources[c % kSources])->GetSourceClip(),
                             nullptr, false),
            -1, false);
    QCOMPARE(item->GetTimeline()->GetClipCount(), kClips);
    QVERIFY(f.Call(Request("set_active_in_viewer", {{"index", 0}, {"id", fixture::ApiFixture::Id(item->GetId())}}))
                .value("success")
                .toBool());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(f.Call(Request("new_project", {{"empty", true}})).value("success").toBool());
    const qint64 ms = timer.elapsed();
    QVERIFY2(ms < 5000, QByteArray::number(ms).constData());
    QTRY_COMPARE_WITH_TIMEOUT(Project::LiveCount(), start.projects, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(AvDecoderBase::LiveCount() <= start.decoders, 10000);
    const LiveCounts end;
    QVERIFY2(end.sources == start.sources && end.watchers == start.watchers,
             Describe(end).constData());
    QVERIFY(f.Call(Request("echo", {{"text", "alive"}})).value("success").toBool());
}

} // namespace retire

inline QList<HostileCase> RetireCases()
{
    return {
        {"project replaced 20 times back to back", retire::ReplacedTwentyTimesBackToBack, 240},
        {"10,000-clip timeline retired by new_project", retire::LongTimelineRetiredInTime, 240},
    };
}

} // namespace hostile
