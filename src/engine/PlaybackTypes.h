#pragma once

#include <atomic>

// Playback enumerations and limits shared by the engine and the controls.

enum class LoopState : int {
    PlayOnce = 0,
    Loop = 1,
    PingPong = 2,
};

inline constexpr float minPlaybackSpeed = 0.1f;
inline constexpr float maxPlaybackSpeed = 4.0f;


// True exactly while a loop delay runs at a range end. Written by the
// playback clock (PlaybackManager, GUI thread); read by the viewer's
// renderers when they paint, which may be on any thread that paints.
extern std::atomic<bool> loopDelayActive;
