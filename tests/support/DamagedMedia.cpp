#include "DamagedMedia.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace testsupport {

namespace {

const QString kTestPattern = QStringLiteral("testsrc2=size=320x240:rate=24");

bool MakeFifo(const QString& path)
{
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs ffmpeg on lavfi's test pattern; false when it failed (or did not
// make `made`, by default the output).
bool Generate(const QStringList& args, const QString& out, QString made = QString())
{
    int code = -1;
    RunProgram(FfmpegPath(),
               QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", kTestPattern} + args
                   + QStringList{out},
               &code);
    return code == 0 && QFile::exists(made.isEmpty() ? out : made);
}

bool ReadAll(const QString& path, QByteArray* bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    return true;
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Generates the clean file, then damages its bytes in place.
bool GenerateDamaged(const QStringList& args, const QString& path,
                     const std::function<bool(QByteArray&)>& damage)
{
    QByteArray bytes;
    return Generate(args, path) && ReadAll(path, &bytes) && damage(bytes) && WriteAll(path, bytes);
}

// Writes the low `bits` bits of value at a bit position (most significant
// bit first, as VP9 headers are written).
void PutBits(QByteArray& bytes, qsizetype bitPos, int bits, uint32_t value)
{
    for (int i = 0; i < bits; ++i) {
        const qsizetype at = bitPos + i;
        const int bit = (value >> (bits - 1 - i)) & 1;
        char& byte = bytes[at / 8];
        const int mask = 0x80 >> (at % 8);
        byte = char(bit ? (byte | mask) : (byte & ~mask));
    }
}

// Every VP9 profile-0 key frame (frame marker byte, then the sync code 49 83
// 42) is patched to claim width x height. Returns the frames patched.
int PatchVp9KeyFrameSize(QByteArray& bytes, int width, int height)
{
    int patched = 0;
    const QByteArray sync("\x49\x83\x42", 3);
    for (qsizetype at = bytes.indexOf(sync, 1); at > 0 && at + 8 < bytes.size();
         at = bytes.indexOf(sync, at + 1)) {
        const auto marker = uint8_t(bytes[at - 1]);
        // frame_marker 2, profile 0, not shown-existing, key frame.
        if ((marker & 0xF4) != 0x80)
            continue;
        // After the sync code: colour space (3 bits) and range (1 bit), then
        // width - 1 and height - 1 in 16 bits each.
        const qsizetype bit = (at + 3) * 8 + 4;
        PutBits(bytes, bit, 16, uint32_t(width - 1));
        PutBits(bytes, bit + 16, 16, uint32_t(height - 1));
        ++patched;
    }
    return patched;
}

uint32_t ReadBe32(const QByteArray& b, qsizetype at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16
           | uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

void WriteBe32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// Adds `shift` to every entry of the mp4's key-frame table ("stss").
bool ShiftKeyFrameTable(QByteArray& bytes, int shift)
{
    const qsizetype box = bytes.indexOf("stss");
    if (box < 4)
        return false;
    const qsizetype countAt = box + 8; // after the type, version and flags
    const uint32_t count = ReadBe32(bytes, countAt);
    if (countAt + 4 + qsizetype(count) * 4 > bytes.size())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const qsizetype at = countAt + 4 + qsizetype(i) * 4;
        WriteBe32(bytes, at, ReadBe32(bytes, at) + uint32_t(shift));
    }
    return count > 0;
}

void WriteLe32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The first video sample description ("avc1" inside "stsd") claims
// width x height: its size follows 6 reserved bytes, the data reference
// index and 16 bytes of predefined fields.
bool PatchMp4SampleSize(QByteArray& bytes, int width, int height)
{
    const qsizetype stsd = bytes.indexOf("stsd");
    const qsizetype entry = stsd < 0 ? -1 : bytes.indexOf("avc1", stsd);
    const qsizetype at = entry + 4 + 6 + 2 + 16;
    if (entry < 0 || at + 4 > bytes.size())
        return false;
    bytes[at] = char(width >> 8);
    bytes[at + 1] = char(width & 0xFF);
    bytes[at + 2] = char(height >> 8);
    bytes[at + 3] = char(height & 0xFF);
    return true;
}

// The AVI's main header ("avih": width and height at bytes 32 and 36 of its
// data) and the video format ("strf": a bitmap header, width and height at
// bytes 4 and 8) both claim width x height.
bool PatchAviSize(QByteArray& bytes, uint32_t width, uint32_t height)
{
    const qsizetype avih = bytes.indexOf("avih");
    const qsizetype strf = bytes.indexOf("strf");
    if (avih < 0 || strf < 0 || avih + 8 + 40 > bytes.size() || strf + 8 + 12 > bytes.size())
        return false;
    WriteLe32(bytes, avih + 8 + 32, width);
    WriteLe32(bytes, avih + 8 + 36, height);
    WriteLe32(bytes, strf + 8 + 4, width);
    WriteLe32(bytes, strf + 8 + 8, height);
    return true;
}

// Zeros the payload of a WAV's "data" chunk, keeping its headers.
bool ZeroWavData(QByteArray& bytes)
{
    const qsizetype data = bytes.indexOf("data", 12);
    if (data < 0 || data + 8 >= bytes.size())
        return false;
    const qsizetype size = qsizetype(uint8_t(bytes[data + 4])) | qsizetype(uint8_t(bytes[data + 5])) << 8
                           | qsizetype(uint8_t(bytes[data + 6])) << 16 | qsizetype(uint8_t(bytes[data + 7])) << 24;
    const qsizetype end = std::min(bytes.size(), data + 8 + size);
    std::fill(bytes.begin() + data + 8, bytes.begin() + end, '\0');
    return end > data + 8;
}

// Keeps the first `percent` of the file.
std::function<bool(QByteArray&)> CutAt(int percent)
{
    return [percent](QByteArray& b) {
        b.truncate(b.size() * percent / 100);
        return true;
    };
}

} // namespace

DamagedFile MakeDamagedMedia(Damage kind, int seed, const QString& dir)
{
    DamagedFile out;
    const QString x264 = QStringLiteral("-c:v libx264 -preset ultrafast -pix_fmt yuv420p -bf 2");
    switch (kind) {
    case Damage::Fifo:
        out.path = QDir(dir).filePath(QStringLiteral("movie_%1.mp4").arg(seed));
        if (!MakeFifo(out.path))
            out.error = QStringLiteral("mkfifo failed");
        return out;
    case Damage::FifoInSequence: {
        out.frameCount = 24;
        const QString pattern = QDir(dir).filePath(QStringLiteral("img.%04d.png"));
        if (!Generate({"-frames:v", "24", "-start_number", "1"}, pattern,
                      QDir(dir).filePath(QStringLiteral("img.0024.png")))
            || !MakeFifo(QDir(dir).filePath(QStringLiteral("img.0012.png"))))
            out.error = QStringLiteral("making the sequence failed");
        out.path = QDir(dir).filePath(QStringLiteral("img.####.png 1-24"));
        return out;
    }
    case Damage::HugeKeyFrame: {
        // Seeds vary the GOP and the claimed size, always above 100 million pixels.
        out.frameCount = 48;
        out.path = QDir(dir).filePath(QStringLiteral("huge_%1.webm").arg(seed));
        const int side = seed % 2 ? 16000 : 12000;
        if (!GenerateDamaged({"-frames:v", "48", "-c:v", "libvpx-vp9", "-deadline", "realtime",
                              "-cpu-used", "8", "-g", QString::number(12 + 12 * (seed % 2)), "-an"},
                             out.path,
                             [side](QByteArray& b) { return PatchVp9KeyFrameSize(b, side, side) > 0; }))
            out.error = QStringLiteral("making the VP9 file failed");
        return out;
    }
    case Damage::ShiftedKeyFrames:
        out.frameCount = 48;
        out.path = QDir(dir).filePath(QStringLiteral("shifted_%1.mp4").arg(seed));
        if (!GenerateDamaged(QStringList{"-frames:v", "48"} + x264.split(' ') + QStringList{"-g", "24", "-an"},
                             out.path,
                             [seed](QByteArray& b) { return ShiftKeyFrameTable(b, 3 + 2 * (seed % 2)); }))
            out.error = QStringLiteral("making the mp4 failed");
        return out;
    case Damage::TruncatedTs:
        out.frameCount = 96;
        out.path = QDir(dir).filePath(QStringLiteral("cut_%1.ts").arg(seed));
        // Cut inside a packet, somewhere past the middle.
        if (!GenerateDamaged(QStringList{"-frames:v", "96"} + x264.split(' ')
                                 + QStringList{"-g", "24", "-an", "-f", "mpegts"},
                             out.path, [seed](QByteArray& b) {
                                 b.truncate(b.size() * (50 + 13 * (seed % 3)) / 100 + 97);
                                 return true;
                             }))
            out.error = QStringLiteral("making the TS failed");
        return out;
    case Damage::TruncatedWebm: {
        // Seed 1: cut at half, the header still giving the whole length.
        // Seed 2: written as a live stream (no length anywhere), cut at 57%.
        out.frameCount = 48;
        out.path = QDir(dir).filePath(QStringLiteral("cut_%1.webm").arg(seed));
        QStringList args{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2",
                         "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "24",
                         "-c:a", "libopus"};
        if (seed % 2 == 0)
            args << "-live" << "1";
        if (!GenerateDamaged(args, out.path, CutAt(seed % 2 ? 50 : 57)))
            out.error = QStringLiteral("making the WebM failed");
        return out;
    }
    case Damage::TruncatedMp4: {
        // Seed 1: the index first (faststart), so the first half plays. Seed
        // 2: the index at the end, cut off with it: nothing decodes.
        out.frameCount = 48;
        out.path = QDir(dir).filePath(QStringLiteral("cut_%1.mp4").arg(seed));
        QStringList args = QStringList{"-frames:v", "48"} + x264.split(' ') + QStringList{"-g", "24", "-an"};
        if (seed % 2)
            args << "-movflags" << "+faststart";
        if (!GenerateDamaged(args, out.path, CutAt(50)))
            out.error = QStringLiteral("making the mp4 failed");
        return out;
    }
    case Damage::HugeSampleSize:
        out.frameCount = 48;
        out.path = QDir(dir).filePath(QStringLiteral("claims_%1.mp4").arg(seed));
        if (!GenerateDamaged(QStringList{"-frames:v", "48"} + x264.split(' ') + QStringList{"-g", "24", "-an"},
                             out.path, [](QByteArray& b) { return PatchMp4SampleSize(b, 65535, 65535); }))
            out.error = QStringLiteral("making the mp4 failed");
        return out;
    case Damage::HugeAviSize:
        out.frameCount = 36;
        out.path = QDir(dir).filePath(QStringLiteral("claims_%1.avi").arg(seed));
        if (!GenerateDamaged({"-frames:v", "36", "-c:v", "mjpeg", "-an"}, out.path,
                             [](QByteArray& b) { return PatchAviSize(b, 0x7FFFFFFF, 0x7FFFFFFF); }))
            out.error = QStringLiteral("making the AVI failed");
        return out;
    case Damage::ZeroedAudio:
        out.path = QDir(dir).filePath(QStringLiteral("zeroed_%1.wav").arg(seed));
        if (!GenerateDamaged({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-map", "1:a", "-t",
                              QString::number(2 + seed % 2), "-c:a", "mp2"},
                             out.path, ZeroWavData))
            out.error = QStringLiteral("making the WAV failed");
        return out;
    }
    out.error = QStringLiteral("unknown damage");
    return out;
}

Watchdog::Watchdog(int timeoutMs, const QString& what)
{
    const QByteArray text = what.toUtf8();
    thread = std::thread([this, timeoutMs, text] {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done; })) {
            std::fprintf(stderr, "FAIL! watchdog: %s still running after %d ms\n", text.constData(),
                         timeoutMs);
            std::fflush(stderr);
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    thread.join();
}

int64_t PeakMemoryBytes()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

} // namespace testsupport
