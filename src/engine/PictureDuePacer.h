#pragma once

#include <cstdint>

// How long the video decode loop may sleep while it has nothing to decode
// (the cache is full, or every clip is cached) before the next picture is
// due to be handed out. A flat idle step bounds the hand-over rate: with
// 10 ms steps a movie above 100 frames per second loses pictures at 1x.
//
// The loop cannot see the playback speed; it watches the playback time it
// reads move against its own clock and takes the rate from that. While the
// time stands (paused, or the clock held) the full idle step is slept.
//
// Threads: lives on the decode thread and is used only there.
class PictureDuePacer
{
public:
    // The sleep when nothing moves, and the longest sleep at all.
    static constexpr int64_t kIdleStepUs = 10000;
    // The shortest sleep: the playback time itself moves in clock ticks
    // (about a millisecond), so waking more often finds nothing new.
    static constexpr int64_t kMinStepUs = 250;

    // Forgets the rate (a seek, another timeline, a new task).
    void Reset();

    // The sleep in microseconds at real time nowUs, with the playback time
    // playbackTime and the picture handed out last covering
    // [pictureStart, pictureEnd] (both inclusive; hasPicture false: none).
    // playing: the clock is meant to run (play forwards or backwards).
    int64_t NextSleepUs(int64_t nowUs, int64_t playbackTime, bool playing, bool hasPicture,
                        int64_t pictureStart, int64_t pictureEnd);

private:
    // The observation the rate is measured from, and the rate (playback
    // microseconds per real microsecond) and direction of the last
    // measurement, once one was made since the last Reset.
    int64_t anchorNowUs = -1;
    int64_t anchorTime = 0;
    double rate = 0.0;
    bool rateKnown = false;
    bool forward = true;
};
