// The time bars on hand-probed timelines (no decoding): frame and pixel
// mapping, display formats, the cache display in rendered pictures, the
// in-viewer path and the context-menu texts.
#include "../../timeline/TimelineFixture.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/VideoFrame.h"
#include "project/ProjectManager.h"
#include "timeline/FrameBookmark.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/RangeTimeControlWidget.h"
#include "ui/controls/UiGlobals.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Cached pictures of timeline frames first..last, stamped as the decode
// loop stamps them.
void FillCache(Timeline* timeline, int first, int last)
{
    // Both ends count, so FillCache(timeline, 10, 20) adds eleven pictures. The bars learn of them
    // only when their cache is polled, which the tests do by hand with UpdateCache().
    for (int n = first; n <= last; ++n) {
        // Built on null pointers: the cache display is tested from times, frame numbers and sizes,
        // without any picture content.
        auto frame = std::make_shared<VideoFrame>(nullptr, nullptr, 0, 0, 2, 0, nullptr, false);
        frame->startTime = timeline->FrameToTime(n);
        // With true as second argument FrameToTime() gives the end of frame n instead of its
        // start, so each stamp spans exactly one frame.
        frame->endTime = timeline->FrameToTime(n, true);
        frame->frameStartTime = frame->startTime;
        frame->frameEndTime = frame->endTime;
        frame->frame = n;
        frame->lastFrame = n;
        frame->byteSize = 1000;
        timeline->AddVideoFrame(frame);
    }
}

// Paints a bar by one of its two routes, as a widget or through DrawInViewer(), onto the same red
// ground. Tests compare the two pictures, so a pixel that one route leaves unpainted stays red and
// shows up as a difference.
QImage Render(TimeControlBaseWidget* bar, bool inViewer)
{
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    if (inViewer) {
        // The painter lives only inside this block, so it has finished with the image before the
        // image is returned.
        QPainter painter(&image);
        bar->DrawInViewer(&painter);
    } else {
        bar->render(&image);
    }
    return image;
}

// colour painted over base, as the painter blends it.
QRgb Blend(const QColor& base, const QColor& colour)
{
    // Same pixel format as in Render(), so both blends round alike. Example: the cache colour (0,
    // 54, 143) at alpha 127 over grey 64 gives about (32, 59, 103).
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(base);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1, 1), colour);
    // The painter is still in scope when the pixel is read, so it is ended by hand first.
    painter.end();
    return image.pixel(0, 0);
}

// Separators are kept as "-", so a text's place in the list is also its index in menu->actions().
// The menu test relies on that when it triggers actions by number.
QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

// Each test function, and each row of a data-driven one, gets a new manager and bar pair from
// init(). The test then calls Attach() for a timeline, and cleanup() takes everything down. The
// widgets are never shown, so the tests send events and call the update slots themselves.
class TestTimeBars : public QObject
{
    Q_OBJECT

    fixture::SourcePool pool;
    // The bars get this manager as a plain pointer and are handed the timeline the same way, so
    // both have to outlive them. cleanup() resets the members in that order.
    std::unique_ptr<ProjectManager> manager;
    std::unique_ptr<GlobalTimeControlWidget> global;
    std::unique_ptr<RangeTimeControlWidget> range;
    std::unique_ptr<Timeline> timeline;

    // A bar pair following a hand-probed timeline; the global bar's ruler is
    // rulerWidth pixels wide, the range bar's as well.
    void Attach(const QList<QPair<double, int>>& clips, int rulerWidth = 400)
    {
        // The bars keep following this timeline until cleanup(), so a test calls Attach() once and
        // changes the timeline afterwards.
        timeline = pool.MakeTimeline(clips);
        // Pins the frame offset to 0, so displayed numbers equal frame numbers until a test sets
        // an offset of its own.
        timeline->SetTimeControlFrameOffsetOverride(0, true);
        global->OnPrimaryTimelineChanged(timeline.get(), false);
        range->OnPrimaryTimelineChanged(timeline.get(), false);
        // The bars need 213 and 100 pixels beside their rulers: for a ruler of 400 the widgets are
        // 613 and 500 wide. If that layout changes, the ruler width check in
        // frameAndPixelMapping() fails first.
        global->resize(rulerWidth + 213, 40);
        range->resize(rulerWidth + 100, 46);
        // Qt holds back the resize event of a hidden widget until it is shown, so the layout is
        // worked out here by hand.
        global->UpdateLayout(rulerWidth + 213);
        range->UpdateLayout(rulerWidth + 100);
    }

    // Sets the range straight on the timeline, without the project manager or an undo step.
    // Nothing announces the change here, so both bars are told to read the timeline again.
    void SetRange(int start, int end)
    {
        timeline->SetPlaybackRange(start, end);
        global->OnTimelineUpdated();
        range->OnTimelineUpdated();
    }

private slots:
    void init()
    {
        // The settings are globals that outlive a test, and several tests change them. All tests
        // therefore start from frame numbers, visible caches and bookmarks, and an unfiltered
        // bookmark list.
        settings::globalTimeControlDisplayFormat = 0;
        settings::rangeTimeControlDisplayFormat = 0;
        settings::rangeTimeControlMatchGlobalTcFormat = false;
        settings::globalTimeControlCacheVisible = true;
        settings::rangeTimeControlCacheVisible = true;
        settings::globalTimeControlFrameBookmarksVisible = true;
        settings::rangeTimeControlFrameBookmarksVisible = true;
        settings::globalTimeControlRangeBookmarksVisible = true;
        bookmarkFilter = BookmarkFilterType::AllBookmarks;
        manager = std::make_unique<ProjectManager>();
        // The bars come after the settings, so whatever they read while being built is already the
        // default.
        global = std::make_unique<GlobalTimeControlWidget>(manager.get(), nullptr);
        range = std::make_unique<RangeTimeControlWidget>(manager.get(), nullptr);
    }

    void cleanup()
    {
        // Bars first, as they point at both the timeline and the manager. The timeline goes next,
        // and the manager last.
        global.reset();
        range.reset();
        timeline.reset();
        // The engine side is shut down while the manager that hands it out still exists.
        manager->GetAvManager()->ShutdownAll();
        manager.reset();
    }

    void tenFramesOnHundredPixels()
    {
        // Ten frames on 100 pixels give cells of 10 pixels: frame 3 covers left + 30 to left + 39,
        // and left + 29 still belongs to frame 2.
        Attach({{24.0, 10}}, 100);
        const int left = global->GetRulerRect().left();
        QCOMPARE(global->GetRulerRect().width(), 100);
        QCOMPARE(global->XForFrame(3), left + 30);
        QCOMPARE(global->FrameAtX(left + 39), 3);
        QCOMPARE(global->FrameAtX(left + 30), 3);
        QCOMPARE(global->FrameAtX(left + 29), 2);
        // Positions beside the ruler give the nearest end, frame 0 or 9, not a frame number
        // outside the timeline.
        QCOMPARE(global->FrameAtX(left - 20), 0);
        QCOMPARE(global->FrameAtX(global->GetRulerRect().right() + 20), 9);
    }

    void frameAndPixelMapping_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("rulerWidth");
        // None of these widths divides evenly by 48 or 60, so cells differ by a pixel and rounding
        // is put to the test. 48 frames on 400 pixels, for example, make cells of 8 or 9 pixels.
        for (const int w : {400, 1000, 1921}) {
            QTest::addRow("48 frames at 23.976 on %d px", w) << 23.976 << 48 << w;
            QTest::addRow("60 frames at 29.97 on %d px", w) << 29.97 << 60 << w;
        }
        // The opposite case: about 33 frames share each pixel of the global bar.
        QTest::newRow("10,000 frames on 300 px") << 25.0 << 10000 << 300;
    }

    // Both bars: every frame starts inside the ruler, in order; where frames
    // are a pixel or wider each one maps back to itself; where they share
    // pixels every pixel maps back to itself; outside the ruler the ends.
    void frameAndPixelMapping()
    {
        QFETCH(double, fps);
        QFETCH(int, frames);
        QFETCH(int, rulerWidth);
        Attach({{fps, frames}}, rulerWidth);
        // Gives the bars different windows. With 48 frames the range is 12..45, so the range bar
        // spreads 34 frames over the width on which the global bar shows all 48.
        SetRange(frames / 4, frames - 3);
        for (TimeControlBaseWidget* bar : {static_cast<TimeControlBaseWidget*>(global.get()),
                                           static_cast<TimeControlBaseWidget*>(range.get())}) {
            const QRect ruler = bar->GetRulerRect();
            QCOMPARE(ruler.width(), rulerWidth);
            // The displayed frames are asked of the bar itself, so the same checks hold for a
            // window that does not start at 0.
            const int first = bar->GetDisplayStartFrame();
            const int last = bar->GetDisplayEndFrame();
            const int count = last - first + 1;
            QCOMPARE(bar->XForFrame(first), ruler.left());
            // The frame after the last maps to one pixel past the ruler. That closes the last
            // cell, and QRect::right() is the last pixel inside, hence the + 1.
            QCOMPARE(bar->XForFrame(last + 1), ruler.right() + 1);
            for (int f = first; f <= last; ++f) {
                const int x = bar->XForFrame(f);
                QVERIFY(x >= ruler.left() && x <= ruler.right());
                QVERIFY(bar->XForFrame(f + 1) >= x);
                // Here each frame owns at least one pixel. Checking the first and last pixel of
                // its cell proves that neighbouring cells neither overlap nor leave a gap.
                if (count <= rulerWidth) {
                    QCOMPARE(bar->FrameAtX(x), f);
                    QCOMPARE(bar->FrameAtX(bar->XForFrame(f + 1) - 1), f);
                }
            }
            // With several frames on a pixel, a frame cannot map back to itself. The pixel can:
            // FrameAtX() has to pick a frame that XForFrame() puts on that same pixel.
            if (count > rulerWidth)
                for (int x = ruler.left(); x <= ruler.right(); ++x) {
                    const int f = bar->FrameAtX(x);
                    QVERIFY(f >= first && f <= last);
                    QCOMPARE(bar->XForFrame(f), x);
                }
            QCOMPARE(bar->FrameAtX(ruler.left() - 7), first);
            QCOMPARE(bar->FrameAtX(ruler.right() + 7), last);
        }
    }

    void displayFormats_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("rangeStart");
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("addOffset");
        QTest::addColumn<QString>("text");
        // The numbers follow TimeControlDisplayFormat, to which displayFormats() casts them. The
        // local name global hides the widget member inside this function.
        const int global = 0, ranged = 1, seconds = 2, timecode = 3, image = 4;
        QTest::newRow("global") << 24.0 << global << 0 << 0 << 17 << true << "17";
        QTest::newRow("global, offset +1000") << 24.0 << global << 1000 << 0 << 17 << true << "1017";
        // Frame 2 with offset -5 gives -3: a negative result is shown as it is, not raised to 0.
        QTest::newRow("global, offset -5") << 24.0 << global << -5 << 0 << 2 << true << "-3";
        QTest::newRow("global, offset not added") << 24.0 << global << 1000 << 0 << 17 << false << "17";
        // Range numbers count from the range start, 45 - 40 = 5. The next row adds the offset on
        // top of that, 5 + 100 = 105.
        QTest::newRow("range after a range change") << 24.0 << ranged << 0 << 40 << 45 << true << "5";
        QTest::newRow("range with offset") << 24.0 << ranged << 100 << 40 << 45 << true << "105";
        // A frame ahead of the range start counts backwards: 30 - 40 = -10.
        QTest::newRow("range before its start") << 24.0 << ranged << 0 << 40 << 30 << false << "-10";
        // Frame 301 at 25 fps starts at 301 / 25 = 12.04 seconds.
        QTest::newRow("seconds") << 25.0 << seconds << 0 << 0 << 301 << true << "12.04";
        // 10,000 frames end at 399,999,999 microseconds.
        QTest::newRow("seconds capped at the end") << 25.0 << seconds << 0 << 0 << 10500 << true << "400.00";
        // 9999 / 25 = 399.96, so the cap in the row above leaves the start of the last frame
        // alone.
        QTest::newRow("seconds of the last frame") << 25.0 << seconds << 0 << 0 << 9999 << true << "399.96";
        // Below one hour the fields are minutes, seconds and frames, so frame 1 reads 00:00:01 and
        // frame 24 at 24 fps starts a new second.
        QTest::newRow("timecode frame 0") << 24.0 << timecode << 0 << 0 << 0 << true << "00:00:00";
        QTest::newRow("timecode frame 1") << 24.0 << timecode << 0 << 0 << 1 << true << "00:00:01";
        QTest::newRow("timecode frame 24") << 24.0 << timecode << 0 << 0 << 24 << true << "00:01:00";
        // 90 frames at 24 a second are 3 whole seconds, 72 frames, and 18 frames more.
        QTest::newRow("timecode frame 90") << 24.0 << timecode << 0 << 0 << 90 << true << "00:03:18";
        QTest::newRow("timecode ignores the offset") << 24.0 << timecode << 500 << 0 << 90 << true << "00:03:18";
        // Fractional rates count in whole frames a second, here 24 for 23.976, so second 1 begins
        // at frame 24.
        QTest::newRow("timecode 23.976 counts 24") << 23.976 << timecode << 0 << 0 << 24 << true << "00:01:00";
        QTest::newRow("timecode 29.97 counts 30") << 29.97 << timecode << 0 << 0 << 30 << true << "00:01:00";
        QTest::newRow("timecode 29.97, frame 29") << 29.97 << timecode << 0 << 0 << 29 << true << "00:00:29";
        // 90000 / 25 = 3600 seconds, where an hours field appears in front. This frame lies far
        // past the 10,000 of the timeline, so time code is not capped at the end as seconds are.
        QTest::newRow("timecode one hour at 25") << 25.0 << timecode << 0 << 0 << 90000 << true << "01:00:00:00";
        QTest::newRow("timecode ten hours at 25") << 25.0 << timecode << 0 << 0 << 900000 << true << "10:00:00:00";
        // A rate that rounds to 0 counts 1 frame a second, never 0.
        QTest::newRow("timecode at 0.4 fps") << 0.4 << timecode << 0 << 0 << 61 << true << "01:01:00";
        // Without an image number, passed as -1, the image format falls back to the frame plus the
        // offset: 3 + 7 = 10.
        QTest::newRow("image without a number") << 24.0 << image << 7 << 0 << 3 << true << "10";
    }

    void displayFormats()
    {
        QFETCH(double, fps);
        QFETCH(int, format);
        QFETCH(int, offset);
        QFETCH(int, rangeStart);
        QFETCH(int, frame);
        QFETCH(bool, addOffset);
        QFETCH(QString, text);
        Attach({{fps, 10000}});
        // Set ahead of SetRange(), whose OnTimelineUpdated() calls then tell the bars about the
        // offset and the range together.
        timeline->SetTimeControlFrameOffsetOverride(offset, true);
        // The range runs to the last frame, so a row varies only where it starts.
        SetRange(rangeStart, global->GetEndFrame());
        global->SetDisplayFormat(TimeControlDisplayFormat(format));
        QCOMPARE(global->FormatFrameText(frame, addOffset, -1, false), text);
    }

    // The engine's end time, not the duration: seconds never read past the
    // last microsecond and a step past it is the one that wraps.
    void refreshKeepsTheEnginesEndTime()
    {
        Attach({{25.0, 100}});
        QCOMPARE(global->GetEndTime(), timeline->GetEndTime());
        QCOMPARE(global->GetEndFrame(), 99);
        // Plants a wrong end time. The following timeline update has to replace it with the
        // timeline's own value instead of keeping what was pushed in.
        global->OnPlaybackEndTimeChanged(123);
        global->OnTimelineUpdated();
        QCOMPARE(global->GetEndTime(), timeline->GetEndTime());
    }

    void rangeFollowsGlobalFormatWhenMatching()
    {
        Attach({{24.0, 100}});
        QSignalSpy formats(global.get(), &TimeControlBaseWidget::DisplayFormatChanged);
        // The range bar hears of the global format through this connection, whether or not it is
        // set to match.
        connect(global.get(), &TimeControlBaseWidget::DisplayFormatChanged, range.get(),
                &RangeTimeControlWidget::OnGlobalDisplayFormatChanged);
        global->SetDisplayFormat(TimeControlDisplayFormat::Timecode);
        QCOMPARE(formats.count(), 1);
        QCOMPARE(settings::globalTimeControlDisplayFormat, 3);
        // Matching is still off, so the range bar goes on showing a frame number although the
        // global bar has changed to time code.
        QCOMPARE(range->FormatFrameText(24, true, -1, false), QStringLiteral("24"));
        // Switched on without any further signal, so the text has to follow the setting at the
        // next call. The range bar's own format stays FramesGlobal and applies again once matching
        // is off.
        settings::rangeTimeControlMatchGlobalTcFormat = true;
        QCOMPARE(range->FormatFrameText(24, true, -1, false), QStringLiteral("00:01:00"));
        QCOMPARE(range->GetDisplayFormat(), TimeControlDisplayFormat::FramesGlobal);
    }

    void storedFormatOutsideTheListReadsAsFrames()
    {
        // The known formats are 0 to 4. A new bar is made below because the one from init() was
        // built while the setting was still valid.
        settings::globalTimeControlDisplayFormat = 9;
        GlobalTimeControlWidget bar(manager.get(), nullptr);
        QCOMPARE(bar.focusPolicy(), Qt::NoFocus); // keys come from the main window
        QCOMPARE(bar.GetDisplayFormat(), TimeControlDisplayFormat::FramesGlobal);
        // The bad number is also replaced in the setting itself, not just ignored by this bar.
        QCOMPARE(settings::globalTimeControlDisplayFormat, 0);
    }

    void displayedFrameForTheHeadsUpDisplay()
    {
        Attach({{24.0, 100}});
        SetRange(10, 50);
        QSignalSpy shown(global.get(), &GlobalTimeControlWidget::DisplayFrameChanged);
        global->SetDisplayFormat(TimeControlDisplayFormat::Timecode);
        global->OnPlaybackFrameChanged(30);
        // Frame 30 at 24 fps is one second and 6 frames. Formats that are not plain numbers are
        // handed over as text.
        QCOMPARE(UiGlobals::displayedFrameText, QStringLiteral("00:01:06"));
        global->SetDisplayFormat(TimeControlDisplayFormat::FramesRange);
        global->OnPlaybackFrameChanged(30);
        // A numeric format clears the text and hands over a number, here 30 - 10 = 20 within the
        // range. Text left from the time code would otherwise remain beside it.
        QVERIFY(UiGlobals::displayedFrameText.isEmpty());
        QCOMPARE(UiGlobals::displayedFrameNumber, 20);
        // Two format changes and two frame calls have been made since the spy was set up, and they
        // amount to two signals.
        QCOMPARE(shown.count(), 2);
    }

    // Cached frames 10..20 (filled by hand): the cache colour covers exactly
    // their cells on the global ruler, only the overlap with the range on
    // the range bar, and nothing while hidden. The in-viewer drawing is the
    // widget's own painting.
    void cacheDisplay()
    {
        Attach({{25.0, 100}}, 400);
        // Filled before the UpdateCache() calls below, which stand in for the poll timer and make
        // the bars look at the cache.
        FillCache(timeline.get(), 10, 20);
        SetRange(15, 40);
        global->UpdateCache();
        range->UpdateCache();
        QCOMPARE(global->GetCacheStartFrame(), 10);
        QCOMPARE(global->GetCacheEndFrame(), 20);
        const QColor cache(0, 54, 143, 127);

        QImage picture = Render(global.get(), false);
        QCOMPARE(Render(global.get(), true), picture);
        // A row inside the ruler; frames are 4 pixels wide here, 100 on 400.
        const int y = global->GetRulerRect().top() + 4;
        // The cache colour is half transparent, so the expected pixel depends on what lies
        // beneath: grey 64 for the bare ruler, grey 140 where the range bar runs.
        const QRgb cached = Blend(QColor(64, 64, 64), cache);
        const QRgb plain = QColor(64, 64, 64).rgb();
        for (int x = global->GetRulerRect().left(); x <= global->GetRulerRect().right(); ++x) {
            const int f = global->FrameAtX(x);
            // The range bar lies over the ruler between its ends.
            const bool inRange = f >= 15 && f <= 40;
            // Cached frames 10 to 14 lie on the bare ruler, 16 to 20 on the range bar, so the loop
            // meets both blends as well as both plain greys.
            const QRgb base = inRange ? Blend(QColor(140, 140, 140), cache) : cached;
            const QRgb expected = f >= 10 && f <= 20 ? base : inRange ? QColor(140, 140, 140).rgb() : plain;
            if (f == 0 || f == 15 || f == 40 || f == 41)
                continue; // current frame, range ticks
            // name() gives the red, green and blue parts without alpha, so only the visible colour
            // is compared.
            QCOMPARE(QColor(picture.pixel(x, y)).name(), QColor(expected).name());
        }

        QImage ranged = Render(range.get(), false);
        QCOMPARE(Render(range.get(), true), ranged);
        const QRgb rangeCached = Blend(QColor(64, 64, 64), cache);
        // The range bar shows 15..40, about 15 pixels a frame, so no lower bound is needed for the
        // cached part: its window starts at 15 and is cached up to 20. Two pixels at either end
        // are left out.
        for (int x = range->GetRulerRect().left() + 2; x <= range->GetRulerRect().right() - 2; ++x) {
            const int f = range->FrameAtX(x);
            const QRgb expected = f <= 20 ? rangeCached : plain;
            QCOMPARE(QColor(ranged.pixel(x, 32)).name(), QColor(expected).name());
        }

        global->ToggleCacheVisibility();
        range->ToggleCacheVisibility();
        QVERIFY(!settings::globalTimeControlCacheVisible);
        picture = Render(global.get(), false);
        ranged = Render(range.get(), false);
        // Frame 12 is cached but lies before the range, so with the cache hidden the bare ruler
        // grey comes back.
        QCOMPARE(QColor(picture.pixel(global->XForFrame(12), y)).name(), QColor(plain).name());
        QCOMPARE(QColor(ranged.pixel(range->XForFrame(17), 32)).name(), QColor(plain).name());
    }

    // With a playback range the far left shows the position in the range
    // (not the current frame again) in the upper half, clear of the
    // length caption below it; without a range it is gone.
    void rangePositionKeepsOffTheCaption()
    {
        Attach({{25.0, 100}}, 400);
        const int half = global->height() / 2;
        const auto renderAt = [&](int start, int end, int frame) {
            SetRange(start, end);
            global->OnPlaybackFrameChanged(frame);
            QImage picture(global->size(), QImage::Format_ARGB32_Premultiplied);
            // Black ground, so pixels the bar leaves unpainted cannot count as bright text in
            // brightRows().
            picture.fill(Qt::black);
            global->render(&picture);
            return picture;
        };
        // Bright text pixels (the position's pen is near white; the length
        // caption is grey 140) in the left text corner, by rows.
        const auto brightRows = [](const QImage& picture) {
            QList<int> rows;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 6; x <= 99; ++x)
                    if (qGray(picture.pixel(x, y)) > 170) {
                        // One bright pixel is enough for a row. Rows are added from top to bottom,
                        // so rows.last() is the lowest row with text.
                        rows << y;
                        break;
                    }
            return rows;
        };
        // The same columns as in brightRows(), 6 to 99, but just the upper half, which leaves out
        // the length caption. The caption differs between 0..40 and 10..40 and would spoil the
        // comparison.
        const auto corner = [half](const QImage& picture) { return picture.copy(6, 0, 94, half); };

        // Frame 25 in the range 10..40 is position 15.
        const QImage ranged = renderAt(10, 40, 25);
        const QList<int> rows = brightRows(ranged);
        QVERIFY(!rows.isEmpty());
        QVERIFY2(rows.last() < half, qPrintable(QStringLiteral("text down to row %1").arg(rows.last())));
        // The number is the position in the range: frame 25 of 10..40 reads
        // as frame 15 of 0..40 does, and unlike frame 26 of 10..40.
        QCOMPARE(corner(renderAt(0, 40, 15)), corner(ranged));
        QVERIFY(corner(renderAt(10, 40, 26)) != corner(ranged));
        // Over the whole timeline there is none.
        QVERIFY(brightRows(renderAt(0, timeline->GetEndFrame(), 25)).isEmpty());
    }

    // The range lit under the pointer goes dark again when the pointer
    // leaves: the widget through its leave event, the in-viewer bar when
    // the renderer says the pointer is no longer over it.
    void rangeHighlightEndsOnLeave()
    {
        Attach({{25.0, 200}});
        SetRange(50, 150);
        for (const bool inViewer : {false, true}) {
            // Taken before the pointer arrives, as the picture that has to come back unchanged
            // once the pointer has left.
            const QImage plain = Render(global.get(), inViewer);
            const QPoint onRange = global->GetRangeHighlightRect().center();
            // Guards the test itself: 101 of 200 frames on 400 pixels should give a bar of about
            // 200 pixels, wide enough for its centre to be clear of both end handles.
            QVERIFY(global->GetRangeHighlightRect().width() > 20);
            if (inViewer)
                global->SetHovered(true);
            QMouseEvent move(QEvent::MouseMove, onRange, global->mapToGlobal(onRange), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            // Sent directly and not posted, so the bar has handled the move before the next
            // picture is rendered.
            QApplication::sendEvent(global.get(), &move);
            const QImage lit = Render(global.get(), inViewer);
            QVERIFY(lit != plain);
            // The row just above the range bar, which only the highlight paints.
            QVERIFY(lit.pixel(onRange.x(), global->GetRangeHighlightRect().top())
                    != plain.pixel(onRange.x(), global->GetRangeHighlightRect().top()));
            if (inViewer) {
                global->SetHovered(false);
            } else {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(global.get(), &leave);
            }
            QCOMPARE(Render(global.get(), inViewer), plain);
            // And it stays dark over frame changes.
            global->OnPlaybackFrameChanged(60);
            // The current frame marker has moved to 60, so whole pictures would differ. Just the
            // highlight's pixel near frame 100 is compared, and the frame is set back to 0 so the
            // second pass starts like the first.
            const QImage later = Render(global.get(), inViewer);
            global->OnPlaybackFrameChanged(0);
            QCOMPARE(later.pixel(onRange.x(), global->GetRangeHighlightRect().top()),
                     plain.pixel(onRange.x(), global->GetRangeHighlightRect().top()));
        }
    }

    void hiddenBarRepaintsThroughUpdateRequested()
    {
        Attach({{25.0, 100}});
        QSignalSpy requests(global.get(), &TimeControlBaseWidget::UpdateRequested);
        // The bar is never shown, so a repaint has to be asked for through the signal: one for the
        // frame change and one for the hover.
        global->OnPlaybackFrameChanged(5);
        global->SetHovered(true);
        QCOMPARE(requests.count(), 2);
        global->SetCacheTimerEnabled(true);
        QVERIFY(global->IsCacheTimerActive());
        global->SetCacheTimerEnabled(false);
        QVERIFY(!global->IsCacheTimerActive());
        // Toggling the cache off leaves the poll running, without repaints.
        global->SetCacheTimerEnabled(true);
        // Changed in the setting, not through the toggle, after which the poll still has to record
        // the new cache end without asking for a repaint.
        settings::globalTimeControlCacheVisible = false;
        requests.clear();
        FillCache(timeline.get(), 0, 3);
        global->UpdateCache();
        QCOMPARE(global->GetCacheEndFrame(), 3);
        QCOMPARE(requests.count(), 0);
        QVERIFY(global->IsCacheTimerActive());
    }

    void filteredBookmarkMarkers_data()
    {
        QTest::addColumn<int>("filter");
        QTest::newRow("all") << 0;
        QTest::newRow("annotations") << 1;
        QTest::newRow("notes") << 2;
    }

    // Seen through the drawn markers: a bookmark of each kind, and one whose
    // clip no longer shows it.
    void filteredBookmarkMarkers()
    {
        QFETCH(int, filter);
        Attach({{25.0, 100}});
        // Frame 10 stays a plain bookmark, 20 becomes an annotation through its stroke and 30 a
        // note, so each filter should leave a different set of markers.
        timeline->AddFrameBookmarks({10, 20, 30});
        AnnotationStroke stroke;
        stroke.points = {QPointF(0, 0)};
        timeline->GetFrameBookmark(20)->strokes = {stroke};
        timeline->SetFrameBookmarkNote(30, QStringLiteral("note"), 0);
        QSignalSpy changed(global.get(), &TimeControlBaseWidget::BookmarkFilterChanged);
        global->SetBookmarkFilter(BookmarkFilterType(filter));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(TimeControlBaseWidget::GetBookmarkFilter(), BookmarkFilterType(filter));
        const QImage picture = Render(global.get(), false);
        // A row of the marker triangles, above the ruler.
        const int y = 23;
        // A marker is found as anything that is not black at the left edge of the frame's cell.
        auto marked = [&](int frame) { return QColor(picture.pixel(global->XForFrame(frame), y)) != QColor(Qt::black); };
        // The plain bookmark shows under "all" alone; the annotation goes when notes are chosen,
        // and the note goes when annotations are.
        QCOMPARE(marked(10), filter == 0);
        QCOMPARE(marked(20), filter != 2);
        QCOMPARE(marked(30), filter != 1);
        const QColor strokes(QColor(picture.pixel(global->XForFrame(20), y)));
        if (filter != 2)
            QVERIFY(strokes.green() > strokes.red() + 50);
        // A number outside the three filters reads as all bookmarks, so a bad value cannot hide
        // markers.
        bookmarkFilter = BookmarkFilterType(7);
        QCOMPARE(TimeControlBaseWidget::GetBookmarkFilter(), BookmarkFilterType::AllBookmarks);
    }

    void contextMenuTexts()
    {
        Attach({{24.0, 100}}, 400);
        // The offset separates what is shown from what is stored: frame 12 reads 1012 in the menu,
        // while the action's data keeps 12.
        timeline->SetTimeControlFrameOffsetOverride(1000, true);
        global->OnTimelineUpdated();
        global->OnPlaybackFrameChanged(10);
        // The extra pixel puts the pointer inside the 4-pixel cell of frame 10. That is the
        // current frame, so the texts say "Current" instead of a number.
        std::unique_ptr<QMenu> menu(global->CreateContextMenu(QPoint(global->XForFrame(10) + 1, 20)));
        const QStringList globalTexts{
            "Range Start to Current", "Range End to Current", "Reset Playback Range", "-",
            "Frame Numbers (Global)", "Frame Numbers (Range)", "Frame Numbers (Image)", "Time Code", "Seconds",
            "-", "Move to Top", "-", "Hide Bookmarks", "Hide Range Bookmarks", "Hide Cache"};
        QCOMPARE(MenuTexts(menu.get()), globalTexts);
        menu.reset(global->CreateContextMenu(QPoint(global->XForFrame(12) + 1, 20)));
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Range Start to 1012"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Range End to 1012"));
        QCOMPARE(menu->actions().at(0)->data().toInt(), 12);
        QVERIFY(menu->actions().at(4)->isChecked());

        // These three settings give the range menu its differing entries: the checked match entry,
        // "Move to Bottom" and "Show Cache".
        settings::rangeTimeControlMatchGlobalTcFormat = true;
        settings::rangeTimeControlPositionTop = true;
        settings::rangeTimeControlCacheVisible = false;
        menu.reset(range->CreateContextMenu(QPoint(0, 20)));
        const QStringList rangeTexts{
            "Range Start to Current", "Range End to Current", "Reset Playback Range", "-",
            "Match Global Time Control", "Frame Numbers (Global)", "Frame Numbers (Range)",
            "Frame Numbers (Image)", "Time Code", "Seconds", "-", "Move to Bottom", "-", "Hide Bookmarks",
            "Show Cache"};
        QCOMPARE(MenuTexts(menu.get()), rangeTexts);
        QVERIFY(menu->actions().at(4)->isChecked());
        // Entries 5 to 9 are the five formats. They cannot be chosen while the range bar takes its
        // format from the global bar.
        for (int i = 5; i < 10; ++i)
            QVERIFY(!menu->actions().at(i)->isEnabled());
        QSignalSpy position(range.get(), &TimeControlBaseWidget::TogglePositionRequested);
        menu->actions().at(11)->trigger();
        QCOMPARE(position.count(), 1);
        menu->actions().at(4)->trigger(); // match global off
        QVERIFY(!settings::rangeTimeControlMatchGlobalTcFormat);
        // A new menu is made, as the enabled state of the old one dates from when matching was on.
        menu.reset(range->CreateContextMenu(QPoint(0, 20)));
        QVERIFY(menu->actions().at(8)->isEnabled());
        menu->actions().at(8)->trigger();
        QCOMPARE(range->GetDisplayFormat(), TimeControlDisplayFormat::Timecode);
        QCOMPARE(settings::rangeTimeControlDisplayFormat, 3);
        // init() does not reset this setting, so the test puts it back itself.
        settings::rangeTimeControlPositionTop = false;
    }
};

QTEST_MAIN(TestTimeBars)
#include "tst_timebars.moc"
