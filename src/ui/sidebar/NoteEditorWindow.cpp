#include "ui/sidebar/NoteEditorWindow.h"

#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/sidebar/MarkdownTextEdit.h"
#include "ui/sidebar/NoteEditorWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

NoteEditorWindow::NoteEditorWindow(QMenu* labelMenu, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    titleLabel = new QLabel();
    titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    closeButton = FlatButton::Create(IconImage(QStringLiteral(":/icons/clear.png")), QSize(14, 14), 2,
                                     QString());
    editor = new NoteEditorWidget(labelMenu);

    auto* titleBar = new QWidget();
    titleBar->setAutoFillBackground(true);
    QPalette titlePalette = titleBar->palette();
    titlePalette.setColor(QPalette::All, QPalette::Window, QWidget().palette().color(QPalette::Base));
    titleBar->setPalette(titlePalette);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(6, 4, 6, 4);
    titleLayout->addSpacing(14);
    titleLayout->addWidget(titleLabel);
    titleLayout->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleBar);
    layout->addWidget(editor);

    connect(closeButton, &FlatButton::clicked, this, &QDialog::close);
    connect(editor, &NoteEditorWidget::Discarded, this, &NoteEditorWindow::reject);
    connect(editor, &NoteEditorWidget::SaveRequested, this, &NoteEditorWindow::SaveRequested);
    connect(editor, &NoteEditorWidget::LabelIndexChangeRequested, this,
            &NoteEditorWindow::LabelIndexChangeRequested);
    connect(editor, &NoteEditorWidget::DeleteNoteRequested, this,
            [this](int frame) { emit DeleteNoteRequested(frame); });
    connect(editor, &NoteEditorWidget::EditModeChanged, this, [this] { adjustSize(); });
}

void NoteEditorWindow::SetTitle(const QString& name)
{
    titleLabel->setText(QStringLiteral("<strong><i>%1</i></strong>").arg(name.toHtmlEscaped()));
}

QString NoteEditorWindow::GetTitle() const
{
    return titleLabel->text();
}

void NoteEditorWindow::SetFrame(int frame)
{
    editor->SetFrame(frame);
}

int NoteEditorWindow::GetFrame() const
{
    return editor->GetFrame();
}

void NoteEditorWindow::SetHeaderText(const QString& text)
{
    editor->SetHeaderText(text);
}

void NoteEditorWindow::SetLabelIndex(int index)
{
    editor->SetLabelIndex(index);
}

void NoteEditorWindow::SetText(const QString& markdown)
{
    editor->SetText(markdown);
}

void NoteEditorWindow::SetEditMode(bool on)
{
    editor->SetEditMode(on);
}

bool NoteEditorWindow::IsEditMode() const
{
    return editor->IsEditMode();
}

bool NoteEditorWindow::IsModified() const
{
    return editor->IsModified();
}

void NoteEditorWindow::reject()
{
    editor->SetFrame(-1);
    QDialog::reject();
}

void NoteEditorWindow::showEvent(QShowEvent* event)
{
    qApp->installEventFilter(this);
    adjustSize();
    if (QWidget* active = QApplication::activeWindow(); active && active != this) {
        const int x = (active->width() - 1) / 2 - int(width() * 0.5);
        const int y = (active->height() - 1) / 2 - int(height() * 0.5);
        move(active->mapToGlobal(QPoint(x, y)));
    }
    QDialog::showEvent(event);
    // Opened by a key, the note is typed next: the window takes the keyboard
    // with the focus in the text. A window manager need not hand it to a new
    // window (and without one nothing does), and the keys would otherwise go
    // to the main window as its shortcuts.
    raise();
    activateWindow();
    editor->GetTextEdit()->setFocus(Qt::ActiveWindowFocusReason);
    emit VisibleStateChanged(true);
}

void NoteEditorWindow::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
    emit VisibleStateChanged(false);
}

// A press elsewhere in the application closes the window (accepted, so an
// unsaved edit is kept); the press goes on to its target.
//
// A press aimed at this window itself (its native window, or any widget in
// it) is never elsewhere, whatever its position says: the application sees
// one press several times (the native window, the target widget, each
// parent it travels to) with handlers in between that resize the window (a
// click into the text switches to edit mode and the window grows), and the
// geometry known here may lag behind where a window manager has put it.
bool NoteEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // While a menu is open (the label menu, the styles menu) the press belongs
    // to it.
    if (event->type() == QEvent::MouseButtonPress && isVisible() && !QApplication::activePopupWidget()
        && !IsOwnReceiver(watched)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF global = mouse->globalPosition();
        const QPoint point(int(std::lround(global.x())), int(std::lround(global.y())));
        if (!frameGeometry().contains(point) && QApplication::widgetAt(point))
            accept();
    }
    return QDialog::eventFilter(watched, event);
}

bool NoteEditorWindow::IsOwnReceiver(const QObject* receiver) const
{
    if (receiver->isWidgetType())
        return static_cast<const QWidget*>(receiver)->window() == this;
    if (!receiver->isWindowType())
        return false;
    const auto* native = static_cast<const QWindow*>(receiver);
    while (native->parent())
        native = native->parent();
    return native == windowHandle();
}
