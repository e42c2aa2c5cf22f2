#pragma once

// Playback enumerations and limits shared by the engine and the controls.

enum class LoopState : int {
    PlayOnce = 0,
    Loop = 1,
    PingPong = 2,
};

inline constexpr float minPlaybackSpeed = 0.1f;
inline constexpr float maxPlaybackSpeed = 4.0f;

// True exactly while a loop delay runs. Written and read on the GUI thread
// only (the clock writes it, viewer painting reads it).
extern bool loopDelayInProgress;
