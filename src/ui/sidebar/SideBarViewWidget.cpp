/*
 * Builds a section's header row and content layout and keeps the size, icon, title width and
 * header buttons in step with its state. The expanded, pinned and suppressed flags, together with
 * hovering, decide whether the buttons show, and the title is capped again after such a change. A
 * header command can be started by the focus-in or by the click of the same mouse press, so two
 * button pointers are handed from one event to the next to keep it to one run.
 */
#include "ui/sidebar/SideBarViewWidget.h"

#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/sidebar/SideBarOverlayWidget.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

const QString SideBarViewWidget::untitledText = QStringLiteral("UNTITLED");

namespace {
constexpr QSize expandIconSize(16, 16);
constexpr int noMaximum = QWIDGETSIZE_MAX;
} // namespace

SideBarViewWidget::SideBarViewWidget(KeyBindingManager* keyBindings, QWidget* parent)
    : QWidget(parent)
    , keyBindings(keyBindings)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    collapsedIcon = QPixmap::fromImage(IconImage(QStringLiteral(":/icons/view_collapsed.png"), expandIconSize));
    expandedIcon = QPixmap::fromImage(IconImage(QStringLiteral(":/icons/view_expanded.png"), expandIconSize));

    iconLabel = new QLabel(this);
    iconLabel->setPixmap(collapsedIcon);
    // Both labels let the mouse through, so a press on the icon or title reaches the view itself.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLabel = new QLabel(untitledText, this);
    // Without an explicit minimum the label would insist on its full text width and keep the
    // section from getting narrower.
    titleLabel->setMinimumWidth(1);
    titleLabel->setFixedHeight(headerHeight);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay = new SideBarOverlayWidget(this);
    overlay->hide();

    headerLayout = new QHBoxLayout();
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(2);
    headerLayout->addWidget(iconLabel);
    headerLayout->addWidget(titleLabel);
    headerLayout->addStretch();

    contentLayout = new QVBoxLayout(this);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addLayout(headerLayout);
}

void SideBarViewWidget::SetTitle(const QString& title)
{
    // The upper-casing also covers the tags, so "Shot 10" is stored as <STRONG>SHOT 10</STRONG>,
    // and GetTitleText returns it in that form.
    titleLabel->setText(QStringLiteral("<strong>%1</strong>").arg(title).toUpper());
}

QString SideBarViewWidget::GetTitleText() const
{
    return titleLabel->text();
}

void SideBarViewWidget::UpdateExpandedState()
{
    iconLabel->setPixmap(expanded ? expandedIcon : collapsedIcon);
    if (expanded) {
        setMinimumHeight(expandedMinimumHeight);
        setMaximumHeight(noMaximum);
    } else {
        // This sets the minimum and the maximum together, which is why the expanded branch has to
        // restore both.
        setFixedHeight(headerHeight);
    }
}

void SideBarViewWidget::SetExpanded(bool isExpanded)
{
    expanded = isExpanded;
    UpdateExpandedState();
    if (!expanded) {
        // Collapsing hides the buttons at once. Expanding does not bring them back here; the next
        // hover, pin or show event does.
        for (FlatButton* button : std::as_const(headerButtons))
            button->hide();
        UpdateTitleWidth();
    }
    // Emitted last because SideBarWidget's slot reads IsExpanded and may expand the other view
    // from inside this call.
    emit ExpandedStateChanged();
}

void SideBarViewWidget::ApplyHeaderButtonVisibility(bool show)
{
    for (auto it = headerButtons.crbegin(); it != headerButtons.crend(); ++it)
        (*it)->setVisible(show);
    UpdateTitleWidth();
}

void SideBarViewWidget::SetHeaderButtonsVisible(bool hovered)
{
    ApplyHeaderButtonVisibility(ButtonsAllowed() && (hovered || headerButtonsPinned));
}

void SideBarViewWidget::SetPanelActive(bool active)
{
    // The pin is stored even while the buttons are not allowed, so a later hover or show event
    // still finds it.
    headerButtonsPinned = active;
    ApplyHeaderButtonVisibility(ButtonsAllowed() && active);
}

void SideBarViewWidget::SetHeaderButtonsEnabled(bool enabled)
{
    // Enabling just lifts the block; the buttons return with the next visibility update.
    headerButtonsSuppressed = !enabled;
    if (!enabled) {
        for (FlatButton* button : std::as_const(headerButtons))
            button->hide();
        UpdateTitleWidth();
    }
}

void SideBarViewWidget::AddHeaderButton(FlatButton* button)
{
    if (button)
        headerButtons.append(button);
}

QRect SideBarViewWidget::GetHeaderRect() const
{
    // The x of 0 relies on the view starting at its parent's left edge. A view at y 300 and 240
    // wide gives (0, 300, 240, 24).
    return QRect(0, y(), width(), titleLabel->height());
}

void SideBarViewWidget::SetDropHighlight(bool on)
{
    if (on) {
        // Content added after the overlay would be stacked over it, hence the raise. No layout
        // manages the overlay, so its size is taken anew each time.
        overlay->raise();
        overlay->setGeometry(0, 0, width(), height());
        overlay->show();
    } else {
        overlay->hide();
    }
}

void SideBarViewWidget::UpdateTitleWidth()
{
    int buttonsWidth = 0;
    for (const FlatButton* button : std::as_const(headerButtons)) {
        // Asks whether the button would show if this view did, so the sum is also right while the
        // view itself is hidden.
        if (button->isVisibleTo(this))
            buttonsWidth += button->width() + 2;
    }
    if (buttonsWidth > 0) {
        const int iconWidth = iconLabel->isVisibleTo(this) ? iconLabel->width() : 0;
        // A view 300 wide with a 16 pixel icon and two 18 pixel buttons leaves 300 - 16 - 40 - 12
        // = 232 for the title.
        titleLabel->setMaximumWidth(width() - iconWidth - buttonsWidth - 12);
    } else {
        titleLabel->setMaximumWidth(noMaximum);
    }
}

void SideBarViewWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
}

void SideBarViewWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
}

void SideBarViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateTitleWidth();
}

void SideBarViewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The pointer is read directly, so a view that appears under a resting mouse does not depend
    // on an enter event.
    const bool hovered = rect().contains(mapFromGlobal(QCursor::pos()));
    ApplyHeaderButtonVisibility(ButtonsAllowed() && (hovered || headerButtonsPinned));
}

void SideBarViewWidget::AddHeaderCommand(FlatButton* button, std::function<void()> command)
{
    if (!button)
        return;
    headerCommands.append({button, command});
    connect(button, &FlatButton::pressed, this, [this, button] {
        // Moves the mark from the focus-in to this press and, for a press without one, clears what
        // an earlier press left.
        pressRanButton = focusRanButton == button ? button : nullptr;
        focusRanButton = nullptr;
    });
    connect(button, &FlatButton::clicked, this, [this, button, command] {
        // When the focus-in ran the command, the press has set pressRanButton to this button and
        // the click is skipped. Otherwise it is null and the click runs the command.
        const bool alreadyRan = pressRanButton == button;
        pressRanButton = nullptr;
        if (!alreadyRan)
            command();
    });
}

bool SideBarViewWidget::RunHeaderCommandUnderCursor()
{
    // A focus event carries no position, so the pointer's current one is used to find the button.
    const QPoint global = QCursor::pos();
    for (const HeaderCommand& entry : headerCommands) {
        FlatButton* button = entry.button;
        if (!button->isVisible() || !button->rect().contains(button->mapFromGlobal(global)))
            continue;
        // The press being delivered is this one; a later press is not.
        focusRanButton = button;
        // Drops the mark once control is back in the event loop, in case no press signal follows
        // to consume it.
        QTimer::singleShot(0, this, [this] { focusRanButton = nullptr; });
        entry.command();
        return true;
    }
    return false;
}
