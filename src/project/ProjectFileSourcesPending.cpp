// TEMPORARY until source descriptions exist on this branch.
#include "project/Project.h"
void Project::ReadSources(const QJsonDocument&, IdSet&) {}
void Project::ReadLegacySources(const QJsonDocument&, QList<QJsonObject>&, bool, IdSet&) {}
void Project::WaitForParseBatches() {}
bool Project::ImportBookmarkFile(const QString&) { return false; }
