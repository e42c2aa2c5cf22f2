#include "media/PictureMemory.h"

extern "C" {
#include <libavutil/mem.h>
}

uint8_t* AllocPictureMemory(int64_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    return static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bytes)));
}

void FreePictureMemory(uint8_t* memory, int64_t /*bytes*/)
{
    av_free(memory);
}
