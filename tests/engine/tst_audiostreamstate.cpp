// The output stream's state machine alone: its phases through starts,
// failures, retries and releases, the outage said once, and which sink
// reports are news and which are underruns.
#include "engine/AudioStreamState.h"

#include <QtTest>

using Phase = AudioStreamState::Phase;

class TestAudioStreamState : public QObject
{
    Q_OBJECT

private slots:
    // A device missing for a while: the first failure begins the outage,
    // retries wait their interval and are not news, a release makes the
    // next try immediate, and the stream that opens ends the outage.
    void outageIsSaidOnceAndRetried()
    {
        AudioStreamState s(10000);
        QCOMPARE(s.GetPhase(), Phase::Closed);
        QVERIFY(s.IsRetryDue(0));
        s.BeginOpen();
        QVERIFY(s.Fail(100));
        QVERIFY(s.HasFailed());
        QVERIFY(s.IsInOutage());
        QVERIFY(!s.IsRetryDue(100 + AudioStreamState::retryIntervalMs - 1));
        QVERIFY(s.IsRetryDue(100 + AudioStreamState::retryIntervalMs));
        for (int64_t t = 1100; t < 10000; t += 1000) {
            s.BeginOpen();
            QVERIFY(!s.Fail(t)); // the same outage
            QVERIFY(!s.IsRetryDue(t + 999));
        }
        s.Release();
        QCOMPARE(s.GetPhase(), Phase::Closed);
        QVERIFY(s.IsRetryDue(0));
        QVERIFY(s.IsInOutage());
        s.BeginOpen();
        QVERIFY(s.Opened()); // ends the outage
        QVERIFY(s.IsOpen());
        QVERIFY(!s.IsInOutage());
        s.Close(false);
        s.BeginOpen();
        QVERIFY(!s.Opened()); // no outage to end
        // A stream the server ends is retried after the shorter hold-off.
        QVERIFY(s.Fail(20000, AudioStreamState::lostStreamHoldOffMs));
        QVERIFY(s.IsRetryDue(20000 + AudioStreamState::lostStreamHoldOffMs));
        QCOMPARE(s.GetRequestedBytes(), 10000);
        s.SetRequestedBytes(20000);
        s.Release();
        QCOMPARE(s.GetRequestedBytes(), 20000); // kept across releases
    }

    // Reports in order from a start: (phase before, state, clean) -> news?,
    // underrun?, phase after.
    void reports_data()
    {
        QTest::addColumn<QList<int>>("states");   // QAudio::State per report
        QTest::addColumn<QList<int>>("clean");    // 1: NoError
        QTest::addColumn<QString>("before");      // "open", "closed", "reset", "failed"
        QTest::addColumn<QList<int>>("news");
        QTest::addColumn<QList<int>>("underruns");
        QTest::addColumn<int>("phaseAfter");
        const int A = QAudio::ActiveState, I = QAudio::IdleState, S = QAudio::StoppedState,
                  U = QAudio::SuspendedState;
        QTest::newRow("ran dry") << QList<int>{A, I} << QList<int>{1, 1} << "open" << QList<int>{1, 1}
                                 << QList<int>{0, 1} << int(Phase::Open);
        QTest::newRow("idle with its own error") << QList<int>{A, I} << QList<int>{1, 0} << "open"
                                                 << QList<int>{1, 1} << QList<int>{0, 0} << int(Phase::Open);
        QTest::newRow("idle after idle") << QList<int>{I, I} << QList<int>{1, 1} << "open" << QList<int>{1, 1}
                                         << QList<int>{0, 0} << int(Phase::Open);
        QTest::newRow("stopped by the server") << QList<int>{A, S} << QList<int>{1, 0} << "open"
                                               << QList<int>{1, 1} << QList<int>{0, 0} << int(Phase::Closed);
        QTest::newRow("suspended") << QList<int>{U} << QList<int>{1} << "open" << QList<int>{1} << QList<int>{0}
                                   << int(Phase::Open);
        QTest::newRow("late reports of a closed stream")
            << QList<int>{A, I, S} << QList<int>{1, 1, 1} << "closed" << QList<int>{0, 0, 1} << QList<int>{0, 0, 0}
            << int(Phase::Closed);
        QTest::newRow("late reports of a failed stream")
            << QList<int>{I, S} << QList<int>{1, 1} << "failed" << QList<int>{0, 1} << QList<int>{0, 0}
            << int(Phase::Failed);
    }

    void reports()
    {
        QFETCH(QList<int>, states);
        QFETCH(QList<int>, clean);
        QFETCH(QString, before);
        QFETCH(QList<int>, news);
        QFETCH(QList<int>, underruns);
        QFETCH(int, phaseAfter);
        AudioStreamState s(10000);
        s.BeginOpen();
        if (before == QLatin1String("failed")) {
            s.Fail(0);
        } else {
            s.Opened();
            if (before == QLatin1String("closed"))
                s.Close(false);
        }
        for (qsizetype i = 0; i < states.size(); ++i) {
            bool underrun = true;
            QCOMPARE(s.TakeReport(QAudio::State(states[i]), clean[i] != 0, &underrun), news[i] != 0);
            QCOMPARE(underrun, underruns[i] != 0);
        }
        QCOMPARE(int(s.GetPhase()), phaseAfter);
    }

    // The reports of a start (Stopped of the old stream, Idle of the new one)
    // keep it opening; the Idle after our own reset of an active stream,
    // seen while the next start opens, is no underrun.
    void startAndReset()
    {
        AudioStreamState s(10000);
        bool underrun = false;
        s.BeginOpen();
        QVERIFY(s.TakeReport(QAudio::StoppedState, true, &underrun));
        QVERIFY(s.IsOpening());
        QVERIFY(s.TakeReport(QAudio::IdleState, true, &underrun));
        QVERIFY(!underrun);
        s.Opened();
        QVERIFY(s.TakeReport(QAudio::ActiveState, true, &underrun));
        s.Close(true);
        QVERIFY(!s.TakeReport(QAudio::IdleState, true, &underrun)); // stale
        QVERIFY(!underrun);
        QCOMPARE(s.GetPhase(), Phase::Closed);
    }
};

QTEST_APPLESS_MAIN(TestAudioStreamState)
#include "tst_audiostreamstate.moc"
