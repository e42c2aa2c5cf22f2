#include "ui/mainwindow/ActionRegistry.h"

#include "app/KeyBindingManager.h"

#include <QSet>
#include <QWidget>

ActionRegistry::ActionRegistry(QWidget* window, KeyBindingManager* keyBindings)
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
