#pragma once

#include <QString>

// The application's own folders and files, and the two recent lists.
//
// Folder layout, all computed on every call from the current settings (nothing
// is cached) and built with "/" separators:
//   <Documents>/lumivane_vessa_2                 application folder
//   <Documents>/lumivane_vessa_2/config          settings and key bindings
//   <Documents>/lumivane_vessa_2/overlay         overlay files
//   <Documents>/lumivane_vessa_2/temp            default temporary folder
// None of the path functions creates a folder: code that writes somewhere
// creates the folder first with MakeDirPath.
//
// The recent lists live in settings::recentFiles and settings::recentProjects
// (newest first); adds and clears write the settings file.
// GUI thread only (the path functions read settings).

// Folders and files.
QString GetDocumentsDirPath();   // the platform's documents folder, else home; absolute
QString GetAppDataDirPath();     // <Documents>/lumivane_vessa_2
QString GetConfigDirPath();      // <app>/config; empty when the app folder is
QString GetOverlayDirPath();     // <app>/overlay; empty when the app folder is
QString GetDefaultTempDirPath(); // <app>/temp; empty when the app folder is
QString GetTempDirPath();        // settings::tempDirPath, else the default temp folder
QString GetExportDirPath();      // settings::exportDirPath, else the app folder
QString GetSettingsFilePath();   // <config>/lumivane_vessa_2.ini; empty when config is

// Stores the path in settings::tempDirPath.
void SetTempDirPath(const QString& path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool MakeDirPath(const QString& dirPath);
// Removes the folder when it is empty; true on success.
bool RemoveDirPath(const QString& dirPath);

// Recent lists. An add moves (or puts) the absolute path at the front, trims
// the list and writes the settings file; an empty path does nothing. Entries
// compare as exact, case-sensitive texts.
void AddRecentFile(const QString& path);
void AddRecentProject(const QString& path);
void ClearRecentFileList();
void ClearRecentProjectList();
// Clamp numRecentFiles / numRecentProjects to 0..10 and drop the oldest
// entries beyond it.
void TrimRecentFiles();
void TrimRecentProjects();
QString GetMostRecentFile();           // first entry or empty
QString GetMostRecentProject();        // first entry or empty
// Folder of the first file the most recent entry names, when it exists; else
// the Documents folder.
QString GetMostRecentFileDirPath();
// Folder of the most recent project when that file exists; else Documents.
QString GetMostRecentProjectDirPath();
