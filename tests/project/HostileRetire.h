#pragma once

// Hostile cases: projects replaced and timelines retired.

#include "HostileCase.h"

#include <QList>

namespace hostile {

inline QList<HostileCase> RetireCases()
{
    return {};
}

} // namespace hostile
