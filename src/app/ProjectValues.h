#pragma once

#include <QString>

#include <atomic>

// The four values that describe the open project. One set for the whole
// process, whichever project is open. Only the project (its setters, which
// clamp to the ranges below) and the project-file readers write them, on the
// GUI thread; the file utilities, the media model and the time controls read
// them directly.
namespace projectvalues {

constexpr double minImageSequenceFrameRate = 1.0;
constexpr double maxImageSequenceFrameRate = 120.0;
constexpr int minTimeControlFrameOffset = -999999;
constexpr int maxTimeControlFrameOffset = 999999;

// Empty before the first project is saved or opened.
extern QString projectFilePath;
// Empty before the first project.
extern QString projectSourceRootDirPath;
// Frames per second of image sequences and sources without video, 1..120
// (24 before the first project). Written by the GUI thread, read by the GUI
// thread and by image-sequence decoder threads when a source is set.
extern std::atomic<double> projectImageSequenceFrameRate;
// Frame number shown for a timeline's first frame, -999999..999999 (1 before
// the first project).
extern int projectTimeControlFrameOffset;
// The viewer's layout type (a ViewerLayoutType value, 0 at start): the viewer
// writes it whenever it lays out its outputs and applies it (values 5 and
// above as 0); the project-file readers write it from the file and the writer
// stores it. GUI thread only.
extern int storedViewerLayoutType;

} // namespace projectvalues
