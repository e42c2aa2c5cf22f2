/*
 * Shows viewport frames through OpenGL and answers size, hit-test and input calls for the time
 * bars drawn on the same surface. SetViewportFrame only stores a frame with its picture data and
 * marks it for upload; UploadPendingFrames later copies the planes into textures, which needs a
 * current context. initializeGL builds the GL objects for a context and ReleaseGlObjects drops
 * them when it goes. The outputs keep their frames across that change, so the next context can
 * upload them again. Changes of shape set geometryDirty, which marks the vertex data as out of
 * date.
 */
#include "ui/viewer/OpenGLViewer.h"

#include "app/Logger.h"
#include "app/RendererInfo.h"
#include "app/Settings.h"
#include "app/StartupStages.h"
#include "engine/FirstPictureHold.h"
#include "ui/viewer/FramePicture.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <cstring>
#include <utility>

namespace {

// Three floats of position and two for the second attribute; the attribute pointers set in
// CreateGlObjects must match this layout.
constexpr int kFloatsPerVertex = 5;
constexpr int kVertexStride = kFloatsPerVertex * int(sizeof(float)); // 20 bytes
constexpr int kQuadBytes = 4 * kVertexStride;                        // 80 bytes
// Two triangles that share the quad's four vertices.
constexpr int kIndicesPerQuad = 6;

QString ReadShader(const QString& path, const char* failure)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::Error(failure);
        return QString();
    }
    return QString::fromLatin1(file.readAll());
}

} // namespace

OpenGLViewer::OpenGLViewer(InViewerOverlay* overlay, InViewerAnnotations* annotations,
                           InViewerTimeBar* globalBar, InViewerTimeBar* rangeBar, QWidget* parent)
    : QOpenGLWidget(parent)
    , overlay(overlay)
    , annotations(annotations)
    , globalBar(globalBar)
    , rangeBar(rangeBar)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Mouse events pass through to the widget below, and bar input comes back through the Forward
    // methods.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    transferOptions.setAlignment(1);
    // The hold is released only after a frame has reached the screen. The exchange clears the flag
    // in the same step, so one request gives one release.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (std::exchange(holdReleasePending, false))
            firstpicturehold::Release();
    });
}

OpenGLViewer::~OpenGLViewer()
{
    // The textures and buffers belong to the context: free them while it is
    // current, before ViewerBase deletes the outputs.
    if (boundContext) {
        makeCurrent();
        ReleaseGlObjects();
        doneCurrent();
    }
}

// Gives null when there is no output or it is of another type; SetViewportFrame uses that to
// detect that no outputs exist yet.
OpenGLViewportOutput* OpenGLViewer::GlOutputAt(int i) const
{
    return dynamic_cast<OpenGLViewportOutput*>(ViewportOutputAt(i));
}

const OpenGLViewportOutput* OpenGLViewer::OpenGLOutputAt(int i) const
{
    return GlOutputAt(i);
}

// ---- context -----------------------------------------------------------------

void OpenGLViewer::initializeGL()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx || !ctx->isValid()) {
        Logger::Error("Failed to get a valid OpenGL context");
        return;
    }
    const auto* renderer =
        reinterpret_cast<const char*>(ctx->functions()->glGetString(GL_RENDERER));
    // glGetString may return null, which becomes an empty name.
    const QString rendererName = QString::fromLatin1(renderer ? renderer : "");
    openGLRendererText = QStringLiteral("OpenGL Renderer: %1\n").arg(rendererName);
    Logger::Output(QStringLiteral("%1\n\n").arg(rendererName));

    const QSurfaceFormat format = ctx->format();
    // Rejects anything below 3.3: 3.2 fails on the minor number, while 3.3 and 4.0 pass.
    if (format.majorVersion() < 3 || (format.majorVersion() == 3 && format.minorVersion() <= 2)) {
        Logger::Error(QStringLiteral("OpenGL verison is too old (%1.%2). Minimum required version "
                                     "is 3.3.")
                          .arg(format.majorVersion())
                          .arg(format.minorVersion()));
        return;
    }
    // Resolves the gl functions this class calls directly, so it has to succeed before
    // CreateGlObjects.
    if (!initializeOpenGLFunctions()) {
        Logger::Error("Failed to get a valid OpenGL context");
        return;
    }
    // A new context (the widget moved to another window) replaces the old
    // one: our objects of the old one go with it.
    connect(ctx, &QOpenGLContext::aboutToBeDestroyed, this,
            &OpenGLViewer::OnContextAboutToBeDestroyed, Qt::DirectConnection);
    // Set only after the checks have passed; the destructor uses it to tell whether there is
    // anything to free.
    boundContext = ctx;
    CreateGlObjects();
    startupstages::Mark("gl-ready");
}

void OpenGLViewer::CreateGlObjects()
{
    const QString vertexSource =
        ReadShader(QStringLiteral(":/shaders/vertex.glsl"), "Failed to load vertex shader");
    const QString fragmentSource =
        ReadShader(QStringLiteral(":/shaders/fragment.glsl"), "Failed to load fragment shader");

    BuildProgram(programs[AllModes], vertexSource, fragmentSource);
    // The same source with its wide-gamut branch compiled out (the define
    // must follow the #version line).
    QString narrowSource = fragmentSource;
    // The define goes right after the first line, so #version must be on that line. For "#version
    // 330" the newline is at index 12 and the define is inserted at 13.
    const qsizetype versionEnd = narrowSource.indexOf(QLatin1Char('\n'));
    narrowSource.insert(versionEnd < 0 ? 0 : versionEnd + 1,
                        QStringLiteral("#define WIDE_GAMUT 0\n"));
    BuildProgram(programs[WithoutWideGamut], vertexSource, narrowSource);

    vao = std::make_unique<QOpenGLVertexArrayObject>();
    vao->create();
    // The vertex array records the attribute setup and the index buffer binding made while it is
    // bound, so both buffers are bound before it is released.
    vao->bind();
    vertexBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    vertexBuffer->create();
    vertexBuffer->setUsagePattern(QOpenGLBuffer::DynamicDraw);
    vertexBuffer->bind();
    indexBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::IndexBuffer);
    indexBuffer->create();
    indexBuffer->bind();
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
    glEnableVertexAttribArray(1);
    // The second attribute starts after the three position floats, 12 bytes into each vertex.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    vao->release();

    // Outputs outlive a context, so only the first one creates them. This must happen before the
    // index buffer is filled below, since CreateViewportOutputs also builds the index list.
    if (viewportOutputs.isEmpty())
        CreateViewportOutputs();

    // Buffers of this context: one quad per viewport plus the wipe quad.
    vao->bind();
    vertexBuffer->bind();
    // Reserves space without data; with 4 viewports that is 5 * 80 = 400 bytes. geometryDirty then
    // asks for the vertices to be written.
    vertexBuffer->allocate((MaxViewportCount() + 1) * kQuadBytes);
    indexBuffer->bind();
    indexBuffer->allocate(indices.constData(), int(indices.size() * sizeof(unsigned int)));
    vao->release();
    geometryDirty = true;

    QImage green(1, 1, QImage::Format_RGBA8888);
    green.fill(Qt::green);
    greenTexture = std::make_unique<QOpenGLTexture>(green, QOpenGLTexture::DontGenerateMipMaps);

    // Frames shown with an earlier context go into this one's textures.
    for (ViewportOutput* base : std::as_const(viewportOutputs))
        if (auto* output = dynamic_cast<OpenGLViewportOutput*>(base))
            output->uploadPending = output->frame != nullptr;
    glReady = true;
    UpdateViewportLayout();
}

void OpenGLViewer::BuildProgram(ShaderProgram& target, const QString& vertexSource,
                                const QString& fragmentSource)
{
    target.program = std::make_unique<QOpenGLShaderProgram>();
    QOpenGLShaderProgram* program = target.program.get();
    program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource);
    program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource);
    if (!program->link())
        Logger::Error(QStringLiteral("Failed to link the viewer's shader program: %1")
                          .arg(program->log().trimmed()));
    // The locations are looked up per program, because each link may assign its own. A uniform the
    // program does not use gives -1, and setting that has no effect in GL.
    Uniforms& u = target.uniforms;
    u.panZoomOffset = program->uniformLocation("panZoomOffset");
    u.zoomFactor = program->uniformLocation("zoomFactor");
    u.texSampler0 = program->uniformLocation("texSampler0");
    u.texSampler1 = program->uniformLocation("texSampler1");
    u.texSampler2 = program->uniformLocation("texSampler2");
    u.solidColor = program->uniformLocation("solidColor");
    u.solidColorRGB = program->uniformLocation("solidColorRGB");
    u.linear = program->uniformLocation("linear");
    u.yuv = program->uniformLocation("yuv");
    u.rec709 = program->uniformLocation("rec709");
    u.rec2020 = program->uniformLocation("rec2020");
    u.hdr = program->uniformLocation("hdr");
    u.alpha = program->uniformLocation("alpha");
    u.deepSamples = program->uniformLocation("deepSamples");
}

void OpenGLViewer::CreateViewportOutputs()
{
    // Indices for every viewport quad and the wipe quad (the wipe quad
    // follows the active viewports, whatever their count).
    indices.clear();
    // Runs to MaxViewportCount inclusive, which gives the one extra quad for the wipe.
    for (int q = 0; q <= MaxViewportCount(); ++q) {
        const unsigned int b = unsigned(q) * 4;
        // Each quad has its own four vertices. For q = 1, b is 4 and the triangles are 4 5 7 and 5
        // 6 7.
        indices << b << b + 1 << b + 3 << b + 1 << b + 2 << b + 3;
    }
    for (int i = 0; i < MaxViewportCount(); ++i) {
        auto* output = new OpenGLViewportOutput;
        viewportOutputs.append(output);
        // Hands over frames that arrived before the outputs existed, so the first picture is not
        // lost.
        if (framesBeforeContext[i])
            TakeFrame(output, std::move(framesBeforeContext[i]));
        framesBeforeContext[i].reset();
    }
}

// Needs the owning context to be current, as the textures, buffers and programs are freed in it.
// Running it when nothing is held does no harm, because each object is tested or reset.
void OpenGLViewer::ReleaseGlObjects()
{
    for (ViewportOutput* base : std::as_const(viewportOutputs)) {
        if (auto* output = dynamic_cast<OpenGLViewportOutput*>(base)) {
            for (auto& texture : output->textures)
                texture.reset();
            // The frame itself stays in memory; marking it here lets the next context rebuild its
            // textures.
            output->uploadPending = output->frame != nullptr;
        }
    }
    greenTexture.reset();
    if (vertexBuffer)
        vertexBuffer->destroy();
    if (indexBuffer)
        indexBuffer->destroy();
    if (vao)
        vao->destroy();
    vertexBuffer.reset();
    indexBuffer.reset();
    vao.reset();
    for (ShaderProgram& p : programs)
        p.program.reset();
    // Points at one of the programs just freed, so it must not be compared or used again.
    boundProgram = nullptr;
    // Must happen before the pointer is cleared; a later signal from the old context would
    // otherwise free objects built for a new one.
    if (boundContext)
        disconnect(boundContext, nullptr, this, nullptr);
    boundContext = nullptr;
    glReady = false;
    geometryDirty = true;
}

// Connected directly, so it runs while the context still exists and can be made current to free
// its objects.
void OpenGLViewer::OnContextAboutToBeDestroyed()
{
    makeCurrent();
    ReleaseGlObjects();
    doneCurrent();
}

// ---- frames ------------------------------------------------------------------

void OpenGLViewer::SetViewportFrame(int viewportIndex, std::shared_ptr<VideoFrame> frame)
{
    OpenGLViewportOutput* output = GlOutputAt(viewportIndex);
    if (!output) {
        // Before the first context the outputs do not exist yet: keep the
        // frame for them.
        if (viewportOutputs.isEmpty() && viewportIndex >= 0
            && viewportIndex < int(framesBeforeContext.size())) {
            // The test is evaluated before the move, so the frame is still intact when checked. A
            // frame without a picture is kept as null and replaces an earlier waiting one.
            framesBeforeContext[viewportIndex] =
                FramePicture::HasPicture(frame.get()) ? std::move(frame) : nullptr;
            UpdateViewer();
        }
        return;
    }
    TakeFrame(output, std::move(frame));
    // TakeFrame drops frames without a picture, so the stage is marked only for a real one.
    if (output->frame)
        startupstages::Mark("picture-to-viewer");
    UpdateViewer();
}

// Stores a frame and the picture data drawn with it, touching no GL object, so it needs no current
// context. Frames without a picture are treated like null.
void OpenGLViewer::TakeFrame(OpenGLViewportOutput* output, std::shared_ptr<VideoFrame> frame)
{
    if (!FramePicture::HasPicture(frame.get()))
        frame.reset();
    output->frame = std::move(frame);
    if (!output->frame) {
        output->uploadPending = false;
        // (-1, -1) means no image. Testing it first means that a run of empty frames marks the
        // geometry dirty only once.
        if (output->imageSize != QSize(-1, -1)) {
            output->imageSize = QSize(-1, -1);
            output->sourceRotation = 0;
            output->sourcePixelAspectRatio = 1.0f;
            geometryDirty = true;
        }
        return;
    }
    const FramePicture picture = FramePicture::Describe(*output->frame);
    const QSize size(picture.width, picture.height);
    // Only size, rotation and pixel aspect affect the quad, so playing frames of one shape leaves
    // the vertex data alone.
    if (size != output->imageSize) {
        output->imageSize = size;
        geometryDirty = true;
    }
    output->yuv = picture.yuv;
    output->rec709 = picture.rec709;
    output->rec2020 = picture.rec2020;
    output->hdr = picture.hdr;
    output->linear = picture.linear;
    if (picture.rotation != output->sourceRotation
        || picture.pixelAspect != output->sourcePixelAspectRatio) {
        output->sourceRotation = picture.rotation;
        output->sourcePixelAspectRatio = picture.pixelAspect;
        geometryDirty = true;
    }
    // A flag and not a queue: if another frame arrives before the upload, only the newest is
    // uploaded.
    output->uploadPending = true;
}

void OpenGLViewer::SetPlaneTextureFormats(PlaneTextureFormats formats)
{
    if (formats == planeTextureFormats)
        return;
    planeTextureFormats = formats;
    // The frames have to be uploaded again in the new formats; UploadTexture then replaces a
    // texture whose format no longer matches.
    for (ViewportOutput* base : std::as_const(viewportOutputs))
        if (auto* output = dynamic_cast<OpenGLViewportOutput*>(base))
            output->uploadPending = output->frame != nullptr;
    UpdateViewer();
}

// Needs a current context. The flag is cleared for outputs without a frame too, so each pending
// frame is uploaded once.
void OpenGLViewer::UploadPendingFrames()
{
    for (ViewportOutput* base : std::as_const(viewportOutputs)) {
        auto* output = static_cast<OpenGLViewportOutput*>(base);
        if (output->uploadPending && output->frame)
            UploadFrame(output);
        output->uploadPending = false;
    }
}

void OpenGLViewer::UploadFrame(OpenGLViewportOutput* output)
{
    const VideoFrame& frame = *output->frame;
    const int planeCount = UploadPlaneCount(frame.pixelLayout);
    for (int p = 0; p < planeCount; ++p) {
        PlaneUpload plane;
        // A plane that cannot be described is skipped, and its texture stays as it is.
        if (DescribePlaneUpload(frame, p, planeTextureFormats, &plane))
            UploadTexture(output->textures[p], plane);
    }
}

void OpenGLViewer::UploadTexture(std::unique_ptr<QOpenGLTexture>& slot, const PlaneUpload& plane)
{
    // The texture is reused while size and format stay the same, so steady playback only replaces
    // the pixels. Otherwise a new one is made, with size, format and mip count set before the
    // storage is allocated.
    if (!slot || slot->width() != plane.width || slot->height() != plane.height
        || slot->format() != plane.textureFormat) {
        slot = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        slot->setSize(plane.width, plane.height, 1);
        slot->setFormat(plane.textureFormat);
        slot->setAutoMipMapGenerationEnabled(false);
        slot->setMipLevels(1);
        slot->allocateStorage(plane.pixelFormat, plane.pixelType);
        slot->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
        slot->setWrapMode(QOpenGLTexture::ClampToEdge);
    }
    const void* data = plane.data;
    // Copies the rows without their padding. With 6 bytes used of every 8 and 3 rows, the buffer
    // holds 18 bytes, and row 2 is read at 16 and written at 12. The offsets use qsizetype so that
    // large planes do not overflow int.
    if (plane.needsRepack) {
        repackBuffer.resize(qsizetype(plane.rowBytes) * plane.height);
        const auto* src = static_cast<const char*>(plane.data);
        for (int row = 0; row < plane.height; ++row)
            std::memcpy(repackBuffer.data() + qsizetype(row) * plane.rowBytes,
                        src + qsizetype(row) * plane.lineBytes, size_t(plane.rowBytes));
        data = repackBuffer.constData();
    }
    // Repacked rows are tight: alignment 1 and row length 0 tell GL there is no padding. Otherwise
    // the plane's own values describe the padding, with the row length in pixels, not bytes.
    transferOptions.setAlignment(plane.needsRepack ? 1 : plane.alignment);
    transferOptions.setRowLength(plane.needsRepack ? 0 : plane.rowLength);
    // GL reads client memory before the call returns, so repackBuffer can be reused for the next
    // plane.
    slot->setData(plane.pixelFormat, plane.pixelType, data, &transferOptions);
}

// ---- ViewerBase ----------------------------------------------------------------

void OpenGLViewer::UpdateViewer()
{
    // Only schedules a repaint; several calls before the next paint are merged into one.
    update();
}

QImage OpenGLViewer::GrabViewerImage()
{
    const QImage framebuffer = grabFramebuffer();
    QImage image;
    // The first three formats share one 32-bit layout, so the pixels can be read as RGB32
    // directly. That wrapper borrows the framebuffer's memory, hence the copy.
    switch (framebuffer.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // The same pixels with the alpha dropped.
        image = QImage(framebuffer.constBits(), framebuffer.width(), framebuffer.height(),
                       framebuffer.bytesPerLine(), QImage::Format_RGB32)
                    .copy();
        break;
    default: image = framebuffer.convertToFormat(QImage::Format_RGB32); break;
    }
    if (TimeControlsHeight() == 0)
        return image;
    // Bar heights are in logical pixels and the image in device pixels. With height 600, a 30
    // pixel bar at the top and at the bottom and a ratio of 2, the cut starts at row 60 and is
    // (600 - 60) * 2 = 1080 rows high.
    const double dpr = ViewerDevicePixelRatio();
    return image.copy(0, int(TopTimeControlsHeight() * dpr), image.width(),
                      int((height() - TimeControlsHeight()) * dpr));
}

QImage OpenGLViewer::GrabFramebuffer()
{
    return grabFramebuffer();
}

double OpenGLViewer::ViewerDevicePixelRatio() const
{
    return devicePixelRatioF();
}

void OpenGLViewer::SetViewerFixedSize(QSize size)
{
    setFixedSize(size);
}

QSize OpenGLViewer::ViewerSize() const
{
    return QSize(width(), height() - TimeControlsHeight());
}

void OpenGLViewer::MoveViewer(QPoint)
{
    // The widget always fills the viewer; panning happens in the shader.
}

QPoint OpenGLViewer::ViewerPosition() const
{
    return pos();
}

void OpenGLViewer::RefreshViewportImages()
{
    UpdateViewportLayout();
}

bool OpenGLViewer::AnnotationInputAllowed() const
{
    // Without zoom any layout accepts annotation input; once zoomed, only the single and AB
    // layouts do.
    if (zoom == 1.0f)
        return true;
    const ViewerLayoutType type = CurrentLayoutType();
    return type == ViewerLayoutType::Single || type == ViewerLayoutType::AB;
}

// ---- own operations ------------------------------------------------------------

void OpenGLViewer::SetPanAndZoom(QPointF pan, float newZoom)
{
    zoom = newZoom;
    // Scales the pan by the zoom beyond 1, so at zoom 1 the offset is zero whatever the pan. At
    // zoom 3, a pan of (10, 5) gives (20, 10).
    panZoomOffset = pan * (newZoom - 1.0);
    UpdateViewer();
}

void OpenGLViewer::SetAnnotationsVisible(bool visible)
{
    annotationsVisible = visible;
    UpdateViewer();
}

void OpenGLViewer::SetWipeMask(const QPolygonF& polygon)
{
    wipeMask = polygon;
    // The wipe has its own quad in the vertex buffer, so a new mask makes the vertex data stale.
    geometryDirty = true;
    UpdateViewer();
}

// Also serves as the null test: the height sums call BarHeight only when this is true.
bool OpenGLViewer::GlobalBarShown() const
{
    return globalBar && settings::globalTimeControlVisible;
}

bool OpenGLViewer::RangeBarShown() const
{
    return rangeBar && settings::rangeTimeControlVisible;
}

int OpenGLViewer::TimeControlsHeight() const
{
    return (GlobalBarShown() ? globalBar->BarHeight() : 0)
           + (RangeBarShown() ? rangeBar->BarHeight() : 0);
}

int OpenGLViewer::TopTimeControlsHeight() const
{
    // Counts only shown bars placed at the top. With a global bar of 30 and a range bar of 24 both
    // there, it gives 54; with the range bar at the bottom, 30.
    return (GlobalBarShown() && settings::globalTimeControlPositionTop ? globalBar->BarHeight() : 0)
           + (RangeBarShown() && settings::rangeTimeControlPositionTop ? rangeBar->BarHeight() : 0);
}

bool OpenGLViewer::GlobalTimeControlContains(QPoint p) const
{
    return globalBarRect.contains(p);
}

bool OpenGLViewer::RangeTimeControlContains(QPoint p) const
{
    return rangeBarRect.contains(p);
}

bool OpenGLViewer::TimeControlHitTest(QPoint p) const
{
    if (!RangeBarShown())
        return false;
    // The handle rectangles are in bar coordinates, so they are moved down by the bar's y before
    // the test: a handle at y 2 in a bar at 570 is tested at 572.
    const int y = rangeBarRect.y();
    return rangeBar->RangeStartHandleRect().translated(0, y).contains(p)
           || rangeBar->RangeEndHandleRect().translated(0, y).contains(p);
}

// The Forward methods pass input on unchanged and drop it when the bar is absent.
void OpenGLViewer::ForwardGlobalTimeControlMousePress(QMouseEvent* event)
{
    if (globalBar)
        globalBar->MousePress(event);
}

void OpenGLViewer::ForwardGlobalTimeControlMouseRelease(QMouseEvent* event)
{
    if (globalBar)
        globalBar->MouseRelease(event);
}

void OpenGLViewer::ForwardGlobalTimeControlMouseMove(QMouseEvent* event)
{
    if (globalBar)
        globalBar->MouseMove(event);
}

void OpenGLViewer::ForwardGlobalTimeControlHovered(bool hovered)
{
    if (globalBar)
        globalBar->SetHovered(hovered);
}

void OpenGLViewer::ForwardGlobalTimeControlContextMenu(QPoint position)
{
    if (globalBar)
        globalBar->ShowContextMenu(position);
}

// Tests only for the bar's presence, not for the visibility setting, so deciding whether the range
// bar should get the event is up to the caller.
void OpenGLViewer::ForwardRangeTimeControlMousePress(QMouseEvent* event)
{
    if (rangeBar)
        rangeBar->MousePress(event);
}

void OpenGLViewer::ForwardRangeTimeControlMouseRelease(QMouseEvent* event)
{
    if (rangeBar)
        rangeBar->MouseRelease(event);
}

void OpenGLViewer::ForwardRangeTimeControlMouseMove(QMouseEvent* event)
{
    if (rangeBar)
        rangeBar->MouseMove(event);
}

void OpenGLViewer::ForwardRangeTimeControlHovered(bool hovered)
{
    if (rangeBar)
        rangeBar->SetHovered(hovered);
}

void OpenGLViewer::ForwardRangeTimeControlContextMenu(QPoint position)
{
    if (rangeBar)
        rangeBar->ShowContextMenu(position);
}
