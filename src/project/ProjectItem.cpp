/*
 * Gives each new item a random id, and lets the setters pass over a null id or an empty name.
 */
#include "project/ProjectItem.h"

ProjectItem::ProjectItem(QObject* parent)
    : QObject(parent)
    , id(QUuid::createUuid())
{
}

ProjectItem::~ProjectItem() = default;

void ProjectItem::SetId(const QUuid& newId)
{
    if (!newId.isNull())
        id = newId;
}

void ProjectItem::SetName(const QString& newName)
{
    if (newName.isEmpty() || newName == name)
        return;
    name = newName;
    emit NameChanged(name);
}
