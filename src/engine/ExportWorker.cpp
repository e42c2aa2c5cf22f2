#include "engine/ExportWorker.h"

#include "engine/DecodeManager.h"
#include "timeline/Timeline.h"

#include <QAbstractEventDispatcher>
#include <QThread>

ExportWorker::ExportWorker(Timeline* exportTimeline, QObject* parent)
    : QObject(parent)
    , decodeManager(new DecodeManager(this))
    , timeline(exportTimeline)
{
}

ExportWorker::~ExportWorker() = default;

void ExportWorker::StartVideoDecoding()
{
    // A stop posted right behind the start reaches the loop's first event
    // pass only after a new wake-up of the dispatcher.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    if (timeline)
        decodeManager->StartDecoding(timeline, DecodeManager::VideoDecode, true);
    decodeManager->DeleteDecoders();
    if (timeline)
        timeline->ClearVideoCache(true);
    QThread::currentThread()->exit(0);
}

void ExportWorker::EndDecoding()
{
    decodeManager->Stop();
}
