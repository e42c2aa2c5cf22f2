#pragma once

#include "ui/viewer/InViewerPainters.h"
#include "ui/viewer/OpenGLViewportOutput.h"
#include "ui/viewer/PlaneUpload.h"
#include "ui/viewer/ViewerBase.h"

#include <QList>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLPixelTransferOptions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QPointF>
#include <QPolygonF>

#include <array>
#include <memory>

class QMouseEvent;

// The hardware renderer: up to sixteen viewport images as textured quads
// drawn by one shader program (which also turns YUV and wide-gamut pictures
// into display RGB), viewport A masked by the stencil during an A/B wipe,
// then the annotation layer, the overlay and the in-viewer time bars painted
// on the same surface with a QPainter.
//
// Needs a 3.3 core context (the default surface format). Lives on the GUI
// thread; every GL call happens with its context current: in initializeGL /
// paintGL, or under makeCurrent when the context goes away. Frames handed
// over are uploaded at the next paint.
class OpenGLViewer : public QOpenGLWidget, protected QOpenGLFunctions_3_3_Core, public ViewerBase
{
    Q_OBJECT
public:
    OpenGLViewer(InViewerOverlay* overlay, InViewerAnnotations* annotations,
                 InViewerTimeBar* globalBar, InViewerTimeBar* rangeBar, QWidget* parent = nullptr);
    ~OpenGLViewer() override;

    void SetViewportFrame(int viewportIndex, std::shared_ptr<VideoFrame> frame) override;
    void UpdateViewer() override;
    QImage GrabViewerImage() override;
    QImage GrabFramebuffer() override;
    double ViewerDevicePixelRatio() const override;
    void SetViewerFixedSize(QSize size) override;
    QSize ViewerSize() const override;
    void MoveViewer(QPoint position) override;
    QPoint ViewerPosition() const override;
    void UpdateViewportLayout() override;
    void RefreshViewportImages() override;
    bool AnnotationInputAllowed() const override;

    void SetPanAndZoom(QPointF pan, float zoom);
    void SetAnnotationsVisible(bool visible);
    int TimeControlsHeight() const;
    int TopTimeControlsHeight() const;
    bool GlobalTimeControlContains(QPoint p) const;
    bool RangeTimeControlContains(QPoint p) const;
    bool TimeControlHitTest(QPoint p) const;

    // Input for the bars drawn inside the viewer, forwarded by the viewer widget.
    void ForwardGlobalTimeControlMousePress(QMouseEvent* event);
    void ForwardGlobalTimeControlMouseRelease(QMouseEvent* event);
    void ForwardGlobalTimeControlMouseMove(QMouseEvent* event);
    void ForwardGlobalTimeControlHovered(bool hovered);
    void ForwardGlobalTimeControlContextMenu(QPoint position);
    void ForwardRangeTimeControlMousePress(QMouseEvent* event);
    void ForwardRangeTimeControlMouseRelease(QMouseEvent* event);
    void ForwardRangeTimeControlMouseMove(QMouseEvent* event);
    void ForwardRangeTimeControlHovered(bool hovered);
    void ForwardRangeTimeControlContextMenu(QPoint position);

    // Texture formats for picture planes (PlaneTextureFormats::Compact by
    // default); a change re-uploads the shown frames at the next paint.
    void SetPlaneTextureFormats(PlaneTextureFormats formats);
    PlaneTextureFormats GetPlaneTextureFormats() const { return planeTextureFormats; }
    bool IsGlReady() const { return glReady; }
    const OpenGLViewportOutput* OpenGLOutputAt(int i) const;

    // Eight texture coordinates (u, v per vertex: top-left, top-right,
    // bottom-right, bottom-left) of a quad showing a picture with stream
    // rotation sourceRotation at display rotation r, with the view flips.
    static std::array<float, 8> QuadTexCoords(int sourceRotation, int r, bool horizontalFlip,
                                              bool verticalFlip);

public slots:
    void SetWipeMask(const QPolygonF& polygon);

signals:
    void ViewerLayoutChanged();
    void ViewportImageDisplaySizeChanged(float width, float height, int viewport);
    void PanZoomUpdateRequested();
    void PaintingFinished();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    // Steps of paintGL, also timed one by one by the benchmark.
    void UploadPendingFrames();
    void DrawViewports();

private:
    struct Uniforms
    {
        int panZoomOffset = -1, zoomFactor = -1, texSampler0 = -1, texSampler1 = -1,
            texSampler2 = -1, solidColor = -1, solidColorRGB = -1, linear = -1, yuv = -1,
            rec709 = -1, rec2020 = -1, hdr = -1, alpha = -1, deepSamples = -1;
    };

    // The program with every colour mode, and the same shader built without
    // its wide-gamut branch: a software GL runs untaken branches of uniform
    // conditions too, so pictures that never need that branch skip its cost.
    struct ShaderProgram
    {
        std::unique_ptr<QOpenGLShaderProgram> program;
        Uniforms uniforms;
    };
    enum ProgramVariant { AllModes = 0, WithoutWideGamut = 1 };

    OpenGLViewportOutput* GlOutputAt(int i) const;
    void BuildProgram(ShaderProgram& target, const QString& vertexSource,
                      const QString& fragmentSource);
    ShaderProgram& UseProgram(ProgramVariant variant);
    void CreateViewportOutputs();
    void CreateGlObjects();
    void ReleaseGlObjects();
    void OnContextAboutToBeDestroyed();
    void TakeFrame(OpenGLViewportOutput* output, std::shared_ptr<VideoFrame> frame);
    void UploadFrame(OpenGLViewportOutput* output);
    void UploadTexture(std::unique_ptr<QOpenGLTexture>& slot, const PlaneUpload& plane);
    void BuildViewportVertices();
    bool LoopDelayHolds() const;
    bool GlobalBarShown() const;
    bool RangeBarShown() const;
    void PaintInViewerLayers(QPainter& painter);
    void SetBlending(bool enabled);

    InViewerOverlay* overlay = nullptr;
    InViewerAnnotations* annotations = nullptr;
    InViewerTimeBar* globalBar = nullptr;
    InViewerTimeBar* rangeBar = nullptr;

    bool glReady = false;
    // A picture was painted and the start-up's first-picture hold waits for
    // the frame on screen (released at frameSwapped).
    bool holdReleasePending = false;
    bool geometryDirty = true;
    std::array<ShaderProgram, 2> programs;
    ShaderProgram* boundProgram = nullptr; // during DrawViewports
    std::unique_ptr<QOpenGLVertexArrayObject> vao;
    std::unique_ptr<QOpenGLBuffer> vertexBuffer;
    std::unique_ptr<QOpenGLBuffer> indexBuffer;
    std::unique_ptr<QOpenGLTexture> greenTexture;
    QOpenGLContext* boundContext = nullptr; // the context our GL objects belong to
    QOpenGLPixelTransferOptions transferOptions;
    PlaneTextureFormats planeTextureFormats = PlaneTextureFormats::Compact;

    // Frames handed over before the first context existed.
    std::array<std::shared_ptr<VideoFrame>, 16> framesBeforeContext;
    QList<QPoint> viewportOrigins;
    QList<float> vertices;
    QList<unsigned int> indices;
    QPolygonF wipeMask;
    QRect globalBarRect{0, 0, -1, -1};
    QRect rangeBarRect{0, 0, -1, -1};
    QPointF panZoomOffset{0.0, 0.0};
    float zoom = 1.0f;
    bool annotationsVisible = false;
    QByteArray repackBuffer; // tight rows for an upload no row length describes
};
