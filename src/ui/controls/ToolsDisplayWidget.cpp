/*
 * Builds a horizontal strip of flat icon buttons and an icon-only bookmark filter drop-down. One
 * static table drives both the creation of the buttons and their tool tips, while the
 * left-to-right order is set separately in the layout. The drop-down stores a filter value with
 * each row, so a user's choice is turned into a filter request and a filter set from outside is
 * turned back into a row. Resizing decides which of two buttons still fit.
 */
#include "ui/controls/ToolsDisplayWidget.h"

#include "app/KeyBindingManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/StateIcon.h"
#include "ui/controls/UiGlobals.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr QSize buttonSize(24, 24);
const QString bookmarkIcon = QStringLiteral(":/icons/bookmark.png");

} // namespace

// The member pointer in each row lets one loop fill the button fields and another reach them
// again. A new button needs a row here, the array size raised in both places and its own addWidget
// call in CreateLayout.
const ToolsDisplayWidget::ButtonRow ToolsDisplayWidget::buttonRows[7] = {
    {&ToolsDisplayWidget::sideBarButton, ":/icons/sidebar.png", 4, "Toggle Side Bar", 147},
    {&ToolsDisplayWidget::notesButton, ":/icons/notes.png", 2, "Toggle Notes", 149},
    {&ToolsDisplayWidget::viewerControlsButton, ":/icons/viewer_controls.png", 4, "Toggle Viewer Controls", 145},
    {&ToolsDisplayWidget::annotationToolsButton, ":/icons/annotation_tools.png", 4, "Toggle Annotation Tools", 150},
    {&ToolsDisplayWidget::globalTimeControlButton, ":/icons/time_control_global.png", 2,
     "Toggle Global Time Control", 142},
    {&ToolsDisplayWidget::rangeTimeControlButton, ":/icons/time_control_range.png", 2,
     "Toggle Range Time Control", 143},
    {&ToolsDisplayWidget::mediaInfoButton, ":/icons/media_info.png", 4, "Toggle Media Info", 151},
};

// CreateWidgets must run first, because the later steps use the button and drop-down pointers
// without a null check.
ToolsDisplayWidget::ToolsDisplayWidget(KeyBindingManager* keys, QWidget* parent)
    : QWidget(parent)
    , keyBindings(keys)
{
    setMinimumWidth(180);
    CreateWidgets();
    CreateLayout();
    CreateConnections();
    TintFilterIcons();
    UpdateToolTips();
}

void ToolsDisplayWidget::CreateWidgets()
{
    for (const ButtonRow& row : buttonRows) {
        FlatButton* button = FlatButton::Create(IconImage(QLatin1String(row.image), buttonSize), buttonSize,
                                                row.margin, QString());
        button->setParent(this);
        this->*row.button = button;
    }

    filterComboBox = new MonitorComboBox(QStringLiteral("Bookmark Filter"), this);
    filterComboBox->SetTextVisible(false);
    filterComboBox->setFixedWidth(24);
    // All three rows start with this icon; TintFilterIcons later replaces it on rows 1 and 2, so
    // only "Off" keeps the plain one.
    const QIcon icon = CreateStateIconFromPath(bookmarkIcon, true, false);
    filterComboBox->AddIconItem(icon, QStringLiteral("Off"), int(BookmarkFilterType::AllBookmarks));
    filterComboBox->AddIconItem(icon, QStringLiteral("Annotations"), int(BookmarkFilterType::Annotations));
    filterComboBox->AddIconItem(icon, QStringLiteral("Notes"), int(BookmarkFilterType::Notes));
    filterComboBox->SetCurrentRow(0);

    separator = UiGlobals::CreateVerticalSeparator();
}

void ToolsDisplayWidget::CreateLayout()
{
    // Adding a widget here also makes the strip its parent, which is how the separators come to be
    // owned.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(0);
    layout->addWidget(sideBarButton);
    layout->addWidget(viewerControlsButton);
    layout->addWidget(notesButton);
    layout->addWidget(annotationToolsButton);
    layout->addSpacing(4);
    layout->addWidget(separator);
    layout->addSpacing(4);
    layout->addWidget(globalTimeControlButton);
    layout->addWidget(rangeTimeControlButton);
    layout->addWidget(filterComboBox);
    layout->addSpacing(2);
    layout->addWidget(UiGlobals::CreateVerticalSeparator());
    layout->addSpacing(2);
    layout->addWidget(mediaInfoButton);
    // Takes up the spare width, so the buttons stay packed to the left.
    layout->addStretch();
}

void ToolsDisplayWidget::CreateConnections()
{
    connect(filterComboBox, &MonitorComboBox::CurrentRowChanged, this,
            &ToolsDisplayWidget::OnBookmarkFilterRowChanged);
}

void ToolsDisplayWidget::TintFilterIcons()
{
    const QColor colors[] = {QColor(30, 200, 30), QColor(0, 210, 255)};
    const QImage source = IconImage(bookmarkIcon);
    for (int i = 0; i < 2; ++i) {
        QImage tinted(source.size(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, and the SourceIn step below depends on the alpha
        // being right.
        tinted.fill(Qt::transparent);
        QPainter painter(&tinted);
        painter.drawImage(0, 0, source);
        // SourceIn keeps the fill colour only where the icon is already opaque, so the shape and
        // its soft edges survive in the new colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), colors[i]);
        painter.end();
        // The offset skips the "Off" row: colour 0 goes to Annotations in row 1, colour 1 to Notes
        // in row 2.
        filterComboBox->SetItemIcon(i + 1, CreateStateIconFromImage(tinted, true, false));
    }
}

void ToolsDisplayWidget::UpdateToolTips()
{
    for (const ButtonRow& row : buttonRows) {
        const QString text = QLatin1String(row.text);
        (this->*row.button)->setToolTip(keyBindings ? keyBindings->GetTitleWithShortcut(row.command, text) : text);
    }
}

// Matches on the stored filter value, not the row number; a value with no row leaves the selection
// as it is.
void ToolsDisplayWidget::SetBookmarkFilter(BookmarkFilterType filterType)
{
    for (int row = 0; row < filterComboBox->Count(); ++row) {
        if (filterComboBox->ItemData(row).toInt() == int(filterType)) {
            filterComboBox->SetCurrentRow(row);
            return;
        }
    }
}

void ToolsDisplayWidget::OnBookmarkFilterRowChanged(int row)
{
    emit BookmarkFilterChangeRequested(BookmarkFilterType(filterComboBox->ItemData(row).toInt()));
}

void ToolsDisplayWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = event->size().width();
    const int m = minimumWidth();
    // Both limits build on the minimum width of 180. The side bar button shows from 220; with a
    // range button 24 wide, the viewer controls button shows from 244.
    viewerControlsButton->setVisible(w >= m + rangeTimeControlButton->width() + 40);
    sideBarButton->setVisible(w >= m + 40);
}
