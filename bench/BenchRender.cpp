// render FILE [--renderer gl|software] [--size WxH] [--grab N OUT.png]
//
// Decodes FILE on a thread of its own (in the layouts the chosen renderer
// gets) and hands every picture to the renderer in a window of WxH (default
// 1920x1080), timing only the renderer's own upload and draw of each picture;
// with the OpenGL renderer each step is bounded by glFinish. On the same
// surface and in the same run it times, picture by picture:
//   - the OpenGL renderer with its one-channel plane textures (the default),
//   - the same renderer with wide textures (RGBA8 / RGB16),
//   - the cost floor of this GL: the same planes uploaded into textures made
//     once and drawn as one full-screen quad by a shader that only samples
//     them (BenchRenderFloor.h);
// and prints frames per second, upload and draw shares, the GL renderer, the
// samples, floor_ratio=<renderer fps / floor fps>, then
// decoder_ratio=<render fps / decode-only fps of the same file, this run> and
// the decode-only pass's processor time per frame (decoder_cpu_ms_per_frame).
// With --grab, the renderer's picture of frame N, at the picture's own size
// with nothing drawn over it, is written as a PNG.

#include "BenchCommands.h"
#include "BenchRenderFloor.h"
#include "BenchVideo.h"

#include "app/Settings.h"
#include "media/StreamInfo.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/SoftwareViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>
#include <QTest>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

// Pictures from the decode thread to the GUI thread in batches: the decoder
// fills a batch while the renderer waits, then waits while the renderer
// takes the batch, so decoding never shares the processor with the timed
// rendering. The decode side keeps its source (which owns the stream
// records the frames point at) until the GUI side says it is done.
class FrameQueue
{
public:
    static constexpr size_t batch = 6;

    void Push(VideoFramePtr frame)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !draining || finished; });
        if (finished)
            return;
        const bool end = !frame;
        frames.push_back(std::move(frame));
        if (end || frames.size() >= batch) {
            draining = true;
            changed.notify_all();
        }
    }
    // Null at the end of the stream.
    VideoFramePtr Pop()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return draining && !frames.empty(); });
        VideoFramePtr f = std::move(frames.front());
        frames.pop_front();
        if (frames.empty()) {
            draining = false;
            changed.notify_all();
        }
        return f;
    }
    void Finish()
    {
        std::lock_guard lock(mutex);
        finished = true;
        frames.clear();
        changed.notify_all();
    }
    void WaitFinished()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return finished; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<VideoFramePtr> frames;
    bool draining = false; // a full batch waits for the renderer
    bool finished = false;
};

// Gives the benchmark the renderer's own two steps of a paint.
class TimedGlViewer : public OpenGLViewer
{
public:
    TimedGlViewer() : OpenGLViewer(nullptr, nullptr, nullptr, nullptr) {}
    // Seconds for the upload and the draw of the frame taken last.
    void Render(double* upload, double* draw)
    {
        makeCurrent();
        QElapsedTimer t;
        t.start();
        UploadPendingFrames();
        glFinish();
        *upload += double(t.nsecsElapsed()) / 1e9;
        t.restart();
        DrawViewports();
        glFinish();
        *draw += double(t.nsecsElapsed()) / 1e9;
        doneCurrent();
    }
    void MakeCurrent() { makeCurrent(); }
    void DoneCurrent() { doneCurrent(); }
    void Finish() { glFinish(); }
};

struct Timing
{
    double upload = 0.0;
    double draw = 0.0;
    double Total() const { return upload + draw; }
};

bool ParseArgs(const QStringList& args, QString* file, QString* renderer, QSize* size, int* grabFrame,
               QString* grabPath)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--renderer") && i + 1 < args.size()) {
            *renderer = args[++i];
        } else if (a == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            if (wh.size() != 2)
                return false;
            *size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (a == QLatin1String("--grab") && i + 2 < args.size()) {
            *grabFrame = args[++i].toInt();
            *grabPath = args[++i];
        } else if (!a.startsWith(QLatin1String("--")) && file->isEmpty()) {
            *file = a;
        } else {
            return false;
        }
    }
    return !file->isEmpty() && (*renderer == QLatin1String("gl") || *renderer == QLatin1String("software"))
           && size->width() > 0 && size->height() > 0;
}

// The renderer's picture of one frame at the picture's own size.
bool GrabPicture(bool gl, const VideoFramePtr& frame, const QString& path)
{
    QImage image;
    if (gl) {
        OpenGLViewer viewer(nullptr, nullptr, nullptr, nullptr);
        viewer.SetLayoutGrid(1, 1, 1);
        int w = 0;
        int h = 0;
        viewer.SetViewportFrame(0, frame);
        viewer.show();
        if (!QTest::qWaitForWindowExposed(&viewer, 10000))
            return false;
        viewer.SetViewportFrame(0, frame);
        viewer.ViewportImageSize(0, &w, &h);
        viewer.setFixedSize(w, h);
        QApplication::processEvents();
        image = viewer.GrabViewerImage();
    } else {
        SoftwareViewer viewer;
        viewer.SetLayoutGrid(1, 1, 1);
        viewer.SetViewportFrame(0, frame);
        int w = 0;
        int h = 0;
        viewer.ViewportImageSize(0, &w, &h);
        viewer.resize(w, h);
        image = viewer.GrabViewerImage();
    }
    return image.save(path, "PNG");
}

// Frames per second of decoding alone; cpuMsPerFrame gets the processor time
// of all the process's threads per frame meanwhile (the GUI side is idle).
double DecodeOnlyFps(const QString& file, double* cpuMsPerFrame)
{
    BenchVideo video;
    if (!video.Open(file))
        return 0.0;
    int count = 0;
    const double cpuBefore = CpuSeconds(false);
    QElapsedTimer timer;
    timer.start();
    video.DecodeAll(false, [&count](const VideoFrame&, int) { ++count; });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    *cpuMsPerFrame = count > 0 ? (CpuSeconds(false) - cpuBefore) * 1000.0 / count : 0.0;
    return seconds > 0.0 ? count / seconds : 0.0;
}

} // namespace

int RunRenderCommand(const QStringList& args)
{
    QString file;
    QString renderer = QStringLiteral("gl");
    QSize size(1920, 1080);
    int grabFrame = -1;
    QString grabPath;
    if (!ParseArgs(args, &file, &renderer, &size, &grabFrame, &grabPath)) {
        std::fprintf(stderr, "usage: lumivane-bench render FILE [--renderer gl|software] "
                             "[--size WxH] [--grab N OUT.png]\n");
        return 2;
    }
    const bool gl = renderer == QLatin1String("gl");
    settings::hardwareRenderingEnabled = gl;

    // Decoding on its own thread, ahead of the renderer by a few pictures.
    FrameQueue queue;
    bool opened = true;
    QThread* decodeThread = QThread::create([&] {
        BenchVideo video;
        if (!video.Open(file)) {
            opened = false;
            queue.Push(nullptr);
            return;
        }
        video.DecodeAllShared(false, [&queue](const VideoFramePtr& f, int) { queue.Push(f); });
        queue.Push(nullptr);
        queue.WaitFinished();
    });
    decodeThread->start();

    QWidget window; // declared first: the viewers go before their window
    std::unique_ptr<TimedGlViewer> compact;
    std::unique_ptr<TimedGlViewer> wide;
    std::unique_ptr<SoftwareViewer> software;
    BenchRenderFloor floor;
    if (gl) {
        compact = std::make_unique<TimedGlViewer>();
        wide = std::make_unique<TimedGlViewer>();
        wide->SetPlaneTextureFormats(PlaneTextureFormats::Wide);
        for (TimedGlViewer* v : {compact.get(), wide.get()}) {
            v->setParent(&window);
            v->setGeometry(0, 0, size.width(), size.height());
        }
    } else {
        software = std::make_unique<SoftwareViewer>(&window);
        software->setGeometry(0, 0, size.width(), size.height());
    }
    window.resize(size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "the window was never shown\n");
        queue.Finish();
        decodeThread->wait();
        delete decodeThread;
        return 1;
    }
    QString rendererName;
    int samples = 0;
    if (gl) {
        for (TimedGlViewer* v : {compact.get(), wide.get()}) {
            v->SetLayoutGrid(1, 1, 1);
            v->grabFramebuffer(); // makes sure the context and program exist
            if (!v->IsGlReady()) {
                std::fprintf(stderr, "no usable OpenGL context\n");
                queue.Finish();
                decodeThread->wait();
                delete decodeThread;
                return 1;
            }
        }
        compact->MakeCurrent();
        QOpenGLContext* ctx = QOpenGLContext::currentContext();
        rendererName = QString::fromLatin1(
            reinterpret_cast<const char*>(ctx->functions()->glGetString(GL_RENDERER)));
        // Samples of the surface the renderer draws into (its framebuffer).
        ctx->functions()->glGetIntegerv(GL_SAMPLES, &samples);
        if (!floor.Init())
            std::fprintf(stderr, "the floor program does not link\n");
        compact->DoneCurrent();
    } else {
        software->SetLayoutGrid(1, 1, 1);
    }

    Timing timeCompact;
    Timing timeWide;
    Timing timeFloor;
    Timing warmUp; // the first picture: shader variants get compiled, textures made
    int frames = 0;
    int timedFrames = 0;
    VideoFramePtr grabbed;
    const double dpr = gl ? compact->devicePixelRatioF() : 1.0;
    while (VideoFramePtr frame = queue.Pop()) {
        if (frames == grabFrame)
            grabbed = frame;
        const bool timed = frames > 0;
        Timing& tc = timed ? timeCompact : warmUp;
        Timing& tw = timed ? timeWide : warmUp;
        Timing& tf = timed ? timeFloor : warmUp;
        if (gl) {
            // One picture through each of the three, so a machine busy
            // with other work weighs on them alike.
            compact->SetViewportFrame(0, frame);
            compact->Render(&tc.upload, &tc.draw);
            wide->SetViewportFrame(0, frame);
            wide->Render(&tw.upload, &tw.draw);
            compact->MakeCurrent();
            QElapsedTimer t;
            t.start();
            floor.Upload(*frame);
            compact->Finish();
            tf.upload += double(t.nsecsElapsed()) / 1e9;
            t.restart();
            floor.Draw(int(size.width() * dpr), int(size.height() * dpr));
            compact->Finish();
            tf.draw += double(t.nsecsElapsed()) / 1e9;
            compact->DoneCurrent();
        } else {
            QElapsedTimer t;
            t.start();
            software->SetViewportFrame(0, frame);
            tc.upload += double(t.nsecsElapsed()) / 1e9;
            t.restart();
            software->repaint();
            tc.draw += double(t.nsecsElapsed()) / 1e9;
        }
        ++frames;
        timedFrames += timed ? 1 : 0;
        QApplication::processEvents();
    }
    if (gl) {
        compact->MakeCurrent();
        floor.Release();
        compact->DoneCurrent();
    }
    bool grabOk = true;
    if (grabbed)
        grabOk = GrabPicture(gl, grabbed, grabPath);
    grabbed.reset();
    if (software)
        software->SetViewportFrame(0, nullptr);
    if (compact) {
        compact->SetViewportFrame(0, nullptr);
        wide->SetViewportFrame(0, nullptr);
    }
    queue.Finish();
    decodeThread->wait();
    delete decodeThread;
    if (!opened || timedFrames == 0) {
        std::fprintf(stderr, "nothing rendered\n");
        return 1;
    }

    const auto fps = [timedFrames](const Timing& t) {
        return t.Total() > 0 ? timedFrames / t.Total() : 0.0;
    };
    const auto share = [](double part, const Timing& t) { return t.Total() > 0 ? part / t.Total() : 0.0; };
    std::printf("renderer=%s size=%dx%d frames=%d timed=%d (the first warms up)\n",
                gl ? "gl" : "software", size.width(), size.height(), frames, timedFrames);
    std::printf("fps=%.1f upload_share=%.2f draw_share=%.2f\n", fps(timeCompact),
                share(timeCompact.upload, timeCompact), share(timeCompact.draw, timeCompact));
    if (gl) {
        std::printf("gl_renderer=\"%s\" samples=%d\n", qPrintable(rendererName), samples);
        std::printf("texture_formats=one-channel fps=%.1f upload_share=%.2f\n", fps(timeCompact),
                    share(timeCompact.upload, timeCompact));
        std::printf("texture_formats=wide fps=%.1f upload_share=%.2f\n", fps(timeWide),
                    share(timeWide.upload, timeWide));
        std::printf("floor_fps=%.1f floor_upload_share=%.2f\n", fps(timeFloor),
                    share(timeFloor.upload, timeFloor));
        std::printf("floor_ratio=%.3f floor_ratio_wide=%.3f\n", fps(timeCompact) / fps(timeFloor),
                    fps(timeWide) / fps(timeFloor));
    }
    // The decoder alone, on this thread, after the render pass.
    double decodeCpuMs = 0.0;
    const double decodeFps = DecodeOnlyFps(file, &decodeCpuMs);
    std::printf("decoder_fps=%.1f decoder_ratio=%.3f decoder_cpu_ms_per_frame=%.2f\n", decodeFps,
                decodeFps > 0 ? fps(timeCompact) / decodeFps : 0.0, decodeCpuMs);
    if (grabFrame >= 0 && !grabbed && !grabOk)
        return 1;
    if (grabFrame >= 0)
        std::printf("grab=%s %s\n", qPrintable(grabPath), grabOk ? "written" : "failed");
    return grabOk ? 0 : 1;
}
