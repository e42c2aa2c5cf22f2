// lumivane-bench mappings [--pictures N] [--layout L]: the memory mappings a
// cache of pictures costs the process. N pictures (default 20000) of 640x360
// and then of 1920x1080 in pixel layout L (default 2, 8-bit 4:2:0, as the
// OpenGL viewer keeps them) are made as the decoders make them and held
// (never written, so they take address space, not memory); the process's
// mappings are counted from /proc/self/maps before, while they are held and
// after they are freed:
//     size=640x360 layout=2 bytes=<per picture> pictures=N mappings_before=
//         mappings_held= per_1000=<(held - before) per thousand pictures>
//         mappings_after=
// The process may have about 65,000 mappings (vm.max_map_count); beyond
// them every mapping fails, thread stacks and driver buffers among them.

#include "BenchCommands.h"

#include "media/VideoFrame.h"

#include <QFile>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int CountMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count('\n'));
}

bool MeasureSize(int width, int height, int layout, int pictures)
{
    const int64_t bytes = MakePlaneGeometry(layout, width, height, false).TotalBytes();
    if (bytes <= 0)
        return false;
    const int before = CountMappings();
    std::vector<std::unique_ptr<VideoFrame>> held;
    held.reserve(std::size_t(pictures));
    for (int i = 0; i < pictures; ++i) {
        auto frame = std::make_unique<VideoFrame>(width, height, layout, 0, nullptr, false);
        if (frame->isEmpty) {
            std::fprintf(stderr, "picture %d of %dx%d could not be had\n", i, width, height);
            break;
        }
        held.push_back(std::move(frame));
    }
    const int count = int(held.size());
    const int during = CountMappings();
    held.clear();
    const int after = CountMappings();
    std::printf("size=%dx%d layout=%d bytes=%lld pictures=%d mappings_before=%d mappings_held=%d "
                "per_1000=%.1f mappings_after=%d\n",
                width, height, layout, static_cast<long long>(bytes), count, before, during,
                count > 0 ? double(during - before) * 1000.0 / count : 0.0, after);
    std::fflush(stdout);
    return count == pictures;
}

} // namespace

int RunMappingsCommand(const QStringList& args)
{
    int pictures = 20000;
    int layout = int(PixelLayout::Yuv420P);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        bool ok = false;
        const int value = args[i + 1].toInt(&ok);
        if (!ok || value < 0)
            return 2;
        if (args[i] == QLatin1String("--pictures") && value > 0)
            pictures = value;
        else if (args[i] == QLatin1String("--layout") && value < pixelLayoutCount)
            layout = value;
        else
            return 2;
    }
    if (args.size() % 2 != 0) {
        std::fprintf(stderr, "usage: mappings [--pictures N] [--layout L]\n");
        return 2;
    }
    const bool small = MeasureSize(640, 360, layout, pictures);
    const bool large = MeasureSize(1920, 1080, layout, pictures);
    return small && large ? 0 : 1;
}
