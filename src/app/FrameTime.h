#pragma once

#include <cstdint>

// Frame <-> time conversion. Times are signed 64-bit microseconds, frames
// 32-bit indices from 0, a frame duration is microseconds per frame.
//
// Frame f covers ceil(f*e) .. ceil((f+1)*e)-1 inclusive, where e is the
// duration reduced by 1e-11, so every caller agrees on which frame a time
// belongs to. Pure functions, callable from any thread.

int64_t FrameToTime(int frame, double frameDuration);
int64_t FrameToEndTime(int frame, double frameDuration);
int64_t FrameToMidTime(int frame, double frameDuration);
int TimeToFrame(int64_t time, double frameDuration);
// Rounds up to a frame unless the time lies less than 1.5 % past a frame start.
int TimeToFrameCeil(int64_t time, double frameDuration);
int64_t FrameStartTimeAt(int64_t time, double frameDuration);
int64_t FrameMidTimeAt(int64_t time, double frameDuration);
int64_t FrameEndTimeAt(int64_t time, double frameDuration);
