// OpenGLViewer: viewport layout, vertex building and painting.
#include "ui/viewer/OpenGLViewer.h"

#include "app/Settings.h"
#include "app/StartupStages.h"
#include "engine/FirstPictureHold.h"
#include "ui/viewer/FramePicture.h"

#include <QPainter>

#include <utility>

// The quads and bar positions depend on the widget size, so a resize runs the full layout pass,
// which also marks the vertex data stale.
void OpenGLViewer::resizeGL(int w, int h)
{
    QOpenGLWidget::resizeGL(w, h);
    UpdateViewportLayout();
}

// Works out where the viewports and bars sit, passes the geometry on to the bars, overlay and
// annotations, and leaves the vertex rebuild to the next paint. Until the GL objects are ready it
// only emits the signal, leaving the stored origins and bar rectangles as they were.
void OpenGLViewer::UpdateViewportLayout()
{
    if (!glReady) {
        emit ViewerLayoutChanged();
        return;
    }
    const int W = width();
    const int H = height();
    const int B = TimeControlsHeight();
    const int T = TopTimeControlsHeight();
    ComputeViewportRects(W, H - B, T);

    // viewportRect counts y downwards while the vertex code counts it upwards, so the lower left
    // corner is stored. QRect::bottom() is top + height - 1: with H = 100, a rect at top 0 and 50
    // high has bottom 49 and gives y = 100 - 1 - 49 = 50.
    viewportOrigins.clear();
    for (const ViewportOutput* output : std::as_const(viewportOutputs))
        viewportOrigins.append(
            QPoint(output->viewportRect.left(), H - 1 - output->viewportRect.bottom()));

    const QPoint origin = parentWidget() ? parentWidget()->pos() : QPoint();
    const bool globalShown = GlobalBarShown();
    const int globalHeight = globalShown ? globalBar->BarHeight() : 0;
    if (globalShown) {
        const int y = settings::globalTimeControlPositionTop ? 0 : H - globalHeight;
        globalBar->SetHwYOffset(y);
        globalBar->SetHwGeometry(W, origin);
        globalBarRect = QRect(0, y, W, globalHeight);
    } else {
        // The negative size replaces the rectangle of a bar that was shown earlier; without it the
        // old position would linger after the bar is hidden.
        globalBarRect = QRect(0, 0, -1, -1);
    }
    if (RangeBarShown()) {
        const int rangeHeight = rangeBar->BarHeight();
        // The global bar keeps the outer edge when both bars share a side. With H = 600, a global
        // bar of 40 and a range bar of 30, the range bar starts at 600 - 30 - 40 = 530 at the
        // bottom, or at 40 at the top.
        int y = 0;
        if (settings::rangeTimeControlPositionTop) {
            y = globalShown && settings::globalTimeControlPositionTop ? globalHeight : 0;
        } else {
            // Directly above a global bar at the bottom.
            y = H - rangeHeight
                - (globalShown && !settings::globalTimeControlPositionTop ? globalHeight : 0);
        }
        rangeBar->SetHwYOffset(y);
        rangeBar->SetHwGeometry(W, origin);
        rangeBarRect = QRect(0, y, W, rangeHeight);
    } else {
        rangeBarRect = QRect(0, 0, -1, -1);
    }

    if (overlay)
        overlay->SetImageDisplayGeometry(W, H, H - B, T);
    if (annotations)
        annotations->SetImageGeometry(W, H - B, T);
    emit PanZoomUpdateRequested();
    // Set before UpdateViewer so that the paint it leads to rebuilds the quads from the new
    // origins. ViewerLayoutChanged follows last, when the origins and bar rectangles are already
    // current.
    geometryDirty = true;
    UpdateViewer();
    emit ViewerLayoutChanged();
}

// Starts from the upright corner pairs, shifts them round the quad for the rotation, then mirrors
// u or v for each flip. An r other than 90, 180 or 270 counts as 0, so callers must normalise it
// first.
std::array<float, 8> OpenGLViewer::QuadTexCoords(int sourceRotation, int r, bool hFlip, bool vFlip)
{
    // Textures hold the picture's own width, so u runs over 0..1 exactly.
    constexpr float uMax = 1.0f;
    std::array<float, 8> start = {0.0f, 0.0f, uMax, 0.0f, uMax, 1.0f, 0.0f, 1.0f};
    // Rotating by whole vertices: vertex k takes the pair of vertex k + shift.
    const int shift = r == 270 ? 1 : r == 180 ? 2 : r == 90 ? 3 : 0;
    std::array<float, 8> t{};
    // For r = 90 the shift is 3, so the top-left vertex takes the pair of the bottom-left one, (0,
    // 1), and the top-right vertex takes (0, 0): the picture appears turned clockwise.
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = start[2 * ((k + shift) % 4)];
        t[2 * k + 1] = start[2 * ((k + shift) % 4) + 1];
    }
    const auto swapU = [&t](int a, int b) { std::swap(t[2 * a], t[2 * b]); };
    const auto swapV = [&t](int a, int b) { std::swap(t[2 * a + 1], t[2 * b + 1]); };
    // The second modulo step folds negative angles into 0..359: -90 becomes 270.
    const int s = ((sourceRotation % 360) + 360) % 360;
    const bool sourceTurned = s == 90 || s == 270;
    const bool viewTurned = r == 90 || r == 270;
    // A flip mirrors along the upright picture's own axis. When the source is stored turned by 90
    // or 270, that picture's horizontal runs along v, so the horizontal flip swaps v instead of u.
    // The vertex pairs depend on r: at r = 90 the u values are 0, 0, 1, 1, so swapping vertices 0
    // and 1 would change nothing, while 0 with 2 and 1 with 3 mirrors them.
    if (hFlip) {
        if (sourceTurned) {
            if (viewTurned) { swapV(0, 1); swapV(2, 3); } else { swapV(0, 3); swapV(1, 2); }
        } else {
            if (viewTurned) { swapU(0, 2); swapU(1, 3); } else { swapU(0, 1); swapU(2, 3); }
        }
    }
    // The same scheme with the axes exchanged. It works on the pairs already flipped above, so
    // both flips together mirror u and v.
    if (vFlip) {
        if (sourceTurned) {
            if (viewTurned) { swapU(0, 2); swapU(1, 3); } else { swapU(0, 1); swapU(2, 3); }
        } else {
            if (viewTurned) { swapV(0, 1); swapV(2, 3); } else { swapV(0, 3); swapV(1, 2); }
        }
    }
    return t;
}

// Refills the vertex buffer with four vertices per viewport, in viewport order, followed by four
// for the wipe region. DrawViewports finds a quad by this position, so the order must not change.
// Needs the context current, and columns and rows must not be zero.
void OpenGLViewer::BuildViewportVertices()
{
    vertices.clear();
    const float W = float(width());
    const float H = float(height());
    // Whole-pixel cells: a width of 1001 in two columns gives 500 each, and the odd pixel stays
    // outside the cells.
    const int cellWidthI = width() / columns;
    const int cellHeightI = (height() - TimeControlsHeight()) / rows;
    const float cellWidth = float(cellWidthI);
    const float cellHeight = float(cellHeightI);
    const float cellAspect = cellHeight > 0.0f ? cellWidth / cellHeight : 1.0f;
    // Maps pixels counted from the lower left to clip space and appends x, y, z, u, v. With W =
    // 800, x = 200 becomes -0.5.
    const auto append = [this, W, H](float x, float y, float u, float v) {
        vertices << x / W * 2.0f - 1.0f << y / H * 2.0f - 1.0f << 0.0f << u << v;
    };

    const int count = qMin(ViewportCount(), int(viewportOutputs.size()));
    for (int i = 0; i < count; ++i) {
        const OpenGLViewportOutput* output = GlOutputAt(i);
        float x = float(viewportOrigins.value(i).x());
        float y = float(viewportOrigins.value(i).y());
        float quadWidth = cellWidth;
        float quadHeight = cellHeight;
        int r = 0;
        if (output->frame && output->imageSize.height() > 0) {
            // The turn still needed after the one the stream asks for: display rotation 0 with a
            // source rotation of 90 gives 270.
            r = ((rotation - output->sourceRotation) % 360 + 360) % 360;
            // Display aspect, including non-square pixels, inverted when the quad is turned
            // sideways: 1920x1080 with square pixels gives 1.78 upright and 0.56 at 90 degrees.
            float aspect = float(output->imageSize.width()) * output->sourcePixelAspectRatio
                           / float(output->imageSize.height());
            if (r == 90 || r == 270)
                aspect = 1.0f / aspect;
            // Fits the picture inside its cell and centres it. In an 800x600 cell a 1.78 picture
            // gets the full 800 width, a height of 450 and is moved up by 75. Equal aspects fill
            // the cell.
            if (aspect < cellAspect) {
                quadHeight = cellHeight;
                quadWidth = aspect * cellHeight;
                x += (cellWidth - quadWidth) * 0.5f;
            } else if (aspect > cellAspect) {
                quadWidth = cellWidth;
                quadHeight = cellWidth / aspect;
                y += (cellHeight - quadHeight) * 0.5f;
            }
        }
        const std::array<float, 8> tc = QuadTexCoords(output->frame ? output->sourceRotation : 0, r,
                                                      horizontalFlip, verticalFlip);
        // Top-left first, then clockwise, matching the order of QuadTexCoords; y grows upwards
        // here, so the top edge is y + quadHeight.
        append(x, y + quadHeight, tc[0], tc[1]);
        append(x + quadWidth, y + quadHeight, tc[2], tc[3]);
        append(x + quadWidth, y, tc[4], tc[5]);
        append(x, y, tc[6], tc[7]);
        // Zoom is applied through a shader uniform, so the vertices stay unzoomed and only the
        // reported sizes are multiplied by it.
        if (i == 0) {
            imageDisplayWidth = int(quadWidth * zoom);
            imageDisplayHeight = int(quadHeight * zoom);
        }
        emit ViewportImageDisplaySizeChanged(quadWidth * zoom, quadHeight * zoom, i);
    }

    // The mask's first four points become the wipe quad. They are in widget pixels with y
    // downwards, hence H - y: y = 0 lands on clip coordinate 1, the top edge.
    if (wipeMask.size() >= 4) {
        static constexpr float kTex[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        for (int k = 0; k < 4; ++k) {
            const QPointF p = wipeMask[k];
            vertices << float(p.x()) / W * 2.0f - 1.0f << (H - float(p.y())) / H * 2.0f - 1.0f
                     << 0.0f << kTex[2 * k] << kTex[2 * k + 1];
        }
    } else {
        // Without a mask a full-surface quad takes the slot, so the buffer holds the same number
        // of vertices either way. It is not drawn, since the wipe pass needs a mask of four
        // points.
        vertices << -1.0f << 1.0f << 0.0f << 0.0f << 0.0f;
        vertices << 1.0f << 1.0f << 0.0f << 1.0f << 0.0f;
        vertices << 1.0f << -1.0f << 0.0f << 1.0f << 1.0f;
        vertices << -1.0f << -1.0f << 0.0f << 0.0f << 1.0f;
    }
    // write() replaces bytes but does not grow the buffer, so its allocation must cover all quads:
    // sixteen viewports plus the wipe make 17 * 4 * 5 = 340 floats, 1360 bytes.
    vertexBuffer->bind();
    vertexBuffer->write(0, vertices.constData(), int(vertices.size() * sizeof(float)));
    geometryDirty = false;
}

bool OpenGLViewer::LoopDelayHolds() const
{
    return LoopDelayHoldsPicture();
}

// The GL drawing sits between beginNativePainting and endNativePainting so that QPainter can
// restore the state it relies on before the layers are painted over the pictures. Uploads come
// first so that the draw uses the newest frames.
void OpenGLViewer::paintGL()
{
    if (!glReady)
        return;
    QPainter painter(this);
    painter.beginNativePainting();
    UploadPendingFrames();
    DrawViewports();
    painter.endNativePainting();
    if (startupstages::Enabled() || firstpicturehold::IsPending())
        for (const ViewportOutput* output : std::as_const(viewportOutputs))
            if (static_cast<const OpenGLViewportOutput*>(output)->frame) {
                startupstages::Mark("picture-painted");
                holdReleasePending = firstpicturehold::IsPending();
            }
    PaintInViewerLayers(painter);
    // Emitted while the painter is still active, so directly connected slots run before
    // painter.end().
    emit PaintingFinished();
    painter.end();
}

// Binds the variant only when it is not already current. Uniform values belong to one program
// object, so pan, zoom and the solid colour switch are set again at each change of program.
OpenGLViewer::ShaderProgram& OpenGLViewer::UseProgram(ProgramVariant variant)
{
    ShaderProgram& sp = programs[variant];
    if (boundProgram != &sp) {
        sp.program->bind();
        sp.program->setUniformValue(sp.uniforms.panZoomOffset, panZoomOffset);
        sp.program->setUniformValue(sp.uniforms.zoomFactor, zoom);
        sp.program->setUniformValue(sp.uniforms.solidColor, 0);
        boundProgram = &sp;
    }
    return sp;
}

// Draws the viewports from the last to the first, so that A lands on top where they overlap. While
// the loop delay holds, only the cleared background is left.
void OpenGLViewer::DrawViewports()
{
    vao->bind();
    if (geometryDirty)
        BuildViewportVertices();

    const double dpr = devicePixelRatioF();
    // GL works in device pixels: a width of 800 at a ratio of 1.5 gives 1200.
    glViewport(0, 0, int(width() * dpr), int(height() * dpr));
    glClearColor(float(backgroundColor.redF()), float(backgroundColor.greenF()),
                 float(backgroundColor.blueF()), 1.0f);
    // The stencil only matters to the wipe. It shares its buffer with the
    // (unused) depth values, so both are cleared together: one plain fill
    // instead of a masked one.
    const bool wipePass = wipeMask.size() >= 4 && stackHeight >= 2 && !LoopDelayHolds();
    glClearStencil(0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | (wipePass ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    // Blending (source alpha, one minus source alpha) only where a draw can
    // be translucent: an opaque draw blends to its own colour anyway, and
    // reading the framebuffer back costs as much as the draw on a software
    // GL.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    // Forces the first UseProgram of this paint to bind and to pick up the current pan and zoom.
    boundProgram = nullptr;

    if (!LoopDelayHolds()) {
        const int count = qMin(ViewportCount(), int(viewportOutputs.size()));
        for (int i = count - 1; i >= 0; --i) {
            OpenGLViewportOutput* output = GlOutputAt(i);
            if (i == 0 && wipePass) {
                ShaderProgram& sp = UseProgram(WithoutWideGamut);
                // Mark the wipe region in the stencil while filling it with
                // the background, then let A draw only inside it.
                sp.program->setUniformValue(sp.uniforms.solidColor, 1);
                sp.program->setUniformValue(sp.uniforms.solidColorRGB, backgroundColor);
                sp.program->setUniformValue(sp.uniforms.alpha, output->alpha);
                SetBlending(!(output->alpha >= 1.0f));
                // The solid fill still gets a complete texture on unit 0, with all three samplers
                // pointed at it.
                glActiveTexture(GL_TEXTURE0);
                greenTexture->bind();
                sp.program->setUniformValue(sp.uniforms.texSampler0, 0);
                sp.program->setUniformValue(sp.uniforms.texSampler1, 0);
                sp.program->setUniformValue(sp.uniforms.texSampler2, 0);
                glEnable(GL_STENCIL_TEST);
                // The test always passes and writes 1, so exactly the pixels covered by the wipe
                // quad are marked.
                glStencilFunc(GL_ALWAYS, 1, 0xFF);
                glStencilMask(0xFF);
                glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
                // The wipe quad follows the viewport quads at six indices each: with two viewports
                // it starts at index 12, byte 48.
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT,
                               reinterpret_cast<const void*>(size_t(count) * 6 * sizeof(unsigned)));
                // From here the marks are only read. The test stays on until after the loop, which
                // affects A alone because it is drawn last.
                glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                glStencilFunc(GL_EQUAL, 1, 0xFF);
                sp.program->setUniformValue(sp.uniforms.solidColor, 0);
                greenTexture->release();
            }
            // A viewport with no picture keeps what is beneath it; for A during a wipe that is the
            // background fill.
            if (!output->frame || !output->textures[0])
                continue;
            // YUV needs all three planes uploaded; otherwise the picture is drawn from the first
            // texture alone. Rec. 709 takes precedence when both colour flags are set, so the
            // wide-gamut program is then not chosen.
            const bool yuv = output->yuv && output->textures[1] && output->textures[2];
            const bool wideGamut = yuv && !output->rec709 && output->rec2020;
            ShaderProgram& sp = UseProgram(wideGamut ? AllModes : WithoutWideGamut);
            glActiveTexture(GL_TEXTURE0);
            output->textures[0]->bind(0);
            sp.program->setUniformValue(sp.uniforms.texSampler0, 0);
            if (yuv) {
                output->textures[1]->bind(1);
                output->textures[2]->bind(2);
                sp.program->setUniformValue(sp.uniforms.texSampler1, 1);
                sp.program->setUniformValue(sp.uniforms.texSampler2, 2);
            }
            sp.program->setUniformValue(sp.uniforms.yuv, yuv ? 1 : 0);
            const PixelLayoutInfo* layout = GetPixelLayoutInfo(output->frame->pixelLayout);
            sp.program->setUniformValue(sp.uniforms.deepSamples,
                                        layout && layout->bytesPerSample == 2 ? 1 : 0);
            sp.program->setUniformValue(sp.uniforms.rec709, output->rec709 ? 1 : 0);
            sp.program->setUniformValue(sp.uniforms.rec2020, output->rec2020 ? 1 : 0);
            sp.program->setUniformValue(sp.uniforms.hdr, output->hdr ? 1 : 0);
            sp.program->setUniformValue(sp.uniforms.linear, output->linear ? 1 : 0);
            sp.program->setUniformValue(sp.uniforms.alpha, output->alpha);
            // Only packed RGBA pictures carry their own alpha.
            SetBlending(!(output->alpha >= 1.0f)
                        || (layout && layout->planeCount == 1 && layout->samplesPerPixel == 4));
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(size_t(i) * 6 * sizeof(unsigned)));
            if (yuv) {
                output->textures[2]->release(2);
                output->textures[1]->release(1);
            }
            output->textures[0]->release(0);
        }
    }
    // Leaves the same state whichever path was taken. If nothing was drawn, no program was bound
    // and there is none to release.
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    vao->release();
    if (boundProgram)
        boundProgram->program->release();
    boundProgram = nullptr;
}

void OpenGLViewer::SetBlending(bool enabled)
{
    if (enabled)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

// Paints from back to front: annotations, overlay, global bar, range bar.
void OpenGLViewer::PaintInViewerLayers(QPainter& painter)
{
    // Each layer paints on a state of its own, so what one leaves set (a
    // clip, a pen) never reaches the next: the annotations' wipe clip masks
    // viewport A's strokes, never the overlay or the bars.
    if (annotations && !LoopDelayHolds() && annotationsVisible && AnnotationInputAllowed()) {
        painter.save();
        annotations->Paint(&painter);
        painter.restore();
    }

    const bool globalShown = GlobalBarShown();
    const bool rangeShown = RangeBarShown();
    if (overlay) {
        // The overlay centres on the image area between the bars.
        int a = 0;
        // Half a bar's height moves the centre down for a bar at the top and up for one at the
        // bottom. A global bar of 40 at the top and a range bar of 30 at the bottom give 20 - 15 =
        // 5.
        if (globalShown)
            a = int(a + (settings::globalTimeControlPositionTop ? 1 : -1) * globalBar->BarHeight()
                            * 0.5);
        if (rangeShown)
            a = int(a + (settings::rangeTimeControlPositionTop ? 1 : -1) * rangeBar->BarHeight()
                            * 0.5);
        painter.save();
        painter.translate(0, a);
        overlay->Paint(&painter);
        painter.restore();
    }
    if (globalShown) {
        const int h = globalBar->BarHeight();
        // setTransform replaces the current transform instead of adding to it, so the bar draws
        // from its own top-left corner and the range bar below does not inherit this offset.
        painter.setTransform(
            QTransform::fromTranslate(0, settings::globalTimeControlPositionTop ? 0 : height() - h));
        globalBar->DrawInViewer(&painter);
    }
    if (rangeShown) {
        // The position comes from the last UpdateViewportLayout, so that must run after a change
        // to the bars and before the paint.
        painter.setTransform(QTransform::fromTranslate(0, rangeBarRect.y()));
        rangeBar->DrawInViewer(&painter);
    }
}
