#pragma once

#include "engine/EngineTypes.h"
#include "timeline/Timeline.h"
#include "ui/controls/TimeControlTypes.h"

#include <QColor>
#include <QList>
#include <QMultiMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class AvManager;
class PlaybackControlWidget;
class ProjectManager;
class QAction;
class QMenu;
class QMouseEvent;
class QPainter;

// The shared half of the two time bars around the viewer. It follows the
// engine's primary timeline (current frame, end, playback range, clip edit
// points, bookmarks and the cached span), maps frames to pixels and back,
// writes frame numbers in the display formats, seeks and scrubs on mouse
// input, lets the user drag the playback range and its ends, and keeps the
// process-wide bookmark filter (the engine's bookmarkFilter). Range, bookmark
// and offset edits are undoable commands made by the project manager; only a
// drag changes the timeline's range live and makes it one command at the
// release.
//
// Painting (TimeControlBasePaint.cpp): the background, the colour rules, the
// cache poll, the context menu, and the interface through which the OpenGL
// viewer lays out, draws and feeds a bar it draws itself while the widget
// stays hidden (every repaint then becomes UpdateRequested).
//
// Each derived bar lays itself out, paints its content and handles its own
// drags. The bar never takes the keyboard focus; keys come from the main
// window's bindings.
//
// GUI thread only. The project manager, the engine, the playback controls
// and the timeline are borrowed.
class TimeControlBaseWidget : public QWidget
{
    Q_OBJECT

public:
    // playbackControls may be null.
    TimeControlBaseWidget(ProjectManager* projectManager, PlaybackControlWidget* playbackControls,
                          QWidget* parent = nullptr);
    ~TimeControlBaseWidget() override;

    Timeline* GetTimeline() const { return timeline; }
    int GetCurrentFrame() const { return currentFrame; }
    int GetCurrentImageFrameNumber() const { return currentImageNumber; }
    int GetFrameOffset() const;
    TimeControlDisplayFormat GetDisplayFormat() const { return displayFormat; }
    // The format texts are written in: the own one, or the global bar's while
    // the match-global setting is on and one has been received.
    TimeControlDisplayFormat GetEffectiveDisplayFormat() const;
    int GetRangeStartFrame() const { return rangeStartFrame; }
    int GetRangeEndFrame() const { return rangeEndFrame; }
    int GetEndFrame() const { return endFrame; }
    int64_t GetEndTime() const { return endTime; }
    int GetCacheStartFrame() const { return cacheStartFrame; }
    int GetCacheEndFrame() const { return cacheEndFrame; }
    QRect GetRulerRect() const { return rulerRect; }
    QRect GetRangeStartHandleRect() const { return rangeStartHandleRect; }
    QRect GetRangeEndHandleRect() const { return rangeEndHandleRect; }

    void SeekToTime(int64_t time, bool audioScrub, bool ignoreIfCacheNotReady, bool audioScrubForward);
    void SeekToFrame(int frame, bool audioScrub, bool ignoreIfCacheNotReady);
    void SetPlaybackRangeFrames(int startFrame, int endFrame);
    void SetFrameOffsetOverride(int offset, bool enabled);
    int GetFrameOffsetOverride() const;
    bool IsFrameOffsetOverrideEnabled() const;
    void SetBookmarkFilter(BookmarkFilterType filterType);
    static BookmarkFilterType GetBookmarkFilter();
    QString FormatFrameText(int frame, bool addOffset, int imageNumber, bool useCurrentFrameRate) const;
    int FrameAtX(int x) const;
    int XForFrame(int frame) const;
    void RequestRepaint();

    // In-viewer drawing (the OpenGL viewer draws a hidden bar itself).
    void SetCacheTimerEnabled(bool enabled);
    bool IsCacheTimerActive() const { return cacheTimer.isActive(); }
    void SetHwGeometry(int width, QPoint origin);
    void SetHwYOffset(int y) { hwYOffset = y; }
    void DrawInViewer(QPainter* painter) { Draw(painter); }
    void HwMousePressEvent(QMouseEvent* event) { mousePressEvent(event); }
    void HwMouseReleaseEvent(QMouseEvent* event) { mouseReleaseEvent(event); }
    void HwMouseMoveEvent(QMouseEvent* event) { mouseMoveEvent(event); }
    // The renderer says whether the pointer is over the in-viewer bar; false
    // also clears the hover flags, as leaving the widget does.
    void SetHovered(bool hovered);
    QPoint GetCursorPosition() const;

    // The context menu for a request at pos, filled in as ShowContextMenu
    // shows it; the caller owns it.
    QMenu* CreateContextMenu(QPoint pos);

    virtual int GetDisplayStartFrame() const { return 0; }
    virtual int GetDisplayEndFrame() const { return endFrame; }
    // Lays the bar out for a width (0 or less: the widget's own).
    virtual void UpdateLayout(int width) = 0;

signals:
    void TogglePositionRequested(TimeControlBaseWidget* timeControlWidget);
    void PlaybackFrameChanged(int playbackFrame, int displayedFrameOffset);
    void DisplayFormatChanged(TimeControlDisplayFormat displayFormat);
    void BookmarkFilterChanged(BookmarkFilterType filterType);
    void UpdateRequested();

public slots:
    void RangeStartToCurrent();
    void RangeEndToCurrent();
    void SetRangeStartFromSender();
    void SetRangeEndFromSender();
    void SetRangeToPreviousRangeBookmark();
    void SetRangeToNextRangeBookmark();
    void ResetRange();
    void SetDisplayFormat(TimeControlDisplayFormat displayFormat);
    void SetDisplayTypeFromSender();
    void UpdateOverrideDisplayTypeEnabled();
    void ToggleFrameBookmark();
    void ToggleRangeBookmark();
    void RemoveBookmarks(bool frameBookmarks, bool rangeBookmarks, bool inRange,
                         const QString& undoCmdName = QStringLiteral("RemoveBookmarks"));
    void RemoveEmptyBookmarks();
    void TogglePosition();
    void ToggleFrameBookmarkVisibility();
    void ToggleRangeBookmarkVisibility();
    void ToggleCacheVisibility();
    void OnTimelineUpdated();
    virtual void OnPlaybackFrameChanged(int playbackFrame);
    void OnPlaybackEndTimeChanged(int64_t endTime);
    void OnPlaybackRangeChanged(int64_t rangeStartTime, int64_t rangeEndTime);
    void UpdateClipFrameRanges();
    void UpdateBookmarks();
    void UpdateCache();
    void OnPrimaryTimelineChanged(Timeline* timeline, bool primaryTimelineCleared);
    void ShowContextMenu(QPoint pos);
    void SetHwMouseOffset(QPoint offset) { contextMenuOffset = offset; }

protected:
    struct ClipFrameRange
    {
        int startFrame;
        int endFrame;
        int frameCount;
    };
    struct BookmarkEntry
    {
        int frame;
        bool hasStrokes;
        bool hasNote;
    };

    // Binds the display format setting: a stored value outside 0..4 becomes
    // 0 and is written back; the value becomes the bar's format (announced).
    void BindDisplayFormatSetting(int* setting);
    // FormatFrameText in a given format (a value outside 0..4 as seconds).
    QString FormatFrameTextAs(TimeControlDisplayFormat format, int frame, bool addOffset, int imageNumber,
                              bool useCurrentFrameRate) const;

    virtual void Draw(QPainter* painter);
    virtual void OnMouseDrag(int x, Qt::KeyboardModifiers modifiers);
    virtual void UpdateRangeMarkers() {}
    virtual const QColor& GetBackgroundColor() const;
    virtual void UpdateCursor() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Colour rules shared by both bars.
    QColor BookmarkColor(const BookmarkEntry& entry, const QColor& defaultColor) const;
    // alpha 200 for the line and label, 127 for the frame cell.
    QColor CurrentFrameColor(int alpha) const;
    bool IsPointerOver() const { return underMouse() || hovered; }
    void ScrubTo(int x);
    void UpdateHoverFlags(QPoint pos);
    // Clears the three hover flags, resets the cursor and repaints.
    void ClearHover();
    bool IsRangeWholeSpan() const;

    // Pointers borrowed from the owner.
    ProjectManager* projectManager;
    AvManager* engine;
    PlaybackControlWidget* playbackControls;
    QPointer<Timeline> timeline;

    QList<ClipFrameRange> clipFrameRanges;
    QList<BookmarkEntry> bookmarkEntries;
    QSet<int> annotatedFrames;
    QSet<int> notedFrames;
    QMultiMap<int, int> rangeBookmarks; // start frame -> end frame
    int currentFrame = -1;
    int currentImageNumber = -1;
    int64_t endTime = 0;
    int endFrame = 0;
    int rangeStartFrame = 0;
    int rangeEndFrame = 0;
    bool liveRangeChanged = false;
    int savedRangeStart = -1;
    int savedRangeEnd = -1;
    int cacheStartFrame = -1;
    int cacheEndFrame = -1;
    TimeControlDisplayFormat displayFormat = TimeControlDisplayFormat::FramesGlobal;
    TimeControlDisplayFormat globalDisplayFormat = TimeControlDisplayFormat::NoOverride;

    // Settings the derived bar binds (process-wide values; null: none).
    bool* matchGlobalSetting = nullptr;
    int* displayFormatSetting = nullptr;
    bool* positionTopSetting = nullptr;
    bool* frameBookmarksVisibleSetting = nullptr;
    bool* rangeBookmarksVisibleSetting = nullptr;
    bool* cacheVisibleSetting = nullptr;

    QRect backgroundRect;
    QRect rulerRect;
    QRect rangeBarRect;
    QRect leftTextRect;
    QRect rightTextRect;
    QRect rangeStartHandleRect;
    QRect rangeEndHandleRect;
    int totalWidth = 0;
    int markerY = 0;
    bool handlesOnly = false;
    bool rangeHovered = false;
    bool startHandleHovered = false;
    bool endHandleHovered = false;
    bool draggingRange = false;
    bool draggingStart = false;
    bool draggingEnd = false;
    bool pressed = false;
    int pressX = 0;
    int pressOffset = 0;
    int pressFrame = 0;
    int pressRangeStart = 0;
    int pressRangeEnd = 0;

    // Context menu actions, made on the first menu; children of the bar.
    QAction* rangeStartAction = nullptr;
    QAction* rangeEndAction = nullptr;
    QAction* resetRangeAction = nullptr;
    QAction* matchGlobalAction = nullptr;
    QAction* formatGlobalAction = nullptr;
    QAction* formatRangeAction = nullptr;
    QAction* formatImageAction = nullptr;
    QAction* formatTimecodeAction = nullptr;
    QAction* formatSecondsAction = nullptr;
    QAction* positionAction = nullptr;
    QAction* frameBookmarksAction = nullptr;
    QAction* rangeBookmarksAction = nullptr;
    QAction* cacheAction = nullptr;
    QTimer cacheTimer; // 200 ms, runs while the bar is shown

    int hwYOffset = 0;
    QPoint hwOrigin;
    bool hovered = false;
    QPoint contextMenuOffset;

private:
    void CreateContextMenuActions();
    void DisconnectTimeline();
    bool IsDragging() const { return draggingRange || draggingStart || draggingEnd; }
};
