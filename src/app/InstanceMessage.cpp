/*
 * Packs the launch arguments into one text and unpacks it; empty arguments are lost on the way,
 * and the no-arguments text comes back as a one-element list.
 */
#include "app/InstanceMessage.h"

QString BuildInstanceMessage(const QStringList& arguments)
{
    const QString text = arguments.size() < 2 ? QString()
                                              : arguments.mid(1).join(instanceMessageSeparator);
    return text.isEmpty() ? instanceMessageNoArgs : text;
}

QStringList SplitInstanceMessage(const QString& text)
{
    return text.split(instanceMessageSeparator, Qt::SkipEmptyParts, Qt::CaseSensitive);
}
