#pragma once

// Hostile cases: deep and large project trees, long timelines, big documents.

#include "HostileCase.h"

#include <QList>

namespace hostile {

inline QList<HostileCase> TreeCases()
{
    return {};
}

} // namespace hostile
