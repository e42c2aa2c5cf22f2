#pragma once

// Hostile cases: client requests: paths, nested media, floods, logging.

#include "HostileCase.h"

#include <QList>

namespace hostile {

inline QList<HostileCase> RequestsCases()
{
    return {};
}

} // namespace hostile
