#include "media/ImageSequenceDecoderWorker.h"

#include "app/Logger.h"
#include "media/AvParser.h"
#include "media/Source.h"
#include "media/VideoDecoder.h"
#include "media/VideoFrame.h"

#include <QCoreApplication>

namespace {

// An image file holds a picture in its first packets; a file that goes on
// and on without one (a movie named like a frame) is given up.
constexpr int maxDecodeSteps = 1000;

} // namespace

ImageSequenceDecoderWorker::ImageSequenceDecoderWorker(int id_, QObject* parent)
    : QObject(parent), id(id_)
{
}

ImageSequenceDecoderWorker::~ImageSequenceDecoderWorker()
{
    ShutdownDecoder();
}

std::shared_ptr<VideoFrame> ImageSequenceDecoderWorker::TakeFrame()
{
    return std::move(frame);
}

void ImageSequenceDecoderWorker::ShutdownDecoder()
{
    if (decoder) {
        decoder->Shutdown();
        decoder.reset();
    }
}

void ImageSequenceDecoderWorker::OnVideoFrameDecoded(std::shared_ptr<VideoFrame> decoded)
{
    if (decoded && !frame)
        frame = std::move(decoded);
}

void ImageSequenceDecoderWorker::DecodeImage(int requestId, Source* source, int fileIndex,
                                             int streamInfoIndex, bool isExport)
{
    if (!decoder) {
        decoder = std::make_unique<VideoDecoder>(isExport);
        decoder->UseInlineWorker();
        connect(decoder.get(), &VideoDecoder::VideoFrameDecoded, this,
                &ImageSequenceDecoderWorker::OnVideoFrameDecoded);
    }
    if (requestId != id)
        return;

    frame.reset();
    if (!source) {
        Logger::Error("Failed to open image sequence file: Invalid source");
        emit TaskCompleted(id); // the request still completes, or its index would stall
        return;
    }

    if (!source->IsFileParsedAt(fileIndex))
        AvParser().Parse(source, fileIndex);

    if (!source->IsFileMissingAt(fileIndex)) {
        if (decoder->Open(source, fileIndex, streamInfoIndex)) {
            decoder->SetForward(true);
            decoder->Seek(0);
            running = true;
            for (int step = 0; running && step < maxDecodeSteps; ++step) {
                if (decoder->DecodeNext() == DecodeStatus::EndReached || frame)
                    break;
                QCoreApplication::processEvents();
            }
            running = false;
            decoder->Close();
            if (!frame)
                Logger::Error(QString("Failed to decode image sequence file: %1")
                                  .arg(source->GetFileNameAt(fileIndex)));
        } else {
            Logger::Error(QString("Failed to open image sequence file: %1")
                              .arg(source->GetFileNameAt(fileIndex)));
        }
    }

    if (!frame)
        MakePlaceholder(source, fileIndex, streamInfoIndex, isExport);
    emit TaskCompleted(id);
}

void ImageSequenceDecoderWorker::MakePlaceholder(Source* source, int fileIndex,
                                                 int streamInfoIndex, bool isExport)
{
    // The record may be absent only for a file no probe reached; a frame
    // without a record is still a placeholder.
    const VideoStreamInfo* info = source->GetVideoStreamInfoForWrite(fileIndex, streamInfoIndex);
    frame = std::make_shared<VideoFrame>(nullptr, nullptr, 0, 0, 0, 0, info, isExport);
    frame->isEmpty = false;
    frame->isMissing = true;
}
