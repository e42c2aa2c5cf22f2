#pragma once

// Damaged and hostile media made at test time: a clean file is generated
// with the ffmpeg program, then damaged in one of a few ways, varied by a
// seed. Also a watchdog and the process's peak memory, to show that reading
// such files ends in bounded time and memory.

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace testsupport {

enum class Damage
{
    Fifo,              // a named pipe named like a movie
    FifoInSequence,    // a PNG sequence whose frame 12 is a named pipe
    HugeKeyFrame,      // a 320x240 VP9 whose key frames claim a picture far above the size limit
    ShiftedKeyFrames,  // an H.264 mp4 whose key-frame table is shifted by a few frames
    TruncatedTs,       // an H.264 MPEG-TS cut off part way
    TruncatedWebm,     // a VP9/Opus WebM cut off part way (a render still being written)
    TruncatedMp4,      // an H.264 mp4 cut at half its length
    HugeSampleSize,    // a 320x240 H.264 mp4 whose sample description claims 65535x65535
    HugeAviSize,       // a 320x240 MJPEG AVI whose headers claim 2147483647x2147483647
    ZeroedAudio,       // a WAV of MP2 audio whose data is zeros: it opens as 2 s long, nothing decodes
};

struct DamagedFile
{
    QString path;      // what to open: a file, or a sequence's "img.####.png 1-24"
    int frameCount = 0; // frames of the clean file it was made from
    QString error;     // why it could not be made (empty on success)
};

// Makes the damaged file in dir (a fresh temporary folder per call).
DamagedFile MakeDamagedMedia(Damage kind, int seed, const QString& dir);

// Aborts the process with a message when it lives longer than timeoutMs:
// a hang becomes a failure naming what hung instead of a stalled run.
class Watchdog
{
public:
    Watchdog(int timeoutMs, const QString& what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

// The largest resident memory this process has had, in bytes.
int64_t PeakMemoryBytes();

} // namespace testsupport
