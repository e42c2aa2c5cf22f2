#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

#include <cstdint>

struct FrameBookmark;

// One source to create (or re-create, for a reload or replacement): where it
// goes in the tree, what it loads, and the settings restored once its media
// is parsed. A plain value copied member by member; copies share the two
// lists, and nothing here deletes the bookmark records frameBookmarks points
// to (their owner is whoever filled it).
struct SourceDescription
{
    QUuid id;               // null: a new id; the project writes the one used back
    QUuid parentId;         // receiving folder (SOURCES when missing, no folder, TIMELINES)
    int index = -1;         // position in that folder; -1 appends (and after a fallback)
    bool expandParent = true;
    QString path;           // file or image-sequence source path; empty creates nothing
    QString relativePath;   // the path relative to the source root
    QString name;           // empty: the source's file name
    int playbackFrame = -1; // below 0: none of the saved settings below apply
    int cutInFrame = 0;
    int cutOutFrame = -1;   // -1: to the end
    int audioStreamIndex = 0;
    int64_t audioDelay = 0; // microseconds
    int outputId = -1;      // viewer output to open once loaded (callers act on it)
    bool autoPlay = false;  // the caller asked to start playback after opening
    int tcOffsetOverride = 0;
    bool tcOffsetOverrideEnabled = false;
    double panX = 0.0;
    double panY = 0.0;
    float zoom = 1.0f;
    bool panZoomEnabled = false;
    bool holdAnnotations = false;
    QUuid targetTimelineId;  // a timeline receiving a clip (the project manager acts on it)
    int targetClipIndex = -1;
    bool addToDefaultTimeline = true;
    bool addToRecentFiles = false;
    QList<FrameBookmark*> frameBookmarks; // for the older-layout reader; not owned
    QList<QPair<int, int>> rangeBookmarks; // (start frame, end frame)
    QUuid replacedItemId;   // the source item this one replaces
};
