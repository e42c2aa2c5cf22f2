/*
 * Tracks the output stream as a small state machine: the owner announces each open, close and
 * failure, and the sink's own reports are judged against the phase those calls left behind.
 */
#include "engine/AudioStreamState.h"

void AudioStreamState::BeginOpen()
{
    phase = Phase::Opening;
    lastReported = QAudio::StoppedState;
    resetPending = false;
}

bool AudioStreamState::Opened()
{
    phase = Phase::Open;
    const bool ended = outage;
    outage = false;
    return ended;
}

void AudioStreamState::Close(bool byReset)
{
    // A failed stream stays Failed here, so its retry time keeps holding; only Release or a new
    // start ends that wait.
    if (phase == Phase::Open || phase == Phase::Opening)
        phase = Phase::Closed;
    resetPending = byReset;
}

bool AudioStreamState::Fail(int64_t nowMs, int64_t delayMs)
{
    phase = Phase::Failed;
    retryDueMs = nowMs + delayMs;
    resetPending = false;
    // Repeated failures return false, because the outage flag is cleared by Opened alone.
    const bool begins = !outage;
    outage = true;
    return begins;
}

void AudioStreamState::Release()
{
    phase = Phase::Closed;
    resetPending = false;
}

bool AudioStreamState::TakeReport(QAudio::State state, bool clean, bool* underrun)
{
    *underrun = false;
    if (state == QAudio::StoppedState) {
        if (phase == Phase::Open)
            phase = Phase::Closed;
    } else if (phase != Phase::Open && phase != Phase::Opening) {
        resetPending = false;
        return false;
    } else {
        *underrun = clean && state == QAudio::IdleState && lastReported == QAudio::ActiveState && !resetPending;
    }
    lastReported = state;
    resetPending = false;
    return true;
}
