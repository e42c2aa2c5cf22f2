#pragma once

#include <QStringList>

// throughput --cache [--reverse] FILE (BenchCache.cpp): the decode loop's
// own cost next to the raw decoder's.
int RunCacheThroughputCommand(const QStringList& args);
