#pragma once

#include <QObject>

#include <atomic>
#include <memory>

class Source;
class VideoDecoder;
class VideoFrame;

// One thread of the image-sequence decoder's pool: opens one image file of a
// sequence with its own VideoDecoder, decodes its one picture and keeps the
// frame for the sequence decoder to take. A file that is missing, cannot be
// opened or yields no picture gives a placeholder frame (isMissing), so every
// request produces exactly one frame.
//
// Threads: lives on its own QThread; requests arrive queued from the sequence
// decoder's thread, which reads `frame` after TaskCompleted (the queued
// signal orders the write before the read). Its VideoDecoder is made and used
// on the worker's thread.
class ImageSequenceDecoderWorker : public QObject
{
    Q_OBJECT

public:
    explicit ImageSequenceDecoderWorker(int id, QObject* parent = nullptr);
    ~ImageSequenceDecoderWorker() override;

    int GetId() const { return id; }
    // The frame of the last task; the sequence decoder takes it after
    // TaskCompleted.
    std::shared_ptr<VideoFrame> TakeFrame();
    // Any thread: cuts a running decode short.
    void Stop() { running = false; }
    // On the worker's thread (when it finishes): closes and frees the decoder.
    void ShutdownDecoder();

signals:
    void TaskCompleted(int id);

public slots:
    void DecodeImage(int id, Source* source, int fileIndex, int streamInfoIndex, bool isExport);
    void OnVideoFrameDecoded(std::shared_ptr<VideoFrame> decoded);

private:
    void MakePlaceholder(Source* source, int fileIndex, int streamInfoIndex, bool isExport);

    const int id;
    std::atomic<bool> running{false}; // the worker's thread writes; Stop from any thread
    std::unique_ptr<VideoDecoder> decoder;
    std::shared_ptr<VideoFrame> frame; // worker thread writes, then the sequence decoder takes
};
