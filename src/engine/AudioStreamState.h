#pragma once

#include <QAudio>

#include <cstdint>

// The life of the audio output's stream, one phase at a time, and what the
// output asked of it:
//
//     Closed --BeginOpen--> Opening --Opened--> Open --Close / Stopped report--> Closed
//                              |                  |
//                              +------Fail--------+--Fail (ended by the server)--> Failed
//     Failed --(retry due, or Release)--> BeginOpen again
//
// Open is the only phase in which the sink is asked for its room or given
// audio. A failed stream is tried again once its retry is due (about a
// second later), without anyone releasing the output, so the sound comes
// back by itself once an output exists again. An outage (from the first
// failure to the next stream that opens) is to be logged once, not at every
// retry: Fail says when one begins.
//
// Also filters the sink's state reports: the sink reports from the sound
// server's thread too, so a report can arrive after the stream it speaks of
// was closed; TakeReport says which reports are news and which Idle report
// is an underrun.
//
// Plain value; owned and used by AudioOutput on the audio-output worker
// thread only. Times are milliseconds of the owner's monotonic clock.
class AudioStreamState
{
public:
    enum class Phase { Closed, Opening, Open, Failed };

    // A failed start is tried again this long after it failed.
    static constexpr int64_t retryIntervalMs = 1000;
    // A stream the server ended is reopened no sooner: the list of outputs
    // the sink is built from takes a moment to learn that an output went.
    static constexpr int64_t lostStreamHoldOffMs = 300;

    explicit AudioStreamState(int requestedBytes) : requestedBytes(requestedBytes) {}

    Phase GetPhase() const { return phase; }
    bool IsOpen() const { return phase == Phase::Open; }
    bool IsOpening() const { return phase == Phase::Opening; }
    bool HasFailed() const { return phase == Phase::Failed; }
    bool IsRetryDue(int64_t nowMs) const { return phase != Phase::Failed || nowMs >= retryDueMs; }
    bool IsInOutage() const { return outage; }

    // The sink buffer asked for at every start, in bytes.
    int GetRequestedBytes() const { return requestedBytes; }
    void SetRequestedBytes(int bytes) { requestedBytes = bytes; }

    // The sink's start begins: its reports belong to the new stream.
    void BeginOpen();
    // The start gave a push device. True when this ends an outage.
    bool Opened();
    // We stop the stream (reset or drop); `byReset`: the next Idle report
    // follows our own reset and is no underrun.
    void Close(bool byReset);
    // The start failed, or the server ended the open stream; the next try is
    // due `delayMs` from `nowMs`. True when this begins an outage.
    bool Fail(int64_t nowMs, int64_t delayMs = retryIntervalMs);
    // The output is released: a failure waits no longer (the next start
    // tries at once); an outage stays one until a stream opens.
    void Release();

    // A state the sink reported (`clean`: with no error). False when it is
    // stale (of a stream we closed); `underrun` is set for an Idle report
    // that follows an Active one without error and without our reset (a
    // push-mode sink runs dry, and PulseAudio says so without the error).
    // A Stopped report closes the open stream, whoever stopped it.
    bool TakeReport(QAudio::State state, bool clean, bool* underrun);

private:
    Phase phase = Phase::Closed;
    int requestedBytes;
    int64_t retryDueMs = 0;
    bool outage = false;
    QAudio::State lastReported = QAudio::StoppedState;
    bool resetPending = false;
};
