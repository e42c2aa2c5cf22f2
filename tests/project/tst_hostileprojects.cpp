// lmv-test-needs: audio media ffmpeg
// The table of hostile project files and requests. Each case runs under the
// thread watchdog: answered in bounded time, the player alive, nothing lost.
#include "HostileRequests.h"
#include "HostileRetire.h"
#include "HostileTree.h"

#include "BlockWatchdog.h"

#include <QtTest>

using hostile::HostileCase;

class TestHostileProjects : public QObject
{
    Q_OBJECT

private slots:
    void cases_data()
    {
        QTest::addColumn<HostileCase>("hostileCase");
        QList<HostileCase> all = hostile::TreeCases();
        all += hostile::RetireCases();
        all += hostile::RequestsCases();
        for (const HostileCase& c : all)
            QTest::newRow(c.name) << c;
    }

    void cases()
    {
        QFETCH(HostileCase, hostileCase);
        const testsupport::BlockWatchdog watchdog(hostileCase.name, hostileCase.seconds);
        hostileCase.run();
    }
};

QTEST_MAIN(TestHostileProjects)
#include "tst_hostileprojects.moc"
