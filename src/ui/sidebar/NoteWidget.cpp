/*
 * Builds a note card and turns the mouse input on it into signals. Presses on the card and on the
 * preview inside it end in the same handlers, the latter through an event filter. Four flags
 * (playing, enabled, label menu open, pointer over the card) decide between them when the two
 * buttons show. Both menus run nested event loops, so the code after them first checks through a
 * QPointer that the card still exists.
 */
#include "ui/sidebar/NoteWidget.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/sidebar/MoreTextEdit.h"
#include "ui/sidebar/NoteLabels.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int menuGuardMs = 200;

// Set by the first card made (GUI thread only).
QColor highlightFrameColor;
QColor normalFrameColor;

} // namespace

// Invalid until a first card has been constructed, since only the constructor fills it.
QColor NoteWidget::HighlightFrameColor()
{
    return highlightFrameColor;
}

QColor NoteWidget::NormalFrameColor()
{
    return normalFrameColor;
}

NoteWidget::NoteWidget(int frame, int frameOffset, const QString& text, int labelIndex, QMenu* labelMenu,
                       QWidget* parent)
    : QFrame(parent)
    , labelMenu(labelMenu)
    , frame(frame)
    , frameOffset(frameOffset)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setFixedHeight(kHeight);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);

    // An invalid colour means no card has been made yet. Later cards keep the first one's colours
    // even if their own palette differs.
    if (!highlightFrameColor.isValid()) {
        highlightFrameColor = palette().color(QPalette::Highlight);
        normalFrameColor = palette().color(QPalette::Base);
    }

    headerLabel = new QLabel(QStringLiteral("Frame 0"));
    headerLabel->setAutoFillBackground(true);
    editButton = FlatButton::Create(IconImage(QStringLiteral(":/icons/edit.png")), QSize(14, 14), 0,
                                    QStringLiteral("Edit"));
    labelButton = FlatButton::Create(IconImage(QStringLiteral(":/icons/label.png")), QSize(14, 14), 0,
                                     QStringLiteral("Label"));
    editButton->hide();
    labelButton->hide();
    textView = new MoreTextEdit();
    // With this policy Qt hands a right click to the parent widget, so the card's contextMenuEvent
    // opens the menu.
    textView->setContextMenuPolicy(Qt::NoContextMenu);
    textView->document()->setDefaultFont(settings::noteFont);
    // Mouse events of a scroll area arrive at its viewport, so a filter on the text view itself
    // would miss them.
    textView->viewport()->installEventFilter(this);
    textView->viewport()->setCursor(Qt::ArrowCursor);

    auto* headerRow = new QHBoxLayout();
    headerRow->setContentsMargins(0, 4, 0, 4);
    headerRow->addWidget(headerLabel);
    headerRow->addStretch();
    headerRow->addWidget(editButton);
    headerRow->addWidget(labelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(headerRow);
    layout->addWidget(textView);

    connect(editButton, &FlatButton::clicked, this, &NoteWidget::OnClicked);
    connect(textView, &MoreTextEdit::MoreClicked, this, &NoteWidget::OnClicked);
    connect(labelButton, &FlatButton::clicked, this, &NoteWidget::ShowLabelMenu);

    // The setters write to the header label and the preview, so both must exist by now.
    SetFrameOffset(frameOffset);
    textView->SetMarkdown(text);
    SetLabelIndex(labelIndex);
    SetFrameColor(normalFrameColor);
    menuGuardTimer.setSingleShot(true);
}

void NoteWidget::SetFrameOffset(int offset)
{
    frameOffset = offset;
    // Frame 10 with offset 5 reads "Frame 15", while the signals still carry 10.
    SetHeaderText(QStringLiteral("Frame %1").arg(frame + offset));
}

void NoteWidget::SetHeaderText(const QString& text)
{
    headerLabel->setText(QStringLiteral("<b>%1</b>").arg(text));
}

// Returns the text with the bold tags SetHeaderText put around it, so it does not compare equal to
// the text passed in.
QString NoteWidget::GetHeaderText() const
{
    return headerLabel->text();
}

void NoteWidget::SetText(const QString& markdown)
{
    textView->SetMarkdown(markdown);
}

void NoteWidget::SetLabelIndex(int index)
{
    labelIndex = index;
    SetNoteLabelBackground(headerLabel, index);
}

// A plain box frame is drawn in the WindowText colour, so changing that palette role recolours the
// frame.
void NoteWidget::SetFrameColor(const QColor& color)
{
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::All, QPalette::WindowText, color);
    setPalette(framePalette);
}

QColor NoteWidget::GetFrameColor() const
{
    return palette().color(QPalette::WindowText);
}

// The argument picks only the colour. The card counts as selected either way, so a card marked
// with false looks normal yet sends no further Selected.
void NoteWidget::SetHighlighted(bool active)
{
    SetFrameColor(active ? highlightFrameColor : normalFrameColor);
    selected = true;
}

void NoteWidget::ClearHighlight()
{
    SetFrameColor(normalFrameColor);
    selected = false;
}

void NoteWidget::SetButtonsVisible(bool visible)
{
    editButton->setVisible(visible);
    labelButton->setVisible(visible);
}

// Starting playback hides the buttons unless the label menu is open. Stopping brings them back
// just for the card under the pointer, as no enter event will come for it.
void NoteWidget::SetPlaying(bool playing)
{
    this->playing = playing;
    if (playing)
        SetButtonsVisible(labelMenuOpen);
    else if (buttonsEnabled && underMouse())
        SetButtonsVisible(true);
}

void NoteWidget::SetButtonsEnabled(bool enabled)
{
    buttonsEnabled = enabled;
    SetButtonsVisible(labelMenuOpen || (enabled && !playing && underMouse()));
}

// The flag is not set here: it changes when the receiver calls SetHighlighted or ClearHighlight.
void NoteWidget::SelectUnlessSelected()
{
    if (!selected)
        emit Selected(frame);
}

void NoteWidget::OnPress()
{
    if (!playing && !selected)
        emit Selected(frame);
}

// During playback a double click still selects the card but does not ask for the editor.
void NoteWidget::OnDoubleClick()
{
    SelectUnlessSelected();
    if (!playing)
        emit EditRequested(false);
}

void NoteWidget::OnClicked()
{
    // The slot serves the edit button and the preview's MoreClicked alike; true is sent for the
    // button alone.
    const bool fromEditButton = sender() == editButton;
    SelectUnlessSelected();
    emit EditRequested(fromEditButton);
}

bool NoteWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textView->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            OnPress();
            // Consumed, so the text view starts no text selection with the press.
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            OnDoubleClick();
            return true;
        }
    } else if (watched == labelMenu && event->type() == QEvent::Hide) {
        // Starts the 200 ms in which ShowLabelMenu takes a click on the button as the one that
        // closed the menu.
        menuGuardTimer.start(menuGuardMs);
    }
    return QFrame::eventFilter(watched, event);
}

void NoteWidget::mousePressEvent(QMouseEvent* event)
{
    OnPress();
    QFrame::mousePressEvent(event);
}

void NoteWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    OnDoubleClick();
    QFrame::mouseDoubleClickEvent(event);
}

void NoteWidget::enterEvent(QEnterEvent* event)
{
    if (buttonsEnabled && !playing)
        SetButtonsVisible(true);
    QFrame::enterEvent(event);
}

void NoteWidget::leaveEvent(QEvent* event)
{
    // Moving into the open label menu also leaves the card, and the buttons stay shown then.
    if (buttonsEnabled)
        SetButtonsVisible(labelMenuOpen);
    QFrame::leaveEvent(event);
}

// The card may be removed while its menu runs (a bookmark change from the
// client API or an undo): the panel then only schedules its deletion, and
// nothing here touches the card after the menu returns unless it still
// exists.
void NoteWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    QAction* editAction = menu.addAction(QStringLiteral("Edit..."));
    QAction* deleteAction = menu.addAction(QStringLiteral("Delete"));
    QPointer<NoteWidget> self(this);
    const QAction* chosen = menu.exec(event->globalPos());
    if (!self || !chosen)
        return;
    if (chosen == editAction) {
        SelectUnlessSelected();
        emit EditRequested(true);
    } else if (chosen == deleteAction) {
        const int noteFrame = frame;
        // After the menu has returned; the card is the context, so a card
        // gone by then sends nothing.
        QTimer::singleShot(0, this, [this, noteFrame] { emit DeleteNoteRequested(noteFrame); });
    }
}

void NoteWidget::ShowLabelMenu()
{
    // Comes before the guard, so a click that merely closes the menu still selects the card.
    SelectUnlessSelected();
    if (menuGuardTimer.isActive()) {
        // The menu closed less than 200 ms ago, through this very click.
        menuGuardTimer.stop();
        return;
    }
    if (!labelMenu)
        return;
    QPointer<NoteWidget> self(this);
    QPointer<QMenu> menu(labelMenu);
    menu->installEventFilter(this);
    QList<QMetaObject::Connection> connections;
    // Connected for this one showing and cut afterwards; otherwise a choice made from another card
    // would be reported with this card's frame too.
    for (QAction* action : menu->actions())
        connections.append(connect(action, &QAction::triggered, this, &NoteWidget::OnLabelActionTriggered));
    labelMenuOpen = true;
    // Lines up the right edges of menu and button: a button at x 200, 20 wide, with a menu 120
    // wide gives x 100, and both end at 220.
    const QPoint corner(labelButton->x() + labelButton->width() - menu->sizeHint().width(),
                        labelButton->y() + labelButton->height());
    menu->exec(mapToGlobal(corner));
    if (!self)
        return; // the connections and the filter went with the card
    labelMenuOpen = false;
    for (const auto& connection : connections)
        disconnect(connection);
    // The menu may have been destroyed while it ran, hence the second QPointer.
    if (menu)
        menu->removeEventFilter(this);
}

void NoteWidget::OnLabelActionTriggered()
{
    const auto* action = qobject_cast<QAction*>(sender());
    // The label index travels in the action's data.
    if (action)
        emit LabelIndexChangeRequested(frame, action->data().toInt());
}
