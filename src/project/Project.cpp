// The project object: construction, the project-wide values it writes, the
// clean state and the watch over source files. The tree edits and lookups
// are in ProjectTree.cpp, deleting items in ProjectRetire.cpp.

#include "project/Project.h"

#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

const QString Project::untitledName = QStringLiteral("Untitled");

namespace {

double ClampFrameRate(double fps)
{
    return std::clamp(fps, projectvalues::minImageSequenceFrameRate,
                      projectvalues::maxImageSequenceFrameRate);
}

} // namespace

Project::Project(QObject* parent)
    : QObject(parent)
{
    CreateBaseFolders();
    SetProjectPath(QString());
    if (projectvalues::projectSourceRootDirPath != settings::defaultSourceRootDirPath) {
        projectvalues::projectSourceRootDirPath = settings::defaultSourceRootDirPath;
        emit SourceRootDirPathChanged(projectvalues::projectSourceRootDirPath);
    }
    SetImageSequenceFrameRate(settings::defaultImageSequenceFrameRate);
    SetTimeControlFrameOffset(settings::defaultTimeControlFrameOffset);
    connect(&watcher, &FileWatcher::FileChanged, this, &Project::OnWatchedFileChanged);
}

Project::~Project()
{
    // Items handed over for deletion go first, through the engine.
    DeletePendingItems();
    // The engine lets go of every timeline of the project first.
    RetireTimelines(AllTimelines());
    // The tree goes folder by folder, bottom up (no destructor nests per
    // level); the base folders then go with the Qt children.
    for (FolderItem* base : std::as_const(baseFolders))
        for (ProjectItem* child : base->GetChildren())
            DeleteSubtree(child);
}

void Project::CreateBaseFolders()
{
    const struct {
        int kind;
        const QString& name;
    } bases[] = {{FolderKind::Normal, projectnames::projectFolder},
                 {FolderKind::Sources, projectnames::sourcesFolder},
                 {FolderKind::Timelines, projectnames::timelinesFolder}};
    for (const auto& base : bases)
        baseFolders.append(new FolderItem(base.kind, base.name, this));
    for (FolderItem* folder : std::as_const(baseFolders))
        folder->SetExpanded(true);
}

// ---- project-wide values ----------------------------------------------------------

void Project::SetProjectPath(const QString& path)
{
    if (path == projectvalues::projectFilePath)
        return;
    projectvalues::projectFilePath = path;
    UpdateRelativeSourcePaths();
    emit ProjectPathChanged(path);
}

void Project::SetSourceRootDirPath(const QString& path, bool relink)
{
    if (path == projectvalues::projectSourceRootDirPath)
        return;
    projectvalues::projectSourceRootDirPath = path;
    if (relink) {
        RelinkMissingSources();
        UpdateRelativeSourcePaths();
    }
    emit SourceRootDirPathChanged(path);
}

void Project::SetImageSequenceFrameRate(double fps)
{
    // Not a number (a damaged project file) keeps the current rate.
    if (std::isnan(fps))
        return;
    const double clamped = ClampFrameRate(fps);
    if (clamped == projectvalues::projectImageSequenceFrameRate.load())
        return;
    projectvalues::projectImageSequenceFrameRate = clamped;
    emit ImageSequenceFrameRateChanged();
}

double Project::GetImageSequenceFrameRate() const
{
    return projectvalues::projectImageSequenceFrameRate.load();
}

void Project::SetTimeControlFrameOffset(int offset)
{
    const int clamped = std::clamp(offset, projectvalues::minTimeControlFrameOffset,
                                   projectvalues::maxTimeControlFrameOffset);
    if (clamped == projectvalues::projectTimeControlFrameOffset)
        return;
    projectvalues::projectTimeControlFrameOffset = clamped;
    for (TimelineItem* item : timelineItems.values() + sourceItems.values())
        item->GetTimeline()->NotifyTimeControlFrameOffsetChanged();
}

int Project::GetTimeControlFrameOffset() const
{
    return projectvalues::projectTimeControlFrameOffset;
}

QString Project::GetDisplayName() const
{
    if (projectvalues::projectFilePath.isEmpty())
        return untitledName;
    return QFileInfo(projectvalues::projectFilePath).completeBaseName();
}

void Project::UpdateRelativeSourcePaths()
{
    for (TimelineItem* item : std::as_const(sourceItems)) {
        Source* source = item->GetSource();
        if (source && source->GetError() != 1)
            source->UpdateRelativePath();
    }
}

// ---- clean state --------------------------------------------------------------------

bool Project::IsClean() const
{
    for (TimelineItem* item : timelineItems.values() + sourceItems.values())
        if (!item->GetTimeline()->IsAnnotationUndoClean())
            return false;
    return true;
}

void Project::MarkSaved()
{
    for (TimelineItem* item : timelineItems.values() + sourceItems.values())
        item->GetTimeline()->SetAnnotationUndoClean();
}

// ---- watched source files ------------------------------------------------------------

namespace {

// The names a file is filed under: its absolute path and, when it exists and
// differs, its canonical path (two sources name the same file through a link
// or a relative step).
QStringList SourceFileKeys(const QString& path)
{
    QStringList keys;
    if (path.isEmpty())
        return keys;
    keys.append(path);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != path)
        keys.append(canonical);
    return keys;
}

} // namespace

void Project::RegisterSourceItem(TimelineItem* item)
{
    if (!item)
        return;
    const QUuid id = item->GetId();
    ForgetSourceFiles(id);
    // Image sequences are never watched, so they are not filed either.
    if (const Source* source = item->GetSource(); source && !source->IsImageSequence()) {
        const QString path = source->GetAbsolutePathAt(0);
        // A path already watched is left as it is (the watcher checks).
        watcher.AddPath(path);
        const QStringList keys = SourceFileKeys(path);
        for (const QString& key : keys)
            sourceFileUsers[key].insert(id);
        sourceFileKeys.insert(id, keys);
    }
    sourceItems.insert(id, item);
}

void Project::ForgetSourceFiles(const QUuid& id)
{
    const QStringList keys = sourceFileKeys.take(id);
    for (const QString& key : keys) {
        auto it = sourceFileUsers.find(key);
        if (it == sourceFileUsers.end())
            continue;
        it->remove(id);
        if (it->isEmpty())
            sourceFileUsers.erase(it);
    }
}

bool Project::IsFileUsedByOtherSource(const QString& path, const QUuid& id) const
{
    // Only the single-file sources filed under one of the file's names can
    // keep it watched. An image sequence is never watched, and its frames
    // are image files, which a watched (single-file) source never is: asking
    // every sequence for its every frame file made deleting N sources cost
    // N times the project.
    for (const QString& key : SourceFileKeys(path))
        for (const QUuid& other : sourceFileUsers.value(key)) {
            const TimelineItem* item = other != id ? sourceItems.value(other) : nullptr;
            const Source* source = item ? item->GetSource() : nullptr;
            if (source && source->ContainsFile(path))
                return true;
        }
    return false;
}

void Project::UnregisterSourceItem(const QUuid& id)
{
    TimelineItem* item = sourceItems.value(id);
    if (const Source* source = item ? item->GetSource() : nullptr) {
        // Only a watched file needs the question (a sequence's never is).
        const QString path = source->GetAbsolutePathAt(0);
        if (watcher.Contains(path) && !IsFileUsedByOtherSource(path, id))
            watcher.RemovePath(path);
    }
    ForgetSourceFiles(id);
    sourceItems.remove(id);
}

void Project::OnTimelineUpdated(const QUuid& timelineId)
{
    emit TimelineUpdated(timelineId);
}
