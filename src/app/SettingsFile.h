#pragma once

#include <QString>

// Reading and writing the settings file (an INI file, app/AppPaths.h
// GetSettingsFilePath) into and from the variables of app/Settings.h.
//
// Start-up: LoadAppSettings() in main, before the application object exists.
// It reads the settings file; only when that file exists does it also apply
// the override file named by LMVS2_CONFIG_OVERRIDE_PATH (group "preferences",
// a fixed subset of keys), force the ffmpeg path from
// LMVS2_FFMPEG_OVERRIDE_PATH, and validate the values. The recent lists are
// trimmed in any case.
//
// Saving writes every value (other content of the file is kept) into a
// temporary copy and replaces the file atomically, so a failed save leaves
// the previous file whole; a failure is logged ("Failed to ...") once, not
// again until a save has succeeded, and the values in memory stay as they are. Only a regular file is read or
// replaced (links followed). A settings file that the load refused (over
// the size limit, not a regular file) is never saved over in that run: it
// keeps the user's values, which the run never read.
//
// GUI thread only (the load runs before any other thread exists).

// Reads the two environment variables (FileHelpers::configOverrideEnvVarName,
// FileHelpers::ffmpegOverrideEnvVarName), loads, overrides, validates and trims
// the recent lists. Called once by main.
void LoadAppSettings();
// Reads the settings file at path (nothing when it is missing), then applies
// the override file and validates.
void LoadSettingsFile(const QString& path, const QString& overridePath,
                      const QString& ffmpegOverridePath);
// Reads the override keys of group "preferences" from the file at path.
void ApplySettingsOverrideFile(const QString& path);
// Brings out-of-range values back into range.
void ValidateSettings();
// Writes every value to the file at path. False (and logged) when the file
// could not be written; an empty path does nothing and returns false.
bool SaveSettingsFile(const QString& path);
// SaveSettingsFile on GetSettingsFilePath().
bool SaveAppSettings();
// The error line the load logged when it refused the settings file; empty
// when it did not. The load runs before anyone listens to the logger, so the
// main window logs it again once its console listens.
QString SettingsLoadRefusal();
