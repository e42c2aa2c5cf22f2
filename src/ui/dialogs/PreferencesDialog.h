#pragma once

#include "ui/dialogs/PreferencesControlTable.h"
#include "ui/dialogs/VideoCodecSettingsDialog.h"

#include <QDialog>
#include <QList>
#include <QSizePolicy>
#include <QString>

#include <memory>
#include <vector>

class KeyBindingManager;
struct PreferencesForm;

// The modeless preferences window: a page list (General, Project, Keyboard,
// Annotation, Export, Network, Advanced) beside the stacked pages. Every
// control edits one settings value; all are loaded from the settings each
// time the window is shown (not when it is restored by the window system)
// and written back, with the settings file saved, only at OK. The Keyboard
// page edits its own working copy of the key bindings (KeyBindingEditorPage),
// which outlives a Cancel. "Settings..." of the Export page edits the codec
// values held here until OK.
//
// The main window creates it once, shows it on request and connects
// accepted and CacheSizeChanged. GUI thread only.
class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    // keyBindingManager is not owned and must outlive the dialog.
    PreferencesDialog(const QString& lastProjectDirPath, KeyBindingManager* keyBindingManager,
                      QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    // Resizes the dialog to its least width and the height that shows the
    // tallest page whole, but no higher than bounds (the main window's
    // size): a lower dialog scrolls its pages.
    void FitWithin(const QSize& bounds);

signals:
    // Declared for listeners of the ghosting options; this dialog edits none.
    void GhostingChanged();
    // After an OK that changed the cache size, once the settings file holds it.
    void CacheSizeChanged();

public slots:
    void accept() override;
    void SetCurrentPage(int menuRow);
    void SelectSourceRootDir();
    void BrowseForTempDir();
    void BrowseForFFmpegPath();
    void BrowseForDefaultExportDir();
    // The codec combo is shown for "mp4" and "mov", "Settings..." also for
    // "png" and "jpg".
    void UpdateEncodingOptionVisibility();
    void ShowVideoCodecSettingsDialog();

protected:
    void showEvent(QShowEvent* event) override;
    // Keeps the page area as wide as the widest page (pages never scroll
    // sideways) whenever the pages' layout changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadControls();
    void UpdatePageAreaWidth();
    void ShowPage(int index);
    int TallestPageHeight() const;

    std::unique_ptr<PreferencesForm> ui;
    QList<int> pageIndices;          // stacked page of each page-list row
    QList<QSizePolicy::Policy> pageVerticalPolicies; // each page's own, while shown
    QString lastProjectDirPath;      // start of the source-root browser
    KeyBindingManager* keyBindingManager = nullptr; // not owned
    std::vector<preferencestable::ControlRow> controls;
    int initialCacheSize = -1;       // cacheSize as loaded at the last show
    CodecSettings codecSettings;     // edited by "Settings...", stored at OK
};
