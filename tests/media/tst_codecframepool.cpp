/*
 * Encodes synthetic pictures with FFmpeg's own encoders, decodes each stream once with default
 * buffers and once through a CodecFramePool, and requires the same picture checksums and line
 * sizes from both. Encode returns the packets with the header and size, OpenDecoder builds a
 * context from them and routes its buffer requests to the pool, and Decode reduces each picture to
 * a comparable Decoded. The context holds the pool as a raw pointer, so a pool has to outlive the
 * contexts opened on it. The last test works below Decode, because it has to keep a decoded
 * picture alive past its decoder.
 */
#include "media/CodecFramePool.h"
#include "media/FfmpegCompat.h"
#include "media/FfmpegPtr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <QCryptographicHash>
#include <QtTest>

#include <cstdint>
#include <vector>

namespace {

// What a decoded picture was: its bytes (rows without padding), its line
// sizes, and how its memory was laid out.
struct Decoded
{
    QByteArray md5;
    std::vector<int> lineSizes;
    bool oneBuffer = false;  // all planes in buf[0]
    bool aligned = true;     // every plane starts on 64 bytes
};

// What a container would keep for the decoder: the stream header and the
// picture size (FFV1 keeps no size in its pictures).
struct Encoded
{
    std::vector<AvPacketPtr> packets;
    QByteArray header;
    int width = 0;
    int height = 0;
};

// Makes count pictures of a moving pattern and encodes them. A failed step returns what there is
// so far, possibly no packets, so callers check the packet count before they use the result.
Encoded Encode(const char* encoderName, AVPixelFormat format, int width, int height, int count)
{
    Encoded encoded{{}, {}, width, height};
    std::vector<AvPacketPtr>& packets = encoded.packets;
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        return encoded;
    CodecContextPtr context(avcodec_alloc_context3(encoder));
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->time_base = {1, 24};
    context->framerate = {24, 1};
    // A group of at most four lets a six-picture stream hold predicted pictures, which make the
    // decoder read back from buffers it got earlier. Without B-frames the packets stay in picture
    // order.
    context->gop_size = 4;
    context->max_b_frames = 0;
    context->bit_rate = 40'000'000;
    if (avcodec_open2(context.get(), encoder, nullptr) < 0)
        return encoded;
    // Read only after avcodec_open2, since encoders fill extradata while opening.
    if (context->extradata)
        encoded.header = QByteArray(reinterpret_cast<const char*>(context->extradata), context->extradata_size);
    AvFramePtr frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return encoded;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int bytesPerSample = desc->comp[0].depth > 8 ? 2 : 1;
    auto receive = [&] {
        for (;;) {
            AvPacketPtr packet(av_packet_alloc());
            if (avcodec_receive_packet(context.get(), packet.get()) < 0)
                return;
            packets.push_back(std::move(packet));
        }
    };
    for (int n = 0; n < count; ++n) {
        // The encoder may still hold a reference to the frame sent last. This gives the frame its
        // own memory in that case, so the next pattern does not overwrite a picture still being
        // encoded.
        av_frame_make_writable(frame.get());
        for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
            // Planes 1 and 2 are chroma and round up when subsampled: 1082 rows in 4:2:0 give 541.
            // Planes 0 and 3 have full size.
            const int rows = p == 0 || p == 3 ? height : AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
            const int columns = p == 0 || p == 3 ? width : AV_CEIL_RSHIFT(width, desc->log2_chroma_w);
            for (int y = 0; y < rows; ++y) {
                uint8_t* row = frame->data[p] + std::ptrdiff_t(y) * frame->linesize[p];
                for (int x = 0; x < columns; ++x) {
                    // Values stay within 20 to 219 and differ by picture and plane, so swapped
                    // planes or stale pictures change the checksum. For x, y, n and p all 1 the
                    // sum is 65 and the value 85; at 10 bits it is shifted by 2 to 340.
                    const int value = (x * 3 + y * 5 + n * 17 + p * 40) % 200 + 20;
                    if (bytesPerSample == 2)
                        reinterpret_cast<uint16_t*>(row)[x] = uint16_t(value << (desc->comp[0].depth - 8));
                    else
                        row[x] = uint8_t(value);
                }
            }
        }
        frame->pts = n;
        avcodec_send_frame(context.get(), frame.get());
        receive();
    }
    // A null frame starts draining, which brings out packets the encoder has held back.
    avcodec_send_frame(context.get(), nullptr);
    receive();
    return encoded;
}

// Returns null when the decoder does not open. Without a pool the context keeps FFmpeg's default
// get_buffer2.
CodecContextPtr OpenDecoder(AVCodecID codecId, int threads, const Encoded& encoded, CodecFramePool* pool)
{
    const AVCodec* decoder = avcodec_find_decoder(codecId);
    CodecContextPtr context(avcodec_alloc_context3(decoder));
    context->thread_count = threads;
    context->width = encoded.width;
    context->height = encoded.height;
    if (const QByteArray& header = encoded.header; !header.isEmpty()) {
        // The context frees extradata itself, so it must come from FFmpeg's allocator. The zeroed
        // padding is there because bitstream readers may read past the end of the data.
        context->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(context->extradata, header.constData(), header.size());
        context->extradata_size = int(header.size());
    }
    if (pool) {
        context->opaque = pool;
        // FFmpeg takes a plain function pointer, so the lambda captures nothing and finds the pool
        // through opaque. All of this is set before avcodec_open2, which starts the decoder's
        // threads.
        context->get_buffer2 = [](AVCodecContext* c, AVFrame* f, int flags) {
            return static_cast<CodecFramePool*>(c->opaque)->GetBuffer(c, f, flags);
        };
        ffcompat::MarkCallbacksThreadSafe(context.get());
    }
    if (avcodec_open2(context.get(), decoder, nullptr) < 0)
        context.reset();
    return context;
}

// Decodes the packets with frame or slice threads; pool set: its buffers.
std::vector<Decoded> Decode(AVCodecID codecId, int threads, const Encoded& encoded, CodecFramePool* pool)
{
    std::vector<Decoded> out;
    const CodecContextPtr context = OpenDecoder(codecId, threads, encoded, pool);
    if (!context)
        return out;
    AvFramePtr frame(av_frame_alloc());
    auto receive = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            Decoded d;
            const auto format = AVPixelFormat(frame->format);
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
            const int planes = av_pix_fmt_count_planes(format);
            int rowBytes[4] = {};
            // Gives the row sizes without padding, 2562 bytes for 1281 samples of 10 bits. Hashing
            // whole lines would take in padding, whose content is not part of the picture.
            av_image_fill_linesizes(rowBytes, format, frame->width);
            QCryptographicHash md5(QCryptographicHash::Md5);
            for (int p = 0; p < planes; ++p) {
                const int rows = p == 0 || p == 3 ? frame->height
                                                  : AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h);
                for (int y = 0; y < rows; ++y)
                    md5.addData(QByteArrayView(frame->data[p] + std::ptrdiff_t(y) * frame->linesize[p],
                                               rowBytes[p]));
                d.lineSizes.push_back(frame->linesize[p]);
                // One misaligned plane leaves this false for the rest of the picture.
                d.aligned &= reinterpret_cast<std::uintptr_t>(frame->data[p]) % 64 == 0;
            }
            d.md5 = md5.result().toHex();
            d.oneBuffer = frame->buf[0] && !frame->buf[1];
            out.push_back(d);
            av_frame_unref(frame.get());
        }
    };
    for (const AvPacketPtr& packet : encoded.packets) {
        avcodec_send_packet(context.get(), packet.get());
        receive();
    }
    // With frame threads the output lags behind the input, so the last pictures come out only
    // after this null packet.
    avcodec_send_packet(context.get(), nullptr);
    receive();
    return out;
}

} // namespace

// The decoders' own pictures from large-picture buffers: the same bytes and
// line sizes as FFmpeg's default buffers, with frame and slice threads
// taking buffers at once; what the pool does not lay out keeps the default.
class TestCodecFramePool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_ERROR); }

    void sameAsDefault_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("threads");
        // The expected oneBuffer. The pool is set in the false row too, but there the picture must
        // arrive in FFmpeg's separate plane buffers.
        QTest::addColumn<bool>("pooled");
        QTest::newRow("mpeg2 1080p 420, slice threads") << "mpeg2video" << int(AV_PIX_FMT_YUV420P) << 1920 << 1080 << 4 << true;
        // Neither side is a multiple of 16, so the coded picture, 1920 by 1088, is larger than the
        // visible one and the buffer needs room for it.
        QTest::newRow("mpeg2 odd size") << "mpeg2video" << int(AV_PIX_FMT_YUV420P) << 1918 << 1082 << 1 << true;
        QTest::newRow("ffv1 444p10 odd, frame threads") << "ffv1" << int(AV_PIX_FMT_YUV444P10LE) << 1281 << 721 << 4 << true;
        QTest::newRow("prores 422p10") << "prores_ks" << int(AV_PIX_FMT_YUV422P10LE) << 1920 << 1080 << 4 << true;
        QTest::newRow("mpeg2 720p 420") << "mpeg2video" << int(AV_PIX_FMT_YUV420P) << 1280 << 720 << 4 << true;
        QTest::newRow("small picture: default buffers") << "mpeg2video" << int(AV_PIX_FMT_YUV420P) << 320 << 240 << 4 << false;
    }

    void sameAsDefault()
    {
        QFETCH(QString, encoder);
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, threads);
        QFETCH(bool, pooled);
        const Encoded packets = Encode(qPrintable(encoder), AVPixelFormat(format), width, height, 6);
        // Also stops the test when the encoder is not in this FFmpeg build, before the next line
        // reads the id through its pointer.
        QCOMPARE(packets.packets.size(), std::size_t(6));
        const AVCodecID codecId = avcodec_find_encoder_by_name(qPrintable(encoder))->id;

        // Same packets and thread count as the pooled run, so only the source of the buffers
        // differs.
        const std::vector<Decoded> reference = Decode(codecId, threads, packets, nullptr);
        CodecFramePool pool;
        const std::vector<Decoded> decoded = Decode(codecId, threads, packets, &pool);
        QCOMPARE(decoded.size(), std::size_t(6));
        QCOMPARE(reference.size(), decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            QCOMPARE(decoded[i].md5, reference[i].md5);
            QCOMPARE(decoded[i].lineSizes, reference[i].lineSizes);
            QCOMPARE(decoded[i].oneBuffer, pooled);
            QVERIFY(decoded[i].aligned);
        }
    }

    // A picture held past Release keeps its buffer; a later picture of
    // another size gets a pool of its own.
    void releaseWhileHeldAndResize()
    {
        const Encoded large = Encode("ffv1", AV_PIX_FMT_YUV420P, 1920, 1080, 1);
        const Encoded larger = Encode("ffv1", AV_PIX_FMT_YUV420P, 2048, 1152, 1);
        QCOMPARE(large.packets.size(), std::size_t(1));
        QCOMPARE(larger.packets.size(), std::size_t(1));
        CodecFramePool pool;
        // Declared outside the decoder's scope so the picture outlives both its context and
        // Release, and after the pool so it is freed before the pool is.
        AvFramePtr held(av_frame_alloc());
        {
            // One thread means no frame delay, so a single packet gives its picture at once
            // without draining.
            const CodecContextPtr context = OpenDecoder(AV_CODEC_ID_FFV1, 1, large, &pool);
            QVERIFY(context);
            QVERIFY(avcodec_send_packet(context.get(), large.packets[0].get()) >= 0);
            QVERIFY(avcodec_receive_frame(context.get(), held.get()) >= 0);
            QVERIFY(held->buf[0] && !held->buf[1]);
        }
        pool.Release();
        // A deep copy of the first four lines, compared again after the second decode to show that
        // nothing wrote into the held buffer.
        const QByteArray before(reinterpret_cast<const char*>(held->data[0]), held->linesize[0] * 4);
        {
            const CodecContextPtr context = OpenDecoder(AV_CODEC_ID_FFV1, 1, larger, &pool);
            QVERIFY(context);
            AvFramePtr frame(av_frame_alloc());
            QVERIFY(avcodec_send_packet(context.get(), larger.packets[0].get()) >= 0);
            QVERIFY(avcodec_receive_frame(context.get(), frame.get()) >= 0);
            QCOMPARE(frame->width, 2048);
            QVERIFY(frame->buf[0] && !frame->buf[1]);
            // The held picture still owns its memory, so the new picture must lie elsewhere.
            QVERIFY(frame->buf[0]->data != held->buf[0]->data);
        }
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(held->data[0]), held->linesize[0] * 4), before);
    }
};

QTEST_GUILESS_MAIN(TestCodecFramePool)
#include "tst_codecframepool.moc"
