#pragma once

#include <QByteArray>

namespace platform {

// What the sound server says of one output right now.
enum class SoundOutputPresence { Present, Absent, Unknown };

// Asks the sound server itself, at this moment, whether the output with the
// given id (for PulseAudio: the sink name of a QAudioDevice's id) exists.
// Qt's list of outputs is a cache that can keep an output the server has
// dropped (Qt 6.4 with PulseAudio keeps a sink that was unloaded), and a
// QAudioSink started on an output that is gone waits for it forever; ask
// this before building one. Blocks for at most `timeoutMs` (a local server
// answers in a few milliseconds). Unknown where the server cannot be asked
// this way (no PulseAudio client library), so callers then trust Qt's list;
// Absent also when no server answers in time. Any thread; nothing shared.
SoundOutputPresence ProbeSoundOutput(const QByteArray& id, int timeoutMs = 1000);

} // namespace platform
