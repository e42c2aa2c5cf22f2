#include "ui/mainwindow/LumivaneX.h"

#include "app/Settings.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/mainwindow/XTables.h"
#include "ui/sidebar/NotesSideBarWidget.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/SideBarWidget.h"

#include <QAction>
#include <QKeyEvent>
#include <QUndoStack>

// Without a stored geometry (a first launch) the window opens at 1280 x 720
// rather than at the strips' small size hint; the first show restores a
// stored geometry over it.
LumivaneX::LumivaneX(const QStringList& paths, QWidget* parent) : LumivaneBase(paths, parent)
{
    resize(1280, 720);
    Initialize();
}

LumivaneX::~LumivaneX() = default;

// The base's actions, the edition's rows, then the project undo stack's
// undo and redo actions; the undo keys start on the project's.
void LumivaneX::CreateActions()
{
    LumivaneBase::CreateActions();
    registry.Create(XActionRows());
    QUndoStack* stack = GetProjectManager()->GetUndoStack();
    // The stack's actions keep their texts and enabled states; a trigger goes
    // through the manager, which sends a step's bookmark notices once.
    QAction* undo = stack->createUndoAction(this);
    QAction* redo = stack->createRedoAction(this);
    disconnect(undo, &QAction::triggered, stack, nullptr);
    disconnect(redo, &QAction::triggered, stack, nullptr);
    connect(undo, &QAction::triggered, GetProjectManager(), &ProjectManager::Undo);
    connect(redo, &QAction::triggered, GetProjectManager(), &ProjectManager::Redo);
    registry.Register(ActionId::ProjectUndo, undo);
    registry.Register(ActionId::ProjectRedo, redo);
    SetAnnotationShortcutsEnabled(false);
}

// The edition's entries go into the base menus by anchor; the project undo
// and redo head the Edit menu only with project undo on.
void LumivaneX::CreateMenus()
{
    LumivaneBase::CreateMenus();
    registry.Apply(XMenuRows());
    if (settings::projectUndoEnabled) {
        constexpr Anchor atRange{Anchor::Before, ActionId::RangeStartToCurrent, {}, false};
        const MenuRow undoRows[] = {
            {MenuId::Edit, MenuRow::Item, ActionId::ProjectUndo, {}, nullptr, atRange},
            {MenuId::Edit, MenuRow::Item, ActionId::ProjectRedo, {}, nullptr, atRange},
            {MenuId::Edit, MenuRow::Separator, {}, {}, nullptr, atRange},
        };
        registry.Apply(undoRows);
    }
}

// The panel announced its annotation bars before this connection existed,
// so the undo keys are placed once for the bars as they are now.
void LumivaneX::CreateConnections()
{
    LumivaneBase::CreateConnections();
    registry.Connect(XProjectPanelSlots(), GetSideBar()->GetProjectPanel());
    registry.Connect(XNotesSlots(), GetNotesSideBar());
    registry.Connect(XPanelSlots(), monitorPanel);
    registry.Connect(XPanelToggles(), monitorPanel);
    registry.Connect(XWindowSlots(), this);
    registry.Connect(XWindowToggles(), this);
    registry.Connect(XMenuUpdates(), this);
    connect(monitorPanel, &MonitorPanel::AnnotationToolbarVisibilityChanged, this,
            &LumivaneX::SetAnnotationShortcutsEnabled);
    connect(monitorPanel, &MonitorPanel::BookmarkSeeked, GetNotesSideBar(), &NotesSideBarWidget::OnBookmarkSeeked);
    SetAnnotationShortcutsEnabled(monitorPanel->AnnotationDrawingEnabled());
}

void LumivaneX::CreateExtraConnections()
{
    LumivaneBase::CreateExtraConnections();
    connect(registry.Get(ActionId::ImportProject), &QAction::triggered, GetSideBar()->GetProjectPanel(),
            &ProjectPanel::ImportProject);
    registry.MarkConnected(ActionId::ImportProject);
}

void LumivaneX::ApplicationEscape()
{
    LumivaneBase::ApplicationEscape();
    monitorPanel->SetEyedropperEnabled(false);
}

void LumivaneX::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        monitorPanel->SetControlKeyPressed(true);
    QWidget::keyPressEvent(event);
}

void LumivaneX::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        monitorPanel->SetControlKeyPressed(false);
    QWidget::keyReleaseEvent(event);
}
