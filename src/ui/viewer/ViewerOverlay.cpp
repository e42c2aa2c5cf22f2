/*
 * Holds the state of the viewer overlay and prepares what its painters draw. The drawable setters
 * change a flag, and ApplyComposition turns flags and settings into the global active composition;
 * SetOverlayDrawable goes through all the setters so that a single drawable stays on. Engine and
 * timeline signals lead to UpdateMediaInfo, which refreshes the cached texts only while the
 * information box is visible. Repaints go through DoUpdate, which reaches either this widget or
 * whoever listens to UpdateRequested.
 */
#include "ui/viewer/ViewerOverlay.h"

#include "app/AppPaths.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "timeline/Timeline.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/OverlayFile.h"

#include <QCursor>
#include <QFileInfo>
#include <QLocale>

#include <charconv>
#include <cmath>

namespace {

// The shortest text that reads back as the same number ("25", "23.976").
QString ShortestText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString ShortestText(float value)
{
    // Written from the float itself: widened to double, 0.1f would read 0.10000000149011612.
    // to_chars adds no terminator, so the length comes from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Opacity in percent of a colour's alpha, to the nearest whole percent.
int OpacityOf(const QColor& color)
{
    // An alpha of 128 out of 255 is 50.2 percent and gives 50.
    return int(std::lround(color.alphaF() * 100.0));
}

} // namespace

ViewerOverlay::ViewerOverlay(AvManager* engine, QWidget* parent)
    : QWidget(parent)
    , engine(engine)
{
    setFocusPolicy(Qt::NoFocus);
    if (engine)
        connect(engine, &AvManager::PlaybackFrameChanged, this, &ViewerOverlay::UpdateMediaInfo);

    // SetViewportLabel accepts only indexes within this list, so four viewports can carry a label.
    for (int i = 0; i < 4; ++i)
        labels.append(ViewportLabel());

    firstDropHint = QStringLiteral("Hold Ctrl to open each item in its own viewport");
    secondDropHint = QStringLiteral("Hold Alt to open in B");

    // The default overlay file, written with the record's start values when
    // missing. Without an overlay folder there is none (and no file is
    // written at the root).
    const QString overlayDir = GetOverlayDirPath();
    if (!overlayDir.isEmpty()) {
        UiGlobals::defaultOverlayFilePath =
            QStringLiteral("%1/%2.overlay").arg(overlayDir, UiGlobals::defaultOverlayName);
        if (!QFileInfo::exists(UiGlobals::defaultOverlayFilePath))
            UiGlobals::WriteCustomOverlayFile(UiGlobals::defaultOverlayFilePath);
    }
    // Relies on the default path set above: an unset or vanished custom file falls back to it, and
    // the setting itself is changed.
    if (settings::viewerOverlayCustomPath.isEmpty() || !QFileInfo::exists(settings::viewerOverlayCustomPath))
        settings::viewerOverlayCustomPath = UiGlobals::defaultOverlayFilePath;
    ApplyComposition(settings::viewerOverlayCustomPath);
}

void ViewerOverlay::SetPrimaryTimeline(Timeline* timeline)
{
    // The old timeline is disconnected first, so it triggers no more updates and passing the same
    // one again adds no second connection. The QPointer is already null if the old timeline was
    // destroyed.
    if (primaryTimeline) {
        disconnect(primaryTimeline, &Timeline::TimelineUpdated, this, &ViewerOverlay::UpdateMediaInfo);
        disconnect(primaryTimeline, &Timeline::AudioTrackChanged, this, &ViewerOverlay::UpdateMediaInfo);
    }
    primaryTimeline = timeline;
    if (primaryTimeline) {
        connect(primaryTimeline, &Timeline::TimelineUpdated, this, &ViewerOverlay::UpdateMediaInfo);
        connect(primaryTimeline, &Timeline::AudioTrackChanged, this, &ViewerOverlay::UpdateMediaInfo);
    }
    UpdateMediaInfo();
}

void ViewerOverlay::DoUpdate()
{
    // update() has no effect on a hidden widget, so the request goes out as a signal instead.
    if (isVisible())
        update();
    else
        emit UpdateRequested();
}

// ---- composition ----------------------------------------------------------

void ViewerOverlay::ApplyComposition(const QString& path)
{
    // An empty path skips the file and rebuilds from the custom composition already in memory, as
    // the setters do.
    if (!path.isEmpty() && QFileInfo::exists(path))
        UiGlobals::ReadCustomOverlayFile(path);

    OverlayComposition& active = UiGlobals::activeOverlayComposition;
    if (customOverlayEnabled) {
        active = UiGlobals::customOverlayComposition;
        return;
    }

    // A fresh record with the guide parts switched off leaves nothing of the previous drawable
    // behind.
    active = OverlayComposition();
    active.bd_enabled = false;
    active.sa_enabled = false;
    active.gd_enabled = false;
    active.ct_enabled = false;
    active.pg_enabled = false;
    active.ds_enabled = false;

    const QColor line = settings::viewerOverlayLineColor;
    const int opacity = OpacityOf(line);
    // The first set flag in this order wins, so safe area beats grid when both are on, as can
    // happen during SetOverlayDrawable or after direct setter calls.
    if (safeAreaEnabled) {
        active.sa_enabled = true;
        active.sa_color = line;
        active.sa_opacity = opacity;
        active.sa_action = 90;
        active.sa_title = 80;
    } else if (gridEnabled) {
        active.gd_enabled = true;
        active.gd_color = line;
        active.gd_opacity = opacity;
        active.gd_rows = settings::viewerOverlayGridRows;
        active.gd_columns = settings::viewerOverlayGridColumns;
        active.bd_enabled = true;
    } else if (centerEnabled) {
        active.ct_enabled = true;
        active.ct_color = line;
        active.ct_opacity = opacity;
    } else if (phiGridEnabled) {
        active.pg_enabled = true;
        active.pg_color = line;
        active.pg_opacity = opacity;
        active.bd_enabled = true;
    } else if (dynamicSymmetryEnabled) {
        active.ds_enabled = true;
        active.ds_color = line;
        active.ds_opacity = opacity;
        active.ds_gd_enabled = false;
        active.bd_enabled = true;
    } else if (imageOverlayEnabled) {
        active.image_path = settings::viewerOverlayImagePath;
        active.image_top = settings::viewerOverlayImageTop;
        active.image_left = settings::viewerOverlayImageLeft;
        active.image_opacity = settings::viewerOverlayImageOpacity;
    }
    // Grid, phi grid and dynamic symmetry also switch on the border, which shares their line
    // colour and opacity.
    if (active.bd_enabled) {
        active.bd_color = line;
        active.bd_opacity = opacity;
    }
}

void ViewerOverlay::SetDrawableFlag(ViewerOverlayDrawable drawable, bool enabled)
{
    switch (drawable) {
    case ViewerOverlayDrawable::SafeArea: SetSafeAreaEnabled(enabled); break;
    case ViewerOverlayDrawable::Center: SetCenterEnabled(enabled); break;
    case ViewerOverlayDrawable::Grid: SetGridEnabled(enabled); break;
    case ViewerOverlayDrawable::PhiGrid: SetPhiGridEnabled(enabled); break;
    case ViewerOverlayDrawable::DynamicSymmetry: SetDynamicSymmetryEnabled(enabled); break;
    case ViewerOverlayDrawable::Image: SetImageOverlayEnabled(enabled); break;
    case ViewerOverlayDrawable::Custom: SetCustomOverlayEnabled(enabled); break;
    case ViewerOverlayDrawable::None: break;
    }
}

void ViewerOverlay::SetOverlayDrawable(ViewerOverlayDrawable drawable)
{
    // The setters run one by one, so two flags can be on for a moment: going from Grid to SafeArea
    // sets the new one before the old is cleared. The last setter rebuilds with the final flags,
    // and only then is the change announced.
    for (int i = 1; i <= 7; ++i) {
        const auto d = static_cast<ViewerOverlayDrawable>(i);
        SetDrawableFlag(d, d == drawable);
    }
    // None is not recorded, so ToggleOverlay can bring back the last drawable.
    if (drawable != ViewerOverlayDrawable::None)
        settings::lastOverlayDrawable = static_cast<int>(drawable);
    emit OverlayDrawableChanged(drawable);
}

ViewerOverlayDrawable ViewerOverlay::GetOverlayDrawable() const
{
    // The order must follow the enum values, since index i stands for value i + 1: the centre flag
    // at index 1 gives value 2.
    const bool flags[] = {safeAreaEnabled, centerEnabled, gridEnabled, phiGridEnabled,
                          dynamicSymmetryEnabled, imageOverlayEnabled, customOverlayEnabled};
    for (int i = 0; i < 7; ++i)
        if (flags[i])
            return static_cast<ViewerOverlayDrawable>(i + 1);
    return ViewerOverlayDrawable::None;
}

void ViewerOverlay::ToggleOverlay()
{
    const ViewerOverlayDrawable current = GetOverlayDrawable();
    if (current != ViewerOverlayDrawable::None) {
        // Saved here too, because a direct call such as SetGridEnabled shows a drawable without
        // recording it.
        settings::lastOverlayDrawable = static_cast<int>(current);
        SetOverlayDrawable(ViewerOverlayDrawable::None);
        return;
    }
    // A stored value outside 1 to 7 becomes 1, so the toggle has a drawable to show.
    if (settings::lastOverlayDrawable < 1 || settings::lastOverlayDrawable > 7)
        settings::lastOverlayDrawable = 1;
    SetOverlayDrawable(static_cast<ViewerOverlayDrawable>(settings::lastOverlayDrawable));
}

void ViewerOverlay::SetSafeAreaEnabled(bool enabled)
{
    // Touches only its own flag, like the other setters; switching the rest off is left to
    // SetOverlayDrawable.
    safeAreaEnabled = enabled;
    ApplyComposition(QString());
    DoUpdate();
}

void ViewerOverlay::SetGridEnabled(bool enabled)
{
    gridEnabled = enabled;
    ApplyComposition(QString());
    DoUpdate();
}

void ViewerOverlay::SetCenterEnabled(bool enabled)
{
    centerEnabled = enabled;
    ApplyComposition(QString());
    DoUpdate();
}

void ViewerOverlay::SetPhiGridEnabled(bool enabled)
{
    phiGridEnabled = enabled;
    ApplyComposition(QString());
    DoUpdate();
}

void ViewerOverlay::SetDynamicSymmetryEnabled(bool enabled)
{
    dynamicSymmetryEnabled = enabled;
    ApplyComposition(QString());
    DoUpdate();
}

void ViewerOverlay::SetImageOverlayEnabled(bool enabled)
{
    imageOverlayEnabled = enabled;
    // Dropping the cache lets a path that failed to load be tried again.
    ReloadOverlayImage();
    DoUpdate();
}

void ViewerOverlay::SetCustomOverlayEnabled(bool enabled)
{
    customOverlayEnabled = enabled;
    ReloadOverlayImage();
    DoUpdate();
}

void ViewerOverlay::ReloadOverlayImage()
{
    overlayImage = OverlayImageCache();
    ApplyComposition(QString());
}

void ViewerOverlay::RefreshComposition(bool reloadImage)
{
    if (reloadImage)
        ReloadOverlayImage();
    else
        ApplyComposition(QString());
    DoUpdate();
}

void ViewerOverlay::UpdateCustomOverlay(bool resetImage)
{
    if (customOverlayEnabled)
        RefreshComposition(resetImage);
}

// ---- labels and eyedropper ------------------------------------------------

void ViewerOverlay::SetViewportLabel(int index, QRect rect, const QString& text, bool firstHint,
                                     bool secondHint, const QString& secondText)
{
    // An unchanged rectangle returns early, so text and hints are taken only along with a new
    // rectangle. ClearViewportLabels resets the rectangles, which lets the next real one through.
    if (index < 0 || index >= labels.size() || labels[index].rect == rect)
        return;
    ViewportLabel& label = labels[index];
    label.rect = rect;
    // Without a text, index 0 shows A and index 1 shows B.
    label.text = text.isEmpty() ? QString(QChar(u'A' + index)) : text;
    label.firstHint = firstHint;
    label.secondHint = secondHint;
    label.secondText = secondText;
    DoUpdate();
}

void ViewerOverlay::ClearViewportLabels()
{
    bool changed = false;
    for (ViewportLabel& label : labels) {
        // Tests for a valid rectangle, where right equals left at a width of 1. Labels already
        // cleared cause no further repaint.
        if (label.rect.right() >= label.rect.left() && label.rect.bottom() >= label.rect.top()) {
            label.rect = QRect(0, 0, -1, -1);
            changed = true;
        }
    }
    if (changed)
        DoUpdate();
}

void ViewerOverlay::UpdateMouseTracking()
{
    // Wipe and eyedropper share this attribute, so turning one off must not stop tracking for the
    // other.
    setAttribute(Qt::WA_MouseTracking, wipeEnabled || eyeDropperEnabled);
}

void ViewerOverlay::SetEyeDropperEnabled(bool enabled)
{
    eyeDropperEnabled = enabled;
    UpdateMouseTracking();
    if (enabled) {
        // The loupe needs a position before the first mouse move, so the cursor is read directly.
        // The colour is requested before the repaint, so a directly connected slot can supply it
        // in time.
        eyeDropperPosition = mapFromGlobal(QCursor::pos());
        emit EyeDropperColorUpdateRequired(eyeDropperPosition);
    }
    DoUpdate();
    emit EyeDropperEnabledChanged(enabled);
}

void ViewerOverlay::SetEyeDropperPosition(QPoint position)
{
    eyeDropperPosition = position;
    emit EyeDropperColorUpdateRequired(position);
}

// ---- media information ----------------------------------------------------

Source* ViewerOverlay::PrimarySource() const
{
    return engine ? engine->GetPrimarySource() : nullptr;
}

bool ViewerOverlay::PrimaryTimelineHasClips() const
{
    return primaryTimeline && primaryTimeline->GetClipCount() > 0;
}

void ViewerOverlay::SetMediaInfoVisible(bool visible)
{
    if (visible == mediaInfoVisible)
        return;
    // Set before UpdateMediaInfo, which returns at once while the flag is off. The texts may be
    // out of date after hiding, hence the refresh.
    mediaInfoVisible = visible;
    if (visible)
        UpdateMediaInfo();
    DoUpdate();
}

void ViewerOverlay::UpdateMediaInfo()
{
    if (!mediaInfoVisible)
        return;
    const Source* source = PrimarySource();
    if (!source) {
        // An empty name marks the texts as already cleared, which spares a repaint on each further
        // signal without a source.
        if (!nameText.isEmpty()) {
            for (QString* text : {&nameText, &sourceText, &framesText, &durationText, &resolutionText,
                                  &outputSizeText, &videoCodecText, &audioCodecText})
                text->clear();
            DoUpdate();
        }
        return;
    }

    QString audioCodec;
    if (source->GetAudioStreamCount() > 0) {
        if (const AudioStreamInfo* audio = source->GetAudioStreamInfo(0, source->GetAudioStreamIndex()))
            audioCodec = audio->codecName;
    }
    const bool audioChanged = audioCodec != audioCodecText;
    audioCodecText = audioCodec;
    // PlaybackFrameChanged leads here, so the rest is rebuilt only for another file or audio
    // codec. The codec is compared separately because switching the audio track leaves name and
    // path unchanged.
    if (source->GetFileName() == nameText && source->GetAbsolutePath() == sourceText && !audioChanged)
        return;

    nameText = source->GetFileName();
    sourceText = source->GetAbsolutePath();
    durationText = QStringLiteral("%1 (%2 seconds)")
                       .arg(source->GetDurationText(), ShortestText(source->GetDurationSeconds()));
    const VideoStreamInfo* video =
        source->GetVideoStreamCount() > 0 ? source->GetVideoStreamInfo(0, 0) : nullptr;
    if (video) {
        framesText = QStringLiteral("%1 (@ %2 fps)")
                         .arg(source->GetFrameCount())
                         .arg(ShortestText(source->GetFrameRate()));
        // With both additions the text reads like 1440x1080 (90°) (PAR: 1.5).
        resolutionText = QStringLiteral("%1x%2").arg(video->width).arg(video->height);
        if (video->rotation != 0)
            resolutionText += QStringLiteral(" (%1°)").arg(video->rotation);
        // A ratio not known yet (0) is not shown either.
        if (video->sampleAspectRatio > 0.0f && video->sampleAspectRatio != 1.0f)
            resolutionText += QStringLiteral(" (PAR: %1)").arg(ShortestText(video->sampleAspectRatio));
        videoCodecText = video->codecName;
    } else {
        framesText.clear();
        resolutionText.clear();
        videoCodecText.clear();
    }
    DoUpdate();
}

QStringList ViewerOverlay::GetMediaInfoTexts() const
{
    // Empty texts keep their place, so the list has eight entries and each row's index is fixed.
    // The output size stays empty while the timeline has no clips.
    return {nameText,
            sourceText,
            framesText,
            durationText,
            resolutionText,
            PrimaryTimelineHasClips() ? outputSizeText : QString(),
            videoCodecText,
            audioCodecText};
}

void ViewerOverlay::SetImageDisplayResolution(float width, float height, int viewportIndex)
{
    // Only viewport 0 sets the display size; calls for the others just repaint.
    if (viewportIndex == 0) {
        if (width <= 0.0f && height <= 0.0f) {
            displayWidth = 0;
            displayHeight = 0;
            outputSizeText.clear();
        } else {
            displayWidth = int(width);
            displayHeight = int(height);
            // The text is in device pixels and rounded: a width of 640.5 at a ratio of 1.5 gives
            // 961, while displayWidth keeps the logical 640.
            const double ratio = devicePixelRatioF();
            outputSizeText = QStringLiteral("%1x%2")
                                 .arg(std::lround(width * ratio))
                                 .arg(std::lround(height * ratio));
        }
    }
    DoUpdate();
}
