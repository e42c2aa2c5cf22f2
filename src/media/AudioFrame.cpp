#include "media/AudioFrame.h"

#include <limits>

AudioFrame::AudioFrame(uint64_t sizeBytes, int64_t startTime, int64_t endTime, int sampleFrames,
                       bool isEmpty)
    : sizeBytes(sizeBytes), startTime(startTime), endTime(endTime), sampleFrames(sampleFrames),
      isEmpty(isEmpty)
{
    // A QByteArray holds at most qsizetype bytes; a block that large is
    // nonsense from a caller, so it is left without data rather than wrapped.
    if (!isEmpty && sizeBytes <= uint64_t(std::numeric_limits<qsizetype>::max() / 2))
        data = QByteArray(qsizetype(sizeBytes), '\0');
}
