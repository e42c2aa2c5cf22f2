/*
 * Turns table rows into the window's actions and menus. CreateAction and Apply fill arrays indexed
 * by id and look things up in them, so actions must be created before the menu rows that name
 * them, and a menu's row must come before the rows placed in it. InsertPoint and Apply share the
 * last anchor and the last inserted action to keep neighbouring rows in order. Table errors are
 * collected as text and do not stop the build; Validate returns them together with its own binding
 * checks.
 */
#include "ui/mainwindow/ActionRegistry.h"

#include "app/KeyBindingManager.h"
#include "ui/controls/CustomMenu.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QSet>

ActionRegistry::ActionRegistry(QMainWindow* window, KeyBindingManager* keyBindings)
    : window(window), keyBindings(keyBindings)
{
}

void ActionRegistry::Create(std::span<const ActionRow> rows)
{
    for (const ActionRow& row : rows)
        CreateAction(row);
}

QAction* ActionRegistry::CreateAction(const ActionRow& row)
{
    const int index = ToIndex(row.id);
    if (actions[index])
        problems << QStringLiteral("action %1 (%2) created twice").arg(index).arg(QLatin1String(row.text));
    auto* action = new QAction(QString::fromUtf8(row.text), window);
    action->setStatusTip(QString::fromUtf8(row.statusTip));
    action->setCheckable(row.checkable);
    // The data takes the type the row's kind names; with NoData it stays an invalid QVariant.
    if (row.kind == IntData)
        action->setData(static_cast<int>(row.data));
    else if (row.kind == FloatData)
        action->setData(static_cast<float>(row.data));
    keyBindings->SetAction(row.binding, action);
    window->addAction(action);
    actions[index] = action;
    return action;
}

QStringList ActionRegistry::Validate() const
{
    QStringList found = problems;
    // The first pass finds a command id carried by two attached bindings, the second an action
    // shared by two bindings. Bindings without an action count in neither.
    QSet<int> bound;
    for (const KeyBinding* binding : keyBindings->GetBindings()) {
        if (!binding->action)
            continue;
        if (bound.contains(binding->id))
            found << QStringLiteral("binding %1 attached twice").arg(binding->id);
        bound.insert(binding->id);
    }
    QSet<const QAction*> seen;
    for (const KeyBinding* binding : keyBindings->GetBindings()) {
        if (!binding->action)
            continue;
        if (seen.contains(binding->action))
            found << QStringLiteral("action \"%1\" attached to two bindings").arg(binding->action->text());
        seen.insert(binding->action);
    }
    return found;
}

void ActionRegistry::Apply(std::span<const MenuRow> rows)
{
    for (const MenuRow& row : rows) {
        if (row.kind == MenuRow::TopLevel) {
            auto* menu = new CustomMenu(QString::fromUtf8(row.title), window);
            // Stored at once, so the rows that follow can use this menu as container or anchor.
            menus[static_cast<int>(row.sub)] = menu;
            window->menuBar()->insertMenu(InsertPoint(window->menuBar(), row.at), menu);
            continue;
        }
        QMenu* in = Menu(row.in);
        if (!in) {
            problems << QStringLiteral("menu row in menu %1, which is not built").arg(static_cast<int>(row.in));
            continue;
        }
        // Must be asked before inserting, as the result depends on the container's present
        // actions. Null makes the insert calls below append.
        QAction* before = InsertPoint(in, row.at);
        QAction* inserted = nullptr;
        switch (row.kind) {
        case MenuRow::Item:
            if ((inserted = Get(row.action)))
                in->insertAction(before, inserted);
            break;
        case MenuRow::Separator:
            inserted = in->insertSeparator(before);
            break;
        case MenuRow::Sub: {
            auto* sub = new CustomMenu(QString::fromUtf8(row.title), window);
            menus[static_cast<int>(row.sub)] = sub;
            inserted = in->insertMenu(before, sub);
            break;
        }
        case MenuRow::TopLevel:
            break;
        }
        // Before rows need no such memory: each lands directly ahead of the anchor and so behind
        // the earlier ones.
        if (inserted && row.at.how == Anchor::After)
            lastInserted = inserted;
    }
}

QAction* ActionRegistry::InsertPoint(QWidget* container, const Anchor& at)
{
    // Has to be computed before the two members are overwritten below.
    const bool sameAnchor = container == lastContainer && at.how == lastAnchor.how
                            && at.isMenu == lastAnchor.isMenu && at.action == lastAnchor.action
                            && at.menu == lastAnchor.menu;
    lastContainer = container;
    lastAnchor = at;
    if (at.how == Anchor::Append)
        return nullptr;
    QAction* target = at.isMenu ? (Menu(at.menu) ? Menu(at.menu)->menuAction() : nullptr) : Get(at.action);
    const QList<QAction*> list = container->actions();
    // An action that exists but is not in this container counts as unknown too, and the row is
    // appended.
    if (!target || !list.contains(target)) {
        problems << QStringLiteral("unknown menu anchor (%1 %2)")
                        .arg(at.isMenu ? QStringLiteral("menu") : QStringLiteral("action"))
                        .arg(at.isMenu ? static_cast<int>(at.menu) : ToIndex(at.action));
        return nullptr;
    }
    if (at.how == Anchor::Before)
        return target;
    // Take a menu X, Y and two rows, A and B, both after X. A goes before Y; for B the target
    // becomes A, so B also goes before Y, giving X, A, B, Y. Without this step B would land ahead
    // of A.
    if (sameAnchor && lastInserted && list.contains(lastInserted))
        target = lastInserted;
    const qsizetype i = list.indexOf(target);
    // Qt inserts only before an action, so "after" means before the next one; a last target has
    // none and gives null.
    return i + 1 < list.size() ? list[i + 1] : nullptr;
}
