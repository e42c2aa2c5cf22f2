#include "media/AvDecoderBase.h"

#include "app/Logger.h"
#include "media/FfmpegCompat.h"
#include "media/MediaInput.h"
#include "media/Source.h"

#include <QFileInfo>

namespace {

// The differences between opening an audio and a video stream: media type
// and messages.
struct StreamKind
{
    AVMediaType type;
    const char* decoderNotFound;  // best stream: no decoder (video appends the file name)
    const char* streamNotFound;   // no stream of this kind (or a record that does not match)
    const char* findFailed;       // best stream: other code, "%1"
    const char* allocFailed;      // codec context allocation
    const char* parametersFailed; // filling the context (with the code)
    const char* noDecoder;        // the caller's stream has no decoder
    const char* openFailed;       // avcodec_open2 (with the code)
};

const StreamKind kStreamKinds[2] = {
    {
        AVMEDIA_TYPE_AUDIO,
        "Failed to find audio stream (Decoder not found)",
        "Failed to find audio stream (Stream not found)",
        "Failed to find audio stream index: %1",
        "Failed to create audio codec context.",
        "Failed to create audio codec context.",
        "Audio decoder not found.",
        "Failed to open audio codec.",
    },
    {
        AVMEDIA_TYPE_VIDEO,
        "Failed to find video stream (Decoder not found): %1",
        "Failed to find video stream (Stream not found)",
        "Failed to find video stream index: %1",
        "Failed ot alloc video codec context.",
        "Failed to create video codec context.",
        "Video decoder not found.",
        "Failed to open video codec.",
    },
};

// The video codec's buffer callback (on the codec's threads): refuses a
// picture that its frame threads cannot all hold within the budget, and
// takes the others from the decoder's frame pool.
int BudgetedGetBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    if (auto* budget = static_cast<AvDecoderBase::PictureBudget*>(context->opaque)) {
        const int threads = budget->frameThreads.load(std::memory_order_relaxed);
        if (threads > 1
            && FrameThreadsForPicture(frame->width, frame->height, frame->format, threads) < threads) {
            budget->width = frame->width;
            budget->height = frame->height;
            budget->format = frame->format;
            budget->refused = true;
            return AVERROR(ENOMEM);
        }
        return budget->frames.GetBuffer(context, frame, flags);
    }
    return avcodec_default_get_buffer2(context, frame, flags);
}

} // namespace

AvDecoderBase::AvDecoderBase(QObject* parent) : QObject(parent) {}

AvDecoderBase::~AvDecoderBase() = default;

bool AvDecoderBase::Open(Source* newSource, int fileIndex, int streamIndex)
{
    CloseAudioCodec();
    CloseVideoCodec();
    CloseInput();
    source = newSource;
    if (!source)
        return true;
    if (!OpenInput(fileIndex))
        return false;
    if (formatContext->nb_streams == 0)
        FindMediaStreamInfo(formatContext.get());
    if (OpenStream(fileIndex, streamIndex))
        return true;
    CloseInput();
    return false;
}

void AvDecoderBase::Close()
{
    CloseAudioCodec();
    CloseVideoCodec();
    CloseInput();
    source = nullptr;
}

bool AvDecoderBase::OpenInput(int fileIndex)
{
    CloseInput();
    if (!source || fileIndex < 0 || fileIndex >= source->GetFileCount()) {
        Logger::Error("Failed to open input. A source is not set");
        return false;
    }
    if (!source->FileExistsAt(fileIndex)) {
        if (source->SetFileErrorAt(fileIndex, SourceError::FilesNotFound)
            != SourceError::FilesNotFound)
            Logger::Error(QStringLiteral("File not found: %1").arg(source->GetAbsolutePathAt(fileIndex)));
        source->SetError(SourceError::FilesNotFound);
        return false;
    }
    const QString path = source->GetAbsolutePathAt(fileIndex);
    const int rc = OpenMediaInput(path, &formatContext);
    if (rc < 0) {
        if (source->SetFileErrorAt(fileIndex, SourceError::OpenInputFailed)
            != SourceError::OpenInputFailed)
            Logger::Error(QStringLiteral("Failed to open input for parsing: %1").arg(path), rc);
        source->SetError(SourceError::OpenInputFailed);
        return false;
    }
    source->SetFileErrorAt(fileIndex, SourceError::None);
    inputFileIndex = fileIndex;
    return true;
}

void AvDecoderBase::CloseInput()
{
    formatContext.reset();
    inputFileIndex = -1;
}

int AvDecoderBase::OpenAudioStream(int avStreamIndex)
{
    return OpenCodec(avStreamIndex, false, audioCodecContext, audioCodec);
}

int AvDecoderBase::OpenVideoStream(int avStreamIndex)
{
    return OpenCodec(avStreamIndex, true, videoCodecContext, videoCodec);
}

int AvDecoderBase::OpenCodec(int avStreamIndex, bool isVideo, CodecContextPtr& context,
                             const AVCodec*& codec)
{
    const StreamKind& kind = kStreamKinds[isVideo ? 1 : 0];
    context.reset();
    codec = nullptr;
    if (!formatContext)
        return -1;
    AVFormatContext* fc = formatContext.get();

    const AVCodec* found = nullptr;
    int index = avStreamIndex;
    if (index < 0) {
        index = av_find_best_stream(fc, kind.type, -1, -1, &found, 0);
        if (index < 0) {
            if (index == AVERROR_DECODER_NOT_FOUND) {
                const QString name = source ? source->GetFileName() : QString();
                Logger::Error(isVideo ? QString::fromUtf8(kind.decoderNotFound).arg(name)
                                      : QString::fromUtf8(kind.decoderNotFound));
            } else if (index == AVERROR_STREAM_NOT_FOUND) {
                Logger::Error(kind.streamNotFound);
            } else {
                Logger::Error(QString::fromUtf8(kind.findFailed).arg(index));
            }
            return -1;
        }
    } else {
        // A stream the header lists without saying what it holds (MP2 in a
        // 192-byte-packet transport stream) is known once its packets are
        // probed, as they were when the file was parsed.
        if (index < int(fc->nb_streams)) {
            const AVMediaType type = fc->streams[index]->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_DATA || type == AVMEDIA_TYPE_UNKNOWN)
                FindMediaStreamInfo(fc);
        }
        if (index >= int(fc->nb_streams) || fc->streams[index]->codecpar->codec_type != kind.type) {
            // A record that does not match the file (it changed since probing).
            Logger::Error(kind.streamNotFound);
            return -1;
        }
    }

    AVStream* stream = fc->streams[index];
    context.reset(avcodec_alloc_context3(nullptr));
    if (!context) {
        Logger::Error(kind.allocFailed);
        return -1;
    }
    const int rc = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (rc < 0) {
        Logger::Error(kind.parametersFailed, rc);
        context.reset();
        return -1;
    }
    context->pkt_timebase = stream->time_base;
    // A codec that needs the claimed size (FFV1 keeps none in its pictures)
    // then fails to open, as it would with the claim.
    const bool claimDropped = isVideo && SizeClaimRefused(stream->codecpar);
    if (claimDropped)
        DropSizeClaim(context.get());

    if (avStreamIndex >= 0) {
        found = avcodec_find_decoder(context->codec_id);
        if (!found) {
            Logger::Error(kind.noDecoder);
            context.reset();
            return -1;
        }
    }

    LimitPictureSize(context.get());
    if (isVideo) {
        // Image sequences are already decoded a file per pool thread.
        context->thread_count = singleCodecThread || (source && source->IsImageSequence()) ? 1 : 0;
        if (context->thread_count == 0 && preferSliceThreads && CanSliceThread(found)) {
            context->thread_type = FF_THREAD_SLICE; // one picture at a time
        } else if (context->thread_count == 0) {
            // Each frame thread holds pictures of its own.
            const int threads = FrameThreadsForPicture(context->width, context->height,
                                                       context->pix_fmt, pictureThreadLimit);
            if (threads < FrameThreadsForPicture(0, 0, -1, pictureThreadLimit)
                || pictureThreadLimit > 0)
                context->thread_count = threads;
        }
    }

    if (isVideo) {
        pictureBudget->refused = false;
        pictureBudget->frameThreads = 1;
        context->opaque = pictureBudget.get();
        context->get_buffer2 = BudgetedGetBuffer;
        ffcompat::MarkCallbacksThreadSafe(context.get());
    }
    const int openRc = avcodec_open2(context.get(), found, nullptr);
    if (openRc < 0) {
        // The context stays until CloseAudioCodec / CloseVideoCodec.
        Logger::Error(kind.openFailed, openRc);
        return -1;
    }
    if (claimDropped)
        ReportDroppedSizeClaim(stream->codecpar);
    if (isVideo && (context->active_thread_type & FF_THREAD_FRAME))
        pictureBudget->frameThreads = std::max(context->thread_count, 1);
    codec = found;
    return index;
}

// The header claims a picture size that the codec or the pixel limit
// refuses: the codec opens without it and takes the size of the pictures it
// decodes, to which the limit then applies.
void AvDecoderBase::DropSizeClaim(AVCodecContext* context)
{
    context->width = context->height = 0;
    context->coded_width = context->coded_height = 0;
}

void AvDecoderBase::ReportDroppedSizeClaim(const AVCodecParameters* parameters)
{
    if (sizeClaimReported)
        return;
    sizeClaimReported = true;
    Logger::Warning(QStringLiteral("Ignoring the picture size %1x%2 claimed by %3: taking the size of its pictures")
                        .arg(parameters->width)
                        .arg(parameters->height)
                        .arg(source ? source->GetFileName() : QString()));
}

bool AvDecoderBase::CanSliceThread(const AVCodec* codec)
{
    if (!codec || !(codec->capabilities & AV_CODEC_CAP_SLICE_THREADS))
        return false;
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec->id);
    return desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
}

void AvDecoderBase::CloseAudioCodec()
{
    audioCodecContext.reset();
    audioCodec = nullptr;
}

void AvDecoderBase::CloseVideoCodec()
{
    videoCodecContext.reset();
    pictureBudget->frames.Release();
    videoCodec = nullptr;
}

void AvDecoderBase::DiscardOtherStreams(int avStreamIndex)
{
    if (!formatContext)
        return;
    for (unsigned i = 0; i < formatContext->nb_streams; ++i)
        formatContext->streams[i]->discard = int(i) == avStreamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

void AvDecoderBase::EnableAllStreams()
{
    if (!formatContext)
        return;
    for (unsigned i = 0; i < formatContext->nb_streams; ++i)
        formatContext->streams[i]->discard = AVDISCARD_DEFAULT;
}
