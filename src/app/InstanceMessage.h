#pragma once

#include <QString>
#include <QStringList>

// The text of a single-instance message: the launch arguments after the
// first one (the program) joined by the separator, or "noargs".
// Pure; any thread.

inline const QString instanceMessageSeparator = QStringLiteral("-_???_-");
inline const QString instanceMessageNoArgs = QStringLiteral("noargs");

// The arguments from the second one on, joined by the separator; "noargs"
// when there are fewer than two arguments or the joined text is empty.
QString BuildInstanceMessage(const QStringList& arguments);
// The message split at every separator, empty parts dropped.
QStringList SplitInstanceMessage(const QString& text);
