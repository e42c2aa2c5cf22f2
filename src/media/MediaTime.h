#pragma once

#include <QString>

#include <cstdint>
#include <utility>

// The media time base and the one audio format all decoded audio is held in:
// 48 kHz, 2 interleaved channels, 32-bit float (8 bytes per sample frame).
// Byte counts are 64-bit throughout so audio of any length stays positive.

inline constexpr int audioSampleRate = 48000;
inline constexpr int audioChannelCount = 2;

int64_t GetWallClockTimeUs();
// Microseconds per frame; 0 for a rate that is not positive (or not a number).
double FrameDurationUs(double frameRate);
int GetAudioSampleFormat();   // AV_SAMPLE_FMT_FLT
int GetAudioBytesPerSample(); // 4
inline constexpr int64_t AudioSampleFrameBytes() { return int64_t(audioChannelCount) * 4; }

int64_t TimeToAudioBytes(int64_t timeUs);
int64_t AudioBytesToTime(int64_t bytes);
// (whole sample frames, remaining bytes) of a byte count.
std::pair<int64_t, int64_t> AudioBytesToSampleFrames(int64_t bytes);

// True when the file opens as media (as a local file only).
bool CanOpenMediaFile(const QString& path);

// "hh:mm:ss.cc", the hundredths rounded to the nearest.
QString FormatTimeText(int64_t timeUs);
