/*
 * Gives the bench commands one shared signature, a word list in and an exit code out, so a caller
 * can treat them alike. RunExportCommand and RunCaptureCommand show the usual path: options are
 * parsed first, and a usage error returns 2 before any engine object exists. Both then pump the
 * event loop on the calling thread until their work ends.
 */
#pragma once

#include <QStringList>

// The commands of lumivane-bench, one file each. A command gets the words
// after its name and returns the process exit code (0 ok, 1 failure, 2 usage).
int RunFramesCommand(const QStringList& args);
int RunSeekCommand(const QStringList& args);
int RunThroughputCommand(const QStringList& args);
int RunPlayCommand(const QStringList& args);
int RunAudioSyncCommand(const QStringList& args);
int RunAudioSoakCommand(const QStringList& args);
int RunImportCommand(const QStringList& args);
int RunRenderCommand(const QStringList& args);
int RunProjectCommand(const QStringList& args);
int RunProjectPanelCommand(const QStringList& args);
int RunProjectCheckCommand(const QStringList& args);
int RunProjectFileCommand(const QStringList& args);
int RunProjectOpenCommand(const QStringList& args);
int RunExportCommand(const QStringList& args);
int RunApiCommand(const QStringList& args);
// Builds real widgets, so a QApplication has to exist before the call.
int RunCaptureCommand(const QStringList& args);
int RunStartupCommand(const QStringList& args);
int RunMemoryCommand(const QStringList& args);
int RunMappingsCommand(const QStringList& args);
int RunPanelTreeCommand(const QStringList& args);
int RunNotesCommand(const QStringList& args);
int RunNoteTextCommand(const QStringList& args);
int RunUserFilesCommand(const QStringList& args);
int RunProjectDeleteCommand(const QStringList& args);
int RunHandOverCommand(const QStringList& args);
int RunTimeBarCommand(const QStringList& args);
