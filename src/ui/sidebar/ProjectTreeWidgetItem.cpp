/*
 * Builds and reads the rows of the project tree, keeping a row's id, item type, folder kind and
 * stored name in data roles of column 0. Initialize derives the edit flag and the icon from type
 * and kind, and the type tests read the same roles back. Names exist twice, as shown text and as
 * stored name; SetName writes both, SetText the shown one alone. The two searches walk the child
 * rows and compare ids. LoadIcons has to run before rows are made, since each row copies its icon
 * at that moment.
 */
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include "project/ProjectItem.h"
#include "ui/controls/IconImage.h"

#include <QIcon>
#include <QTreeWidget>

namespace {

// Process-wide, GUI thread only; filled once by LoadIcons.
QIcon folderIcon;
QIcon sourceIcon;
QIcon timelineIcon;

// Gives the icon a second pixmap for the Selected mode, so the view swaps images when a row is
// selected.
QIcon MakeIcon(const QString& normal, const QString& selected)
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(IconImage(normal, QSize(16, 16))), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(IconImage(selected, QSize(16, 16))), QIcon::Selected, QIcon::Off);
    return icon;
}

} // namespace

ProjectTreeWidgetItem::ProjectTreeWidgetItem(const QUuid& id, int itemType, int folderKind)
    : QTreeWidgetItem(0)
{
    setData(0, IdRole, id);
    Initialize(itemType, folderKind);
}

ProjectTreeWidgetItem::~ProjectTreeWidgetItem() = default;

void ProjectTreeWidgetItem::Initialize(int itemType, int folderKind)
{
    // A timeline or source passed with a folder kind still gets None, which keeps IsBaseFolder
    // false for it.
    if (itemType != ProjectItemType::Folder)
        folderKind = ProjectTreeFolderKind::None;
    setData(0, ItemTypeRole, itemType);
    setData(0, FolderKindRole, folderKind);

    Qt::ItemFlags itemFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
                              | Qt::ItemIsEnabled;
    // Kinds 1 to 3 stay fixed; kind 4 and the 0 of timelines and sources can be renamed.
    if (folderKind < ProjectTreeFolderKind::Project || folderKind > ProjectTreeFolderKind::Sources)
        itemFlags |= Qt::ItemIsEditable;
    setFlags(itemFlags);

    switch (itemType) {
    case ProjectItemType::Folder: setIcon(0, folderIcon); break;
    case ProjectItemType::Timeline: setIcon(0, timelineIcon); break;
    case ProjectItemType::Source: setIcon(0, sourceIcon); break;
    default: setIcon(0, QIcon()); break;
    }
}

QUuid ProjectTreeWidgetItem::GetUuid() const
{
    return data(0, IdRole).toUuid();
}

int ProjectTreeWidgetItem::GetItemType() const
{
    return data(0, ItemTypeRole).toInt();
}

int ProjectTreeWidgetItem::GetFolderKind() const
{
    return data(0, FolderKindRole).toInt();
}

bool ProjectTreeWidgetItem::IsFolder() const
{
    return GetItemType() == ProjectItemType::Folder;
}

bool ProjectTreeWidgetItem::IsSource() const
{
    return GetItemType() == ProjectItemType::Source;
}

bool ProjectTreeWidgetItem::IsTimeline(bool includeSources) const
{
    const int type = GetItemType();
    return type == ProjectItemType::Timeline || (includeSources && type == ProjectItemType::Source);
}

bool ProjectTreeWidgetItem::IsBaseFolder() const
{
    const int kind = GetFolderKind();
    return kind >= ProjectTreeFolderKind::Project && kind <= ProjectTreeFolderKind::Sources;
}

void ProjectTreeWidgetItem::SetName(const QString& name)
{
    // The shown text goes first, with signals on, so a changed name still raises itemChanged; a
    // handler running then reads the previous stored name from GetName.
    SetText(name);
    // The stored name is no edit: the tree reports no itemChanged for it.
    QTreeWidget* tree = treeWidget();
    // A row not yet in a tree has no signals to block. The earlier state is restored afterwards,
    // so a caller that had already blocked the tree keeps it blocked.
    const bool wasBlocked = tree && tree->blockSignals(true);
    setData(0, StoredNameRole, name);
    if (tree)
        tree->blockSignals(wasBlocked);
}

QString ProjectTreeWidgetItem::GetName() const
{
    return data(0, StoredNameRole).toString();
}

QString ProjectTreeWidgetItem::GetText() const
{
    return text(0);
}

void ProjectTreeWidgetItem::SetText(const QString& value)
{
    if (text(0) != value)
        setText(0, value);
}

void ProjectTreeWidgetItem::SetViewerIndex(int outputIndex)
{
    // Index 0 gives "A", 2 gives "C", and -1 clears the column.
    const QString letter = outputIndex >= 0 ? QString(QChar(u'A' + outputIndex)) : QString();
    if (text(1) != letter)
        setText(1, letter);
}

void ProjectTreeWidgetItem::SetDefault(bool isDefault)
{
    const QString mark = isDefault ? QStringLiteral("*") : QString();
    if (text(2) != mark)
        setText(2, mark);
}

ProjectTreeWidgetItem* ProjectTreeWidgetItem::GetParentFolderItem() const
{
    // A top-level row has no parent, so the cast yields null and so does the result.
    auto* row = dynamic_cast<ProjectTreeWidgetItem*>(parent());
    return row && row->IsFolder() ? row : nullptr;
}

// Searches depth first, starting with this row itself, and enters folder rows only; the first
// match ends the search.
ProjectTreeWidgetItem* ProjectTreeWidgetItem::FindFolder(const QUuid& id)
{
    if (!IsFolder())
        return nullptr;
    if (GetUuid() == id)
        return this;
    for (int i = 0; i < childCount(); ++i) {
        auto* row = dynamic_cast<ProjectTreeWidgetItem*>(child(i));
        if (row && row->IsFolder()) {
            if (ProjectTreeWidgetItem* found = row->FindFolder(id))
                return found;
        }
    }
    return nullptr;
}

// Looks at direct children only, unlike FindFolder, and matches sources as well as timelines.
ProjectTreeWidgetItem* ProjectTreeWidgetItem::FindChildTimeline(const QUuid& id) const
{
    if (!IsFolder())
        return nullptr;
    for (int i = 0; i < childCount(); ++i) {
        auto* row = dynamic_cast<ProjectTreeWidgetItem*>(child(i));
        if (row && row->IsTimeline(true) && row->GetUuid() == id)
            return row;
    }
    return nullptr;
}

void ProjectTreeWidgetItem::LoadIcons()
{
    // The folder icon stands for all three, so later calls return at once. Pixmaps need a running
    // GUI application, which is why the icons are filled here and not at static initialization.
    if (!folderIcon.isNull())
        return;
    folderIcon = MakeIcon(QStringLiteral(":/icons/project_folder.png"),
                          QStringLiteral(":/icons/project_folder_selected.png"));
    sourceIcon = MakeIcon(QStringLiteral(":/icons/project_source.png"),
                          QStringLiteral(":/icons/project_source_selected.png"));
    timelineIcon = MakeIcon(QStringLiteral(":/icons/project_timeline.png"),
                            QStringLiteral(":/icons/project_timeline_selected.png"));
}
