// The audio-output task of AvWorker (type 6): started with the engine as
// worker 0, it lives until EndTask. Its AudioOutputManager, created here on
// the worker's thread with the worker as parent, feeds the audio device from
// the primary timeline; the worker's audio slots forward to it and do
// nothing on a worker without one.

#include "engine/AvWorker.h"

#include "engine/AudioOutputManager.h"

void AvWorker::StartAudioOutputTask()
{
    audioOutputManager = new AudioOutputManager(task ? task->timeline : nullptr, this);
}

void AvWorker::EndAudioOutputTask()
{
    if (audioOutputManager)
        audioOutputManager->deleteLater();
    audioOutputManager = nullptr;
    emit TaskCompleted(id);
}

void AvWorker::SeekAudioOutput()
{
    if (audioOutputManager)
        audioOutputManager->DiscardPendingAudio();
}

void AvWorker::SetAudioPlaybackTimeline(Timeline* timeline)
{
    if (audioOutputManager)
        audioOutputManager->SetAudioPlaybackTimeline(timeline);
}

void AvWorker::SetAudioPlaybackReady(bool ready)
{
    if (audioOutputManager)
        audioOutputManager->SetAudioPlaybackReady(ready);
}

void AvWorker::UpdateAudioOutputState(bool playing, bool playForward, int64_t duration,
                                      float playbackMultiplier)
{
    if (audioOutputManager)
        audioOutputManager->UpdateAudioOutputState(playing, playForward, duration, playbackMultiplier);
}

void AvWorker::ResetAudioOutputDevice()
{
    if (audioOutputManager)
        audioOutputManager->ResetAudioOutputDevice();
}

void AvWorker::LogAudioOutputInfo()
{
    if (audioOutputManager)
        audioOutputManager->LogAudioOutputInfo();
}
