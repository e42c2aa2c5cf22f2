/*
 * Loads a note's Markdown into a text area, lets the user view or edit it, and hands the result to
 * its owner. SetText chooses between rich text and plain source, and Save goes by the same flag to
 * turn the document back into a string. The document's undo state drives the modified flag and the
 * Save and Discard buttons. Changes of mode run through ApplyEditMode, which announces them with
 * EditModeChanged. Nothing is stored here: saving, deleting and relabelling leave as signals
 * carrying the frame number.
 */
#include "ui/sidebar/NoteEditorWidget.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/UiGlobals.h"
#include "ui/sidebar/MarkdownTextEdit.h"
#include "ui/sidebar/NoteLabels.h"
#include "ui/sidebar/NoteMarkdown.h"
#include "ui/sidebar/NotePreviewPart.h"
#include "ui/sidebar/NoteSourceText.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// For this long after a menu closes, its button does nothing, so the click that closes the menu
// does not open it again at once.
constexpr int menuGuardMs = 200;

FlatButton* MakeButton(const char* icon, int size, int margin, const char* toolTip)
{
    return FlatButton::Create(IconImage(QLatin1String(icon)), QSize(size, size), margin,
                              QLatin1String(toolTip));
}

} // namespace

// The position in the list is the heading level. The list is built on the first call and lives
// until the program ends, so returning a reference is valid.
const QStringList& NoteEditorWidget::HeadingStyleNames()
{
    static const QStringList names = {
        QStringLiteral("Normal text"), QStringLiteral("Heading 1"), QStringLiteral("Heading 2"),
        QStringLiteral("Heading 3"),   QStringLiteral("Heading 4"), QStringLiteral("Heading 5"),
        QStringLiteral("Heading 6")};
    return names;
}

NoteEditorWidget::NoteEditorWidget(QMenu* labelMenu, QWidget* parent)
    : QWidget(parent)
    , labelMenu(labelMenu)
{
    setFixedWidth(400);
    // The layout and the connections use the widgets' pointers, so the widgets must be created
    // first.
    CreateWidgets();
    CreateLayout();
    CreateConnections();
    // Single shot lets a guard run out by itself; a repeating timer would stay active and keep its
    // menu shut.
    labelMenuGuardTimer.setSingleShot(true);
    headingMenuGuardTimer.setSingleShot(true);
    MeasureHeadingStyles();
    BuildHeadingMenu();
}

// The widgets are made without a parent; CreateLayout places them in layouts, which gives them
// their parents and so their owners.
void NoteEditorWidget::CreateWidgets()
{
    headerLabel = new QLabel(QStringLiteral("<b>Frame Not Set</b>"));
    headerLabel->setAutoFillBackground(true);
    labelButton = MakeButton(":/icons/label.png", 14, 0, "Label");
    deleteButton = MakeButton(":/icons/delete.png", 14, 1, "Delete");

    textEdit = new MarkdownTextEdit(settings::noteFont);
    textEdit->setFixedHeight(180);
    textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // QTextEdit receives mouse presses on its viewport, so the filter sits there and not on the
    // text edit itself.
    textEdit->viewport()->installEventFilter(this);

    textFrame = new QFrame();
    textFrame->setFrameStyle(QFrame::NoFrame);
    textFrame->setLineWidth(1);
    QPalette framePalette = textFrame->palette();
    // A plain QFrame box is drawn in the WindowText colour, so this gives the edit mode's border
    // the highlight colour.
    framePalette.setColor(QPalette::All, QPalette::WindowText, framePalette.color(QPalette::Highlight));
    textFrame->setPalette(framePalette);

    toolbar = new QWidget();
    stylesButton = MakeButton(":/icons/font_size.png", 17, 1, "Text Styles");
    boldButton = MakeButton(":/icons/bold.png", 17, 1, "Bold");
    italicButton = MakeButton(":/icons/italic.png", 17, 1, "Italic");
    numberedListButton = MakeButton(":/icons/numbered_list.png", 17, 1, "Numbered List");
    bulletedListButton = MakeButton(":/icons/bulleted_list.png", 17, 1, "Bulleted List");
    saveButton = MakeButton(":/icons/write_to_file.png", 17, 2, "Save");
    discardButton = MakeButton(":/icons/discard.png", 17, 2, "Discard");
}

void NoteEditorWidget::CreateLayout()
{
    auto* headerRow = new QHBoxLayout();
    headerRow->setContentsMargins(0, 0, 0, 4);
    headerRow->addWidget(headerLabel);
    headerRow->addSpacing(4);
    headerRow->addWidget(labelButton);
    headerRow->addStretch();
    headerRow->addWidget(deleteButton);

    auto* toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(4, 4, 4, 2);
    toolbarRow->addWidget(stylesButton);
    toolbarRow->addWidget(UiGlobals::CreateVerticalSeparator());
    toolbarRow->addWidget(boldButton);
    toolbarRow->addWidget(italicButton);
    toolbarRow->addWidget(UiGlobals::CreateVerticalSeparator());
    toolbarRow->addWidget(numberedListButton);
    toolbarRow->addWidget(bulletedListButton);
    toolbarRow->addStretch();
    toolbarRow->addWidget(saveButton);
    toolbarRow->addWidget(discardButton);

    // Toolbar and text share one frame, so the border encloses both. The header row lies above it,
    // which lets mousePressEvent tell the header by the frame's top edge.
    auto* frameLayout = new QVBoxLayout(textFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(toolbar);
    frameLayout->addWidget(textEdit);

    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(6, 0, 6, 6);
    mainLayout->setSpacing(0);
    mainLayout->addLayout(headerRow);
    mainLayout->addWidget(textFrame);
}

void NoteEditorWidget::CreateConnections()
{
    connect(labelButton, &FlatButton::clicked, this, &NoteEditorWidget::ShowLabelMenu);
    connect(deleteButton, &FlatButton::clicked, this, &NoteEditorWidget::RequestDeleteNote);
    connect(stylesButton, &FlatButton::clicked, this, &NoteEditorWidget::ShowHeadingMenu);
    connect(boldButton, &FlatButton::clicked, this, &NoteEditorWidget::ToggleBold);
    connect(italicButton, &FlatButton::clicked, this, &NoteEditorWidget::ToggleItalic);
    connect(numberedListButton, &FlatButton::clicked, this, &NoteEditorWidget::ToggleNumberedList);
    connect(bulletedListButton, &FlatButton::clicked, this, &NoteEditorWidget::ToggleBulletList);
    connect(saveButton, &FlatButton::clicked, this, &NoteEditorWidget::Save);
    // Discard changes nothing in the editor; the signal is passed on and the owner decides what
    // follows.
    connect(discardButton, &FlatButton::clicked, this, &NoteEditorWidget::Discarded);
    // Both signals are needed: the character format can change without the cursor moving, and the
    // cursor can enter a heading or list without the character format changing.
    connect(textEdit, &QTextEdit::currentCharFormatChanged, this, &NoteEditorWidget::UpdateFormatButtons);
    connect(textEdit, &QTextEdit::cursorPositionChanged, this, &NoteEditorWidget::UpdateStyleButtons);
    connect(textEdit, &QTextEdit::undoAvailable, this, &NoteEditorWidget::OnUndoAvailable);
}

// The character size and weight Qt's Markdown reader gives normal text and
// each heading level; styles set here match what a reload shows.
void NoteEditorWidget::MeasureHeadingStyles()
{
    QTextDocument probe;
    // One block for each style in level order, so a block's index is also its heading level.
    probe.setMarkdown(QStringLiteral("Normal\n# H1\n## H2\n### H3\n#### H4\n##### H5\n###### H6"),
                      QTextDocument::MarkdownDialectGitHub);
    int index = 0;
    for (QTextBlock block = probe.begin(); block.isValid() && index < 7; block = block.next(), ++index) {
        QTextCursor cursor(block);
        cursor.select(QTextCursor::BlockUnderCursor);
        const QTextCharFormat format = cursor.charFormat();
        headingSizes[index] = format.font().pointSizeF();
        // Text without a weight of its own gets 400, which is QFont::Normal.
        headingWeights[index] =
            format.hasProperty(QTextFormat::FontWeight) ? format.intProperty(QTextFormat::FontWeight) : 400;
    }
}

// The style actions exist from the start and live on the editor as well as in
// the menu, so their shortcuts (Ctrl+Alt+0 to 3) work while the editor has
// the focus, before the menu was ever opened.
void NoteEditorWidget::BuildHeadingMenu()
{
    // Both the constructor and ShowHeadingMenu call this; the test keeps the actions from being
    // added twice.
    if (headingMenu)
        return;
    headingMenu = new QMenu(this);
    for (int level = 0; level < 4; ++level) {
        auto* action = new QAction(HeadingStyleNames().at(level), headingMenu);
        action->setCheckable(true);
        // The level travels with the action: SetHeadingLevelFromSender applies it and
        // ShowHeadingMenu compares it to set the check mark. Level 2 gives "Heading 2" with
        // Ctrl+Alt+2.
        action->setData(level);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+%1").arg(level)));
        // The focus is in the text edit, a child of this widget, so a shortcut limited to the
        // widget itself would not fire.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, &NoteEditorWidget::SetHeadingLevelFromSender);
        headingMenu->addAction(action);
        addAction(action);
    }
}

void NoteEditorWidget::SetHeaderText(const QString& text)
{
    // The plain text is kept apart because the label holds it wrapped in bold tags, while
    // GetHeaderText returns it without them.
    headerText = text;
    headerLabel->setText(QStringLiteral("<b>%1</b>").arg(text));
}

// Only shows and remembers the label. The change request is emitted by OnLabelActionTriggered, so
// setting the label from code does not report back.
void NoteEditorWidget::SetLabelIndex(int index)
{
    labelIndex = index;
    SetNoteLabelBackground(headerLabel, index);
}

// A note of exactly 16384 characters can still be rich text; one more makes it source. The length
// is tested first, so a long note is not searched for tables.
bool NoteEditorWidget::ShowsAsSource(const QString& markdown)
{
    // A table beyond the preview's rows or columns costs the text engine far
    // more than its size suggests.
    return markdown.size() > kRichTextLimit || NotePreviewPart::HasTableOver(markdown, kRichTableCells);
}

void NoteEditorWidget::SetText(const QString& markdown)
{
    // The flag is set before loading because UpdateStyleButtons reads it afterwards, and Save
    // later relies on it to match what the document holds.
    sourceShown = ShowsAsSource(markdown);
    textEdit->SetSourceMode(sourceShown);
    if (sourceShown)
        NoteSourceText::Load(*textEdit, markdown);
    else
        textEdit->setMarkdown(markdown);
    UpdateStyleButtons();
    // These steps follow the loading, so whatever OnUndoAvailable set meanwhile is overwritten and
    // a freshly loaded note counts as unmodified.
    saveButton->hide();
    discardButton->hide();
    modified = false;
}

void NoteEditorWidget::SetEditMode(bool on)
{
    ApplyEditMode(on);
}

// Switches frame, toolbar and text together, leaving the text and the modified flag alone.
// EditModeChanged is emitted even when the mode stays the same.
void NoteEditorWidget::ApplyEditMode(bool on)
{
    editMode = on;
    textFrame->setFrameStyle(on ? (QFrame::Box | QFrame::Plain) : int(QFrame::NoFrame));
    toolbar->setVisible(on);
    textEdit->setReadOnly(!on);
    // The layout is recomputed at once, before the signal, so that a listener resizing its window
    // to fit gets the new size.
    mainLayout->invalidate();
    mainLayout->activate();
    emit EditModeChanged();
}

// Undoing every edit makes undo unavailable, so the note counts as unmodified again and both
// buttons disappear.
void NoteEditorWidget::OnUndoAvailable(bool available)
{
    saveButton->setVisible(available);
    discardButton->setVisible(available);
    modified = available;
}

void NoteEditorWidget::Save()
{
    // An unchanged note is not sent, and the editor then stays in edit mode.
    if (!editMode || !modified)
        return;
    QString text;
    if (sourceShown) {
        text = NoteSourceText::Text(*textEdit->document());
    } else {
        text = NoteMarkdown::FromDocument(*textEdit->document());
    }
    // The label goes along with the text, so the receiver gets both in one request. The editor is
    // still in edit mode while directly connected receivers run.
    emit SaveRequested(frame, text, labelIndex);
    // modified clears when the stored note comes back through SetText.
    ApplyEditMode(false);
}

void NoteEditorWidget::RequestDeleteNote()
{
    emit DeleteNoteRequested(frame);
}

void NoteEditorWidget::ShowLabelMenu()
{
    if (!labelMenu || labelMenuGuardTimer.isActive())
        return;
    // The connections last only while the menu is open. With lasting ones, a choice made for
    // another user of the shared menu would relabel this note too.
    QList<QMetaObject::Connection> connections;
    for (QAction* action : labelMenu->actions())
        connections.append(
            connect(action, &QAction::triggered, this, &NoteEditorWidget::OnLabelActionTriggered));
    // The label button is a direct child of the editor, so its position maps from here; the styles
    // button sits in the toolbar and maps from there.
    const QPoint corner = labelButton->pos() + QPoint(0, labelButton->height());
    // exec returns only once the menu has closed, and the chosen action's signal arrives before
    // that, so disconnecting afterwards loses nothing.
    labelMenu->exec(mapToGlobal(corner));
    for (const auto& connection : connections)
        disconnect(connection);
    labelMenuGuardTimer.start(menuGuardMs);
}

void NoteEditorWidget::OnLabelActionTriggered()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const int index = action->data().toInt();
    // The header shows the new label at once, without waiting for the owner to answer the request.
    SetLabelIndex(index);
    emit LabelIndexChangeRequested(frame, index);
}

void NoteEditorWidget::ShowHeadingMenu()
{
    if (headingMenuGuardTimer.isActive())
        return;
    BuildHeadingMenu();
    // A mixed selection (-1) and levels 4 to 6, which a loaded note can contain, match no action,
    // so no style is checked.
    const int level = GetHeadingLevel();
    for (QAction* action : headingMenu->actions())
        action->setChecked(action->data().toInt() == level);
    const QPoint corner = stylesButton->pos() + QPoint(0, stylesButton->height());
    headingMenu->exec(toolbar->mapToGlobal(corner));
    headingMenuGuardTimer.start(menuGuardMs);
}

// A left press into the read-only text starts editing; the press goes on and
// places the cursor.
bool NoteEditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textEdit->viewport() && event->type() == QEvent::MouseButtonPress && !editMode) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The filter runs before the viewport handles the press, so the text is already editable
        // when the cursor is placed.
        if (mouse->button() == Qt::LeftButton)
            ApplyEditMode(true);
    }
    return QWidget::eventFilter(watched, event);
}

// A left press in the header area leaves an unchanged, existing note's edit
// mode.
void NoteEditorWidget::mousePressEvent(QMouseEvent* event)
{
    // Both heights are in this widget's coordinates. A new or modified note stays in edit mode, so
    // unsaved text keeps its Save button.
    if (event->button() == Qt::LeftButton && editMode && !modified && !isNew &&
        event->position().y() < textFrame->y())
        ApplyEditMode(false);
    QWidget::mousePressEvent(event);
}

void NoteEditorWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    mainLayout->invalidate();
    mainLayout->activate();
    UpdateFormatButtons(textEdit->currentCharFormat());
    if (editMode) {
        // Whether the note is new is settled only here, so text and edit mode must be set before
        // the widget is shown. An empty note shown in view mode does not become new when a click
        // starts editing.
        isNew = textEdit->document()->isEmpty(); // no copy of a long text
        textEdit->moveCursor(QTextCursor::End);
    } else {
        isNew = false;
    }
    // A new note has nothing stored yet to delete.
    deleteButton->setVisible(!isNew);
}
