#pragma once

#include <QString>
#include <QStringList>

// The hidden folders (".<export id>.frames") an image-sequence export writes
// its frames into, inside the user's output folder, until ffmpeg has ended
// well (ExportManager::ImageSequenceStagePath). Each holds a mark naming the
// program run that made it, so that folders a crash or a kill left behind are
// told from those of exports still running (in this or another instance) and
// from anything else of the user's of a similar name.
//
// Export thread (the video task) or GUI thread; no shared state.
namespace exportstage {

// The name of the mark file inside a stage folder; never an output frame.
QString MarkName();
// Writes the mark of this program run into a stage folder (kept when a
// segment before wrote it). False when it could not be written.
bool Mark(const QString& stagePath);
// Removes the stage folders in the output folder that an ended run of this
// program left: a hidden folder of the stage's name pattern (not a link), with
// our mark naming a run that no longer runs, holding only regular files.
// Anything else is left alone. Returns one log line per folder removed or
// that could not be removed.
QStringList ClearLeftovers(const QString& outputDirPath);

} // namespace exportstage
