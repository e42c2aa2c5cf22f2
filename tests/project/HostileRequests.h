/*
 * Drives a running player through its socket API with requests meant to block, bloat or confuse
 * it, and checks that it still replies in time. The table at the end pairs each case's name with a
 * body and that row's own bound. A body usually starts an ApiFixture, sends JSON built by the
 * request helper, then checks the reply, the elapsed time, the captured log or resident memory
 * read from /proc. The flood case differs: it runs inside a nested event loop started from the
 * server's own request signal, while a second thread writes to the port. Log captures start after
 * the fixture, so start-up messages stay out of them.
 */
#pragma once

// Hostile cases: client requests: paths, nested media, floods, logging.

#include "ApiFixture.h"
#include "HostileCase.h"

#include "TestSupport.h"

#include "api/CmdServer.h"
#include "app/Logger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QList>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace hostile {

namespace requests {

inline QJsonObject Request(const char* cmd, QJsonObject args = {})
{
    // The arguments arrive by value, so the caller's object is untouched. The command goes in last
    // and replaces a "cmd" already among them.
    args["cmd"] = cmd;
    return args;
}

inline bool MakeFifo(const QString& path)
{
    // mkfifo fails if the path already exists, so each caller needs a fresh directory. Creating
    // the pipe does not block; opening it for reading without a writer would, and the import cases
    // rely on that.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write, or -1 from a failed one, differs from the size and gives false.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A memory figure of this process in MiB: "VmRSS" (resident now) or "VmHWM"
// (the most it has been resident).
inline double StatusMb(const char* key = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon makes the match cover the whole key, not just the start of a longer one.
    const QByteArray prefix = QByteArray(key) + ':';
    // For "VmRSS:  204800 kB" the rest after the prefix is trimmed to "204800 kB", its first word
    // is taken, and 204800 / 1024 gives 200.0 MiB.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    // 0 means no figure: the file could not be opened or has no such key.
    return 0;
}

inline double ResidentMb()
{
    return StatusMb();
}

// The player still answers: an "echo" within the time.
inline void VerifyAnswers(fixture::ApiFixture& f, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The same limit serves as the call's timeout and as the bound checked below. A failed check
    // returns from this helper only, so the calling case records the failure but runs on.
    const QJsonObject reply = f.Call(Request("echo", {{"text", "alive"}}), timeoutMs);
    QCOMPARE(reply.value("result").toString(), QStringLiteral("alive"));
    QVERIFY2(timer.elapsed() < timeoutMs, qPrintable(QString::number(timer.elapsed())));
}

// A media file that names a pipe without a writer is imported: answered (the
// import failed or the source is in error) without blocking, the refusal
// logged (the pipe, or the list's format), and the next request answered.
inline void ImportNamingPipe(const QString& listName, const QByteArray& text, bool formatRefused)
{
    // Declared before the fixture, so it is destroyed after it: the pipe and the list exist for as
    // long as the player might hold them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(MakeFifo(dir.filePath(QStringLiteral("pipe.ts"))));
    const QString list = dir.filePath(listName);
    QVERIFY(WriteText(list, text));

    fixture::ApiFixture f;
    QVERIFY(f.Start(false));
    testsupport::LogCapture log;
    QElapsedTimer timer;
    timer.start();
    // The call may wait 20 s although 5 s is the bound, so a slow reply is reported with its time
    // instead of as a missing one.
    const QJsonObject reply = f.Call(Request("import_file", {{"file_path", list}}), 20000);
    QVERIFY2(!reply.isEmpty(), "no reply");
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // The error may be logged after the reply, so this keeps the event loop running until it shows
    // up. A refused format is recognised by the list's path, a refused pipe by the words "named
    // pipe".
    QTRY_VERIFY_WITH_TIMEOUT(log.HasErrorContaining(formatRefused ? list : QStringLiteral("named pipe")),
                             5000);
    VerifyAnswers(f, 3000);
}

// A stand-in for a long request: a receiver of the server's requests that
// runs a nested event loop for as long as a client's "open_project" of a
// large project would, while the body runs inside it.
template<typename Body>
void DuringLongRequest(fixture::ApiFixture& f, Body body)
{
    bool ran = false;
    const QMetaObject::Connection connection = QObject::connect(
        f.manager->GetCmdServer(), &CmdServer::ExecuteCmd, f.manager.get(), [&](const QString& text) {
            // The flag is set before the body starts, because the body runs an event loop in which
            // this receiver could be called again. Other requests pass by without effect, as their
            // text lacks the quoted marker.
            if (!ran && text.contains(QStringLiteral("\"long_request\""))) {
                ran = true;
                body();
            }
        });
    f.client.Send(Request("echo", {{"text", "long_request"}}));
    // The request is delivered by the events this wait processes, so the body runs to its end
    // inside this line.
    QTRY_VERIFY_WITH_TIMEOUT(ran, 10000);
    // The receiver holds references to this function's locals and must be gone before they are.
    QObject::disconnect(connection);
}

// Sends 1 MiB frames to 127.0.0.1:port as fast as the kernel takes them,
// from a thread of its own, until stopped.
class Flooder
{
public:
    explicit Flooder(quint16 port)
        : thread([this, port] { Run(port); })
    {
    }
    // Destroying a std::thread that is still joinable ends the process, so the destructor has to
    // stop and join it.
    ~Flooder() { Stop(); }

    void Stop()
    {
        // Can be called again, as the destructor does after an explicit stop: the second call
        // finds nothing to join. A blocked send notices the flag after its 200 ms timeout at the
        // latest.
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<qint64> sent{0}; // written by the flooding thread

private:
    void Run(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return;
        // A send the server does not take returns now and then to look at stop.
        timeval timeout{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // The frame is a ten-digit decimal length and then the payload: "0001048576" followed
            // by 1,048,576 bytes, 1,048,586 in all.
            const QByteArray frame =
                QByteArray::number(1 << 20).rightJustified(10, '0') + QByteArray(1 << 20, 'x');
            qsizetype offset = 0;
            while (!stop) {
                // A send may take only part of the frame, so the next one goes on from the offset
                // and the length prefixes stay where the server expects them. MSG_NOSIGNAL turns a
                // closed connection into an error; otherwise SIGPIPE could end the whole test
                // process.
                const ssize_t n = ::send(fd, frame.constData() + offset, size_t(frame.size() - offset),
                                         MSG_NOSIGNAL);
                if (n > 0) {
                    // Counts bytes the kernel accepted, which the server need not have read yet.
                    sent += n;
                    // At most the rest of the frame is sent at once, so the offset lands exactly
                    // on the size, wraps to 0 and begins the next frame.
                    offset = (offset + n) % frame.size();
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    // A timeout or an interrupting signal leads to another try; other errors end
                    // the flood.
                    break;
                }
            }
        }
        ::close(fd);
    }

    std::atomic<bool> stop{false}; // written by the test's thread
    // Declared last because members are initialized in order: the thread starts running at once
    // and uses both atomics.
    std::thread thread;
};

} // namespace requests

inline QList<HostileCase> RequestsCases()
{
    using namespace requests;
    return {
        {"HLS playlist naming a pipe",
         [] {
             // The segment name is relative, so it resolves to the pipe beside the playlist.
             ImportNamingPipe(QStringLiteral("list.m3u8"),
                              "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                              "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\npipe.ts\n#EXT-X-ENDLIST\n",
                              false);
         },
         60},
        {"ffconcat list naming a pipe",
         [] {
             ImportNamingPipe(QStringLiteral("list.ffconcat"),
                              "ffconcat version 1.0\nfile pipe.ts\nduration 2\n", true);
         },
         60},
        {"NUL in client paths",
         [] {
             QTemporaryDir dir;
             QVERIFY(dir.isValid());
             fixture::ApiFixture f;
             QVERIFY(f.Start(false));
             const QString before = f.Call(Request("get_project_path")).value("project_path").toString();
             // As a whole this name ends in .lmvs2, but a C function stops at the NUL and sees
             // name.txt. The two readings name different files, which is why such a path has to be
             // refused.
             const QString nul = dir.filePath(QStringLiteral("name.txt")) + QChar::Null
                                 + QStringLiteral(".lmvs2");
             const QList<QJsonObject> requests{
                 Request("save_project", {{"file_path", nul}}),
                 Request("open_project", {{"file_path", nul}}),
                 Request("import_project", {{"file_path", nul}}),
                 Request("import_file", {{"file_path", nul}}),
                 Request("replace_source", {{"source_id", QUuid::createUuid().toString()},
                                            {"file_path", nul}}),
                 Request("queue_export", {{"output_dir_path", dir.path() + QChar::Null + "x"},
                                          {"base_file_name", "out"}}),
                 Request("queue_export", {{"output_dir_path", dir.path()},
                                          {"base_file_name", QStringLiteral("out") + QChar::Null + "x"}}),
             };
             for (const QJsonObject& request : requests) {
                 const QJsonObject reply = f.Call(request, 10000);
                 const QString what = request.value("cmd").toString();
                 // A missing "success" is undefined and not equal to false, so an empty reply
                 // fails here too.
                 QVERIFY2(reply.value("success") == false, qPrintable(what));
                 QVERIFY2(reply.value("msg").toString().contains(QStringLiteral("NUL")),
                          qPrintable(what + u' ' + reply.value("msg").toString()));
             }
             // Shows that no shortened name, such as name.txt, was created along the way.
             QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
             QCOMPARE(f.Call(Request("get_project_path")).value("project_path").toString(), before);
             // The same path without the NUL part saves.
             const QString plain = dir.filePath(QStringLiteral("name.lmvs2"));
             QVERIFY(f.Call(Request("save_project", {{"file_path", plain}})).value("success").toBool());
             QCOMPARE(f.Call(Request("get_project_path")).value("project_path").toString(), plain);
         },
         60},
        {"import_file with a 15 MB path",
         [] {
             fixture::ApiFixture f;
             QVERIFY(f.Start(false));
             testsupport::LogCapture log;
             // 5 + 15,728,640 + 8 characters, which take about 30 MB as UTF-16 in each separate
             // copy.
             const QString path = QStringLiteral("/tmp/") + QString(15 * 1024 * 1024, u'a')
                                  + QStringLiteral("/end.mov");
             QElapsedTimer timer;
             timer.start();
             const QJsonObject reply = f.Call(Request("import_file", {{"file_path", path}}), 30000);
             QCOMPARE(reply.value("success"), QJsonValue(false));
             // The peak covers the whole life of the process, earlier cases included, so it is
             // printed and not checked.
             qInfo("import_file of a 15 MB path answered in %lld ms, peak resident so far %.0f MB",
                   timer.elapsed(), StatusMb("VmHWM"));
             VerifyAnswers(f, 3000);
             // The timer is still running, so the 10 s cover the import and the echo together.
             QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
             // Lets log messages still queued as events arrive before the lists are read.
             QCoreApplication::processEvents();
             const QStringList all = log.errors + log.warnings + log.infos + log.outputs;
             for (const QString& line : all)
                 QVERIFY2(line.size() <= Logger::maxMessageChars, qPrintable(line.left(200)));
         },
         60},
        {"sequence of a million frames, 30 present",
         [] {
             QTemporaryDir dir;
             QVERIFY(dir.isValid());
             // Starts at a failing value, so a program that never sets it does not pass as
             // success.
             int exitCode = -1;
             testsupport::RunProgram(testsupport::FfmpegPath(),
                                     {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "color=c=red:s=16x16", "-frames:v", "30",
                                      dir.filePath(QStringLiteral("img.%06d.png"))},
                                     &exitCode);
             QCOMPARE(exitCode, 0);
             fixture::ApiFixture f;
             QVERIFY(f.Start(false));
             testsupport::LogCapture log;
             const QString sequence = dir.filePath(QStringLiteral("img.######.png 1-1000000"));
             QElapsedTimer timer;
             timer.start();
             const QJsonObject reply = f.Call(Request("import_file", {{"file_path", sequence}}), 60000);
             // Taken before the echo below, so that only the import is measured.
             const qint64 elapsed = timer.elapsed();
             qInfo("import_file of the sequence answered in %lld ms, resident %.0f MB", elapsed,
                   ResidentMb());
             QVERIFY2(!reply.isEmpty(), "no reply");
             QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
             VerifyAnswers(f, 3000);
             QCoreApplication::processEvents();
             // Counts lines, not frames: the missing frames must share one error instead of
             // logging one each. With 30 of 1,000,000 present, that error has to report 999970.
             int notFound = 0;
             for (const QString& line : std::as_const(log.errors))
                 notFound += line.contains(QStringLiteral("not found"));
             QCOMPARE(notFound, 1);
             QVERIFY(log.HasErrorContaining(QStringLiteral("999970 of 1000000")));
         },
         120},
        {"get_bookmarks with a note of 100,000 lines",
         [] {
             fixture::ApiFixture f;
             QVERIFY(f.Start(true));
             QString note;
             // Adds up to 1,088,890 characters, so handling that is quadratic in the note's length
             // would break the 10 s bound.
             for (int i = 0; i < 100000; ++i)
                 note += QStringLiteral("line %1\n").arg(i);
             const QJsonObject added = f.Call(
                 Request("add_notes", {{"id", f.Id(f.timeline1)},
                                       {"tc_frame_numbering", false},
                                       {"notes", QJsonObject{{"3", note}}}}));
             QCOMPARE(added.value("notes_added").toInt(), 1);
             QElapsedTimer timer;
             timer.start();
             const QJsonObject reply = f.Call(Request("get_bookmarks", {{"id", f.Id(f.timeline1)}}), 60000);
             qInfo("get_bookmarks answered in %lld ms", timer.elapsed());
             QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
             QString text;
             for (const QJsonValue& timeline : reply.value("bookmarks").toArray())
                 for (const QJsonValue& noteText : timeline.toObject().value("notes").toObject())
                     if (noteText.toString().size() > text.size())
                         text = noteText.toString(); // the fixture's own note is short
             QVERIFY2(text.startsWith(QStringLiteral("line 0 line 1 line 2")),
                      qPrintable(QJsonDocument(reply).toJson().left(300)));
             QVERIFY(text.endsWith(QStringLiteral("line 99999")));
         },
         60},
        {"flood from a second client during a long request",
         [] {
             fixture::ApiFixture f;
             QVERIFY(f.Start(false));
             const quint16 port = f.manager->GetCmdServer()->serverPort();
             const double before = ResidentMb();
             // Starting from the earlier figure keeps the difference from going negative.
             double peak = before;
             qint64 sent = 0;
             DuringLongRequest(f, [&] {
                 Flooder flooder(port);
                 QElapsedTimer timer;
                 timer.start();
                 while (timer.elapsed() < 4000) {
                     // The wait runs the event loop inside the pending request, which gives the
                     // server every chance to read the flood while memory is sampled.
                     QTest::qWait(50);
                     peak = std::max(peak, ResidentMb());
                 }
                 // Joins the thread first, so the total read next is final.
                 flooder.Stop();
                 sent = flooder.sent;
             });
             // The kernel made the sender wait: a bounded part of the flood
             // went in, and the player did not grow with it.
             qInfo("flood: resident before %.0f MB, peak %.0f MB, %.0f MB sent", before, peak,
                   double(sent) / (1 << 20));
             QVERIFY2(peak - before < 400.0,
                      qPrintable(QStringLiteral("before %1 MB, peak %2 MB, sent %3 MB")
                                     .arg(before)
                                     .arg(peak)
                                     .arg(double(sent) / (1 << 20))));
             // Without this, a flood that never connected would pass the memory check with nothing
             // sent.
             QVERIFY(sent > 0);
             // A new client is served.
             fixture::FramedClient next;
             QVERIFY(next.Connect(port));
             QElapsedTimer timer;
             timer.start();
             const QJsonObject reply = next.Request(Request("echo", {{"text", "after"}}), 5000);
             QCOMPARE(reply.value("result").toString(), QStringLiteral("after"));
         },
         60},
    };
}

} // namespace hostile
