// The collapsible side-bar section: size limits, expanded signal, header
// buttons by hover, panel activity and suppression, the title cap.
#include "ui/controls/FlatButton.h"
#include "ui/sidebar/SideBarViewWidget.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A section with two header buttons and a plain content widget, hover
// wired the way the real views wire it.
class Section : public SideBarViewWidget
{
public:
    // The null first argument goes to the base class; the second is an ordinary Qt parent, which
    // dropHighlightAndHeaderRect uses to place the section inside another widget.
    explicit Section(QWidget* parent = nullptr)
        : SideBarViewWidget(nullptr, parent)
    {
        for (int i = 0; i < 2; ++i) {
            // The 18-pixel width counts in the title cap of 232 that the hover case expects, so
            // the two must change together.
            QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::gray);
            auto* button = FlatButton::Create(image, GetHeaderButtonSize(), 3, QString());
            button->setParent(this);
            GetHeaderLayout()->addWidget(button);
            AddHeaderButton(button);
        }
        // ButtonsShown dereferences the entries of GetHeaderButtons without a check, so a stored
        // null would crash there.
        AddHeaderButton(nullptr); // ignored
        GetContentLayout()->addWidget(new QWidget(this), 1);
    }

    // isVisibleTo leaves aside whether the section itself is on screen, so the answer depends on
    // the buttons' own state. The assertion catches a mixed state, where one button shows and the
    // other does not; with an empty list both flags stay true and the result is true.
    bool ButtonsShown() const
    {
        bool all = true, none = true;
        for (const FlatButton* button : GetHeaderButtons()) {
            all = all && button->isVisibleTo(this);
            none = none && !button->isVisibleTo(this);
        }
        Q_ASSERT(all || none);
        return all;
    }

    // Picks the title by its place among the child labels. Another label created ahead of it in
    // the base class would shift the index and make the cap checks read the wrong widget.
    int TitleMaximumWidth() const { return findChildren<QLabel*>().at(1)->maximumWidth(); }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        SideBarViewWidget::enterEvent(event);
        SetHeaderButtonsVisible(true);
    }
    void leaveEvent(QEvent* event) override
    {
        // The base handles the event first; the hide that follows is a request, which an active
        // panel overrides.
        SideBarViewWidget::leaveEvent(event);
        SetHeaderButtonsVisible(false);
    }
};

} // namespace

class TestSideBarViewWidget : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each case and parks the pointer outside the area at 300, 300 where sections are
    // shown, so no stray enter event turns the buttons on.
    void init() { QCursor::setPos(0, 0); }

    void collapseAndExpandSetTheSizeLimits()
    {
        Section section;
        QSignalSpy spy(&section, &SideBarViewWidget::ExpandedStateChanged);
        QVERIFY(section.IsExpanded());
        QCOMPARE(section.GetTitleText(), QStringLiteral("UNTITLED")); // plain, not bold

        section.SetExpanded(false);
        // Minimum and maximum are both 24, which fixes the collapsed section at the height of its
        // header.
        QCOMPARE(section.minimumHeight(), 24);
        QCOMPARE(section.maximumHeight(), 24);
        QCOMPARE(spy.count(), 1);
        section.SetExpanded(false); // unchanged: still emits, limits re-applied
        QCOMPARE(spy.count(), 2);
        QCOMPARE(section.maximumHeight(), 24);

        section.SetExpanded(true);
        QCOMPARE(section.minimumHeight(), 100);
        QCOMPARE(section.maximumHeight(), QWIDGETSIZE_MAX);
        QCOMPARE(spy.count(), 3);

        section.SetTitle(QStringLiteral("Shot 10"));
        QCOMPARE(section.GetTitleText(), QStringLiteral("<STRONG>SHOT 10</STRONG>"));
    }

    void headerButtonsFollowHoverActivityAndSuppression()
    {
        Section section;
        // The width of 300 is the starting figure of the title cap worked out below.
        section.setGeometry(300, 300, 300, 200);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(!section.ButtonsShown()); // pointer elsewhere when shown
        QCOMPARE(section.TitleMaximumWidth(), QWIDGETSIZE_MAX);

        section.SetHeaderButtonsVisible(true); // hover
        QVERIFY(section.ButtonsShown());
        // Two 18-pixel buttons, a 16-pixel icon: 300 - 16 - 40 - 12.
        QCOMPARE(section.TitleMaximumWidth(), 232);
        section.SetHeaderButtonsVisible(false);
        QVERIFY(!section.ButtonsShown());
        QCOMPARE(section.TitleMaximumWidth(), QWIDGETSIZE_MAX);

        // The buttons are hidden at this point, so the check after the leave also proves that
        // activating the panel brought them up.
        section.SetPanelActive(true); // pinned: leaving keeps them
        section.SetHeaderButtonsVisible(false);
        QVERIFY(section.ButtonsShown());
        section.SetPanelActive(false);
        QVERIFY(!section.ButtonsShown());

        section.SetExpanded(false); // collapsed: hidden even while hovered
        section.SetHeaderButtonsVisible(true);
        QVERIFY(!section.ButtonsShown());
        section.SetExpanded(true);

        section.SetHeaderButtonsEnabled(false);
        section.SetHeaderButtonsVisible(true);
        QVERIFY(!section.ButtonsShown());
        // Suppression outranks both reasons to show: neither hover nor an active panel brings the
        // buttons back.
        section.SetPanelActive(true);
        QVERIFY(!section.ButtonsShown());
        section.SetHeaderButtonsEnabled(true); // shows nothing by itself
        QVERIFY(!section.ButtonsShown());
        section.SetPanelActive(false);
    }

    void panelInactiveUnderThePointerHidesUntilReentered()
    {
        Section section;
        section.setGeometry(300, 300, 300, 200);
        // Must come before show(), so that the section appears under the pointer and gets its
        // enter event. The point lies inside the area from 300, 300 to 600, 500.
        QCursor::setPos(400, 350); // over the section when it is shown
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(section.ButtonsShown());

        section.SetPanelActive(true);
        section.SetPanelActive(false); // hover is not taken into account
        QVERIFY(!section.ButtonsShown());
        // The pointer is already at this spot, so setting it again causes no new enter event and
        // the buttons stay hidden.
        QCursor::setPos(400, 350);
        QVERIFY(!section.ButtonsShown());
        section.SetHeaderButtonsVisible(false); // leave ...
        section.SetHeaderButtonsVisible(true);  // ... and enter again
        QVERIFY(section.ButtonsShown());
    }

    void dropHighlightAndHeaderRect()
    {
        QWidget parent;
        parent.resize(300, 400);
        auto* section = new Section(&parent);
        section->setGeometry(0, 150, 300, 200);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The header rectangle is in the parent's coordinates, hence y = 150, while the overlay
        // geometry below is in the section's own and starts at 0, 0.
        QCOMPARE(section->GetHeaderRect(), QRect(0, 150, 300, 24));
        section->SetDropHighlight(true);
        QWidget* overlay = nullptr;
        for (QWidget* child : section->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Comparing with a QByteArray compares the characters; two plain char pointers would
            // compare addresses.
            if (child->metaObject()->className() == QByteArray("SideBarOverlayWidget"))
                overlay = child;
        }
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), QRect(0, 0, 300, 200));
        const QImage shot = section->grab().toImage();
        // The sampled point is the middle of the 300 x 200 section, well below the 24-pixel
        // header, so the highlight has to cover the content too.
        QVERIFY(shot.pixelColor(150, 100).lightness() > section->palette().window().color().lightness());
        section->SetDropHighlight(false);
        QVERIFY(!overlay->isVisible());
    }
};

QTEST_MAIN(TestSideBarViewWidget)
#include "tst_sidebarviewwidget.moc"
