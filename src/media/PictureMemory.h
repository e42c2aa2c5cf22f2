#pragma once

#include <cstdint>

// Memory for decoded pictures: aligned for the SIMD code of the converters,
// recycled: freed pictures are kept (a bounded amount) for the next of the
// same size. Its contents are not cleared.
// Callable from any thread. Null for a size that is not positive or cannot be
// had.
uint8_t* AllocPictureMemory(int64_t bytes);
// Frees memory from AllocPictureMemory; bytes is the size it was asked for.
void FreePictureMemory(uint8_t* memory, int64_t bytes);
