// The note editor's formatting: text styles, lists, bold, italic and the
// states of the toolbar buttons.
#include "ui/sidebar/NoteEditorWidget.h"

#include "ui/controls/FlatButton.h"
#include "ui/sidebar/MarkdownTextEdit.h"

#include <QAction>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace {

// The blocks from the selection's start to its end (the cursor's block
// without a selection), in document order.
QList<QTextBlock> SelectedBlocks(const QTextCursor& cursor)
{
    // Without a selection both ends equal the cursor position, so the loop stops after one block.
    // With one, the block holding the selection's end counts too, even when the selection stops at
    // its very start.
    const QTextDocument* document = cursor.document();
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    QList<QTextBlock> blocks;
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        blocks.append(block);
        if (block == last)
            break;
    }
    return blocks;
}

} // namespace

// Reads the cursor's block, or compares the selected blocks with the first: levels 2, 2, 0 give
// -1. Since -1 is not 0, UpdateStyleButtons treats a mixed selection like a heading.
int NoteEditorWidget::GetHeadingLevel() const
{
    const QTextCursor cursor = textEdit->textCursor();
    if (!cursor.hasSelection())
        return cursor.blockFormat().headingLevel();
    const QList<QTextBlock> blocks = SelectedBlocks(cursor);
    const int level = blocks.first().blockFormat().headingLevel();
    for (const QTextBlock& block : blocks) {
        if (block.blockFormat().headingLevel() != level)
            return -1;
    }
    return level;
}

// Qt's list styles are negative numbers (ListDisc is -1, ListDecimal is -4), so 0 is free to mean
// no list. In a selection the first block that is in a list decides, even when plain blocks come
// before it.
int NoteEditorWidget::GetListStyle() const
{
    const QTextCursor cursor = textEdit->textCursor();
    if (!cursor.hasSelection())
        return cursor.currentList() ? int(cursor.currentList()->format().style()) : 0;
    for (const QTextBlock& block : SelectedBlocks(cursor)) {
        if (block.textList())
            return int(block.textList()->format().style());
    }
    return 0;
}

// Serves the heading menu's actions, which carry their level as data. sender() is null when this
// is called directly instead of through a signal, and then nothing happens.
void NoteEditorWidget::SetHeadingLevelFromSender()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (action)
        SetHeadingLevel(action->data().toInt());
}

// Each selected block becomes the heading level (0: normal text), its
// characters taking exactly the level's size and weight: bold and italic
// inside it are dropped.
void NoteEditorWidget::SetHeadingLevel(int level)
{
    // The keyboard shortcuts come here without passing the button, so its state is tested too: it
    // is off inside lists and for a note shown as source.
    if (!editMode || !stylesButton->isEnabled())
        return;
    // headingSizes and headingWeights have seven entries, normal text and six levels, so the index
    // must stay within 0 to 6.
    const int index = std::clamp(level, 0, 6);
    QTextCharFormat charFormat;
    charFormat.setFontWeight(headingWeights[index]);
    charFormat.setFontPointSize(headingSizes[index]);

    QTextCursor cursor = textEdit->textCursor();
    const QList<QTextBlock> blocks = SelectedBlocks(cursor);
    // The edit block makes the change of all selected blocks one undo step.
    cursor.beginEditBlock();
    for (const QTextBlock& block : blocks) {
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setHeadingLevel(level);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(blockFormat);
        // The block's own character format is what an empty block gives to text typed into it;
        // setCharFormat below reaches only characters that exist.
        cursor.setBlockCharFormat(charFormat);
        // A block's length counts its closing separator. "Title" at position 10 has length 6, so
        // the selection runs from 10 to 15 and leaves the separator out.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(charFormat);
    }
    cursor.endEditBlock();
    // The cursor above is a copy, so the text edit's current format is set separately; text typed
    // next then has the new style.
    textEdit->setCurrentCharFormat(charFormat);
    textEdit->setFocus();
    // A new block format need not move the cursor, so the buttons are refreshed here and not left
    // to cursorPositionChanged.
    UpdateStyleButtons();
}

// The button's state carries the rule that headings and source text take no list; ToggleList
// itself tests only the edit mode.
void NoteEditorWidget::ToggleNumberedList()
{
    if (numberedListButton->isEnabled())
        ToggleList(QTextListFormat::ListDecimal);
}

void NoteEditorWidget::ToggleBulletList()
{
    if (bulletedListButton->isEnabled())
        ToggleList(QTextListFormat::ListDisc);
}

// The selected blocks leave their lists when the first one already is in a
// list of this style; otherwise lists of another style change style whole
// and blocks outside lists join one new list.
void NoteEditorWidget::ToggleList(int style)
{
    if (!editMode)
        return;
    QTextCursor cursor = textEdit->textCursor();
    const QList<QTextBlock> blocks = SelectedBlocks(cursor);
    const QTextList* firstList = blocks.first().textList();
    // The first block decides for the whole selection. With a bulleted block followed by a
    // numbered one, toggling bullets takes both out of their lists.
    const bool remove = firstList && firstList->format().style() == style;
    cursor.beginEditBlock();
    QTextList* created = nullptr;
    for (const QTextBlock& block : blocks) {
        QTextList* list = block.textList();
        if (remove) {
            if (!list)
                continue;
            // QTextList::remove adds the list's indent to the block's own, so a block with indent
            // 0 in a list with indent 1 would stay indented by 1. The format is read again after
            // the removal and its indent set back to 0.
            list->remove(block);
            QTextBlockFormat blockFormat = block.blockFormat();
            blockFormat.setObjectIndex(-1);
            blockFormat.setIndent(0);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(blockFormat);
        } else if (list) {
            // Changing the format reaches the list's items outside the selection as well. Further
            // selected blocks of the same list then find the style already right and are left
            // alone.
            if (list->format().style() != style) {
                QTextListFormat listFormat = list->format();
                listFormat.setStyle(QTextListFormat::Style(style));
                list->setFormat(listFormat);
            }
        } else if (created) {
            created->add(block);
        } else {
            // createList makes the cursor's block the first item of the new list. For plain A,
            // numbered B, plain C and a bullet toggle, A starts the list, B's list turns to
            // bullets and C joins A's list.
            cursor.setPosition(block.position());
            created = cursor.createList(QTextListFormat::Style(style));
        }
    }
    cursor.endEditBlock();
    textEdit->setFocus();
    UpdateStyleButtons();
}

// Flips the weight at the cursor, also for a mixed selection; a weight other than Bold becomes
// Bold. Merging leaves size and italic as they are, and the button follows through
// currentCharFormatChanged.
void NoteEditorWidget::ToggleBold()
{
    if (!editMode || !boldButton->isEnabled())
        return;
    QTextCharFormat format;
    format.setFontWeight(textEdit->fontWeight() == QFont::Bold ? QFont::Normal : QFont::Bold);
    textEdit->mergeCurrentCharFormat(format);
    textEdit->setFocus();
}

void NoteEditorWidget::ToggleItalic()
{
    if (!editMode || !italicButton->isEnabled())
        return;
    QTextCharFormat format;
    format.setFontItalic(!textEdit->fontItalic());
    textEdit->mergeCurrentCharFormat(format);
    textEdit->setFocus();
}

// Headings take no list and no bold or italic; a list takes no heading.
void NoteEditorWidget::UpdateStyleButtons()
{
    // A mixed selection's -1 counts as a heading. A block that is both heading and list item, such
    // as "- # Title" in Markdown, turns off all three buttons.
    const int heading = GetHeadingLevel();
    const int list = GetListStyle();
    stylesButton->SetChecked(false);
    numberedListButton->SetChecked(false);
    bulletedListButton->SetChecked(false);
    // A note shown as its plain Markdown source takes no styles.
    const bool enabled = !sourceShown && (heading == 0 || list == 0);
    stylesButton->setEnabled(enabled);
    numberedListButton->setEnabled(enabled);
    bulletedListButton->setEnabled(enabled);
    if (enabled) {
        if (heading != 0) {
            stylesButton->SetChecked(true);
            numberedListButton->setEnabled(false);
            bulletedListButton->setEnabled(false);
        } else if (list != 0) {
            // A list of another style, such as circles, checks neither button but leaves both
            // enabled, so it can still be converted.
            numberedListButton->SetChecked(list == QTextListFormat::ListDecimal);
            bulletedListButton->SetChecked(list == QTextListFormat::ListDisc);
            stylesButton->setEnabled(false);
        }
    }
    // This must come last, because UpdateFormatButtons reads the numbered list button's new state.
    UpdateFormatButtons(textEdit->textCursor().charFormat());
}

void NoteEditorWidget::UpdateFormatButtons(const QTextCharFormat& format)
{
    // UpdateStyleButtons disables the numbered list button for headings and source text, the same
    // cases in which bold and italic are refused, so its state is used as the test.
    if (!numberedListButton->isEnabled()) {
        boldButton->SetChecked(false);
        italicButton->SetChecked(false);
        boldButton->setEnabled(false);
        italicButton->setEnabled(false);
        return;
    }
    boldButton->SetChecked(format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() == QFont::Bold);
    italicButton->SetChecked(format.fontItalic());
    boldButton->setEnabled(true);
    italicButton->setEnabled(true);
}
