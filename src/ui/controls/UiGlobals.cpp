/*
 * Turns lists of project item ids into drag payloads and back, and offers a main window lookup and
 * two separator line factories. Decoding runs in two stages: the first overload checks the bytes
 * against their own count and a limit, and the second takes that limit from the open project and
 * then removes ids the project does not have. Nothing here keeps state between calls.
 */
#include "ui/controls/UiGlobals.h"

#include "project/Project.h"
#include "project/ProjectManager.h"

#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QSet>
#include <QFrame>
#include <QMainWindow>

namespace UiGlobals {

QMainWindow* FindMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            return window;
    }
    return nullptr;
}

namespace {

constexpr qsizetype countBytes = 4;
constexpr qsizetype idBytes = 16;

} // namespace

QByteArray EncodeProjectItemIds(const QList<QUuid>& ids)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << ids;
    return data;
}

QList<QUuid> DecodeProjectItemIds(const QByteArray& data, qsizetype maxCount)
{
    // Needs room for at least one id and no partial id: 36 bytes pass as 4 + 2 * 16, while 30 fail
    // because 26 % 16 is 10. An encoded empty list is just the 4-byte count and also ends here.
    if (data.size() < countBytes + idBytes || (data.size() - countBytes) % idBytes != 0)
        return {};
    QDataStream stream(data);
    quint32 count = 0;
    stream >> count;
    const qsizetype present = (data.size() - countBytes) / idBytes;
    // The count must agree with the size: a 36-byte payload claiming 1000 ids is refused because
    // it holds 2. The loop and the reserve below use the number derived from the size.
    if (stream.status() != QDataStream::Ok || qsizetype(count) != present || present > maxCount)
        return {};
    QList<QUuid> ids;
    ids.reserve(present);
    for (qsizetype i = 0; i < present; ++i) {
        QUuid id;
        stream >> id;
        ids.append(id);
    }
    if (stream.status() != QDataStream::Ok)
        return {};
    return ids;
}

QList<QUuid> DecodeProjectItemIds(const QByteArray& data, const ProjectManager* projectManager)
{
    const Project* project = projectManager ? projectManager->GetProject() : nullptr;
    if (!project)
        return {};
    const QList<QUuid> order = project->GetTreeOrderIds();
    QList<QUuid> ids = DecodeProjectItemIds(data, order.size());
    if (ids.isEmpty())
        return ids;
    const QSet<QUuid> known(order.cbegin(), order.cend());
    // The ids kept stay in payload order, and a repeated known id stays repeated.
    ids.removeIf([&known](const QUuid& id) { return !known.contains(id); });
    return ids;
}

namespace {

QFrame* CreateSeparator(QFrame::Shape shape)
{
    auto* line = new QFrame();
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(1);
    line->setStyleSheet(QStringLiteral("background-color:rgb(100, 100, 100)"));
    return line;
}

} // namespace

QFrame* CreateHorizontalSeparator()
{
    QFrame* line = CreateSeparator(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

QFrame* CreateVerticalSeparator()
{
    QFrame* line = CreateSeparator(QFrame::VLine);
    line->setFixedWidth(1);
    line->setFixedHeight(20);
    return line;
}

} // namespace UiGlobals
