#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

// The kind of a project item, as GetType returns it.
struct ProjectItemType
{
    enum : int {
        Folder = 0,
        Timeline = 1, // an edited timeline
        Source = 2,   // a source timeline wrapping one Source
    };
};

// The abstract base of every item of the project tree: an id, the id of the
// folder holding it (null for the three base folders and for an item not
// inserted yet) and a display name.
//
// Lives on the GUI thread; GUI thread only.
class ProjectItem : public QObject
{
    Q_OBJECT

public:
    explicit ProjectItem(QObject* parent = nullptr);
    ~ProjectItem() override;

    // ProjectItemType of the item.
    virtual int GetType() const = 0;

    QUuid GetId() const { return id; }
    // A null id is ignored.
    void SetId(const QUuid& newId);
    QUuid GetParentId() const { return parentId; }
    // Emits nothing; the folder inserting the item writes it.
    void SetParentId(const QUuid& newParentId) { parentId = newParentId; }
    bool HasParent() const { return !parentId.isNull(); }
    QString GetName() const { return name; }
    // An empty name, or the current one, changes nothing; otherwise the name
    // is stored and NameChanged emitted.
    void SetName(const QString& newName);

signals:
    void NameChanged(const QString& name);

private:
    QUuid id;
    QUuid parentId;
    QString name;
};
