#pragma once

#include "engine/EngineTypes.h"

#include <QWidget>

class FlatButton;
class KeyBindingManager;
class MonitorComboBox;
class QFrame;

// The strip of panel toggles under the viewer: seven flat icon buttons (side
// bar, notes, viewer controls, annotation tools, global and range time bar,
// media information) and a compact drop-down choosing the bookmark filter.
// The owner connects each button's click to its own toggle and the filter
// request to its filter handling, and feeds the current filter back through
// SetBookmarkFilter. A narrow strip hides the viewer controls button, and a
// narrower one the side bar button too.
//
// GUI thread only.
class ToolsDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    // keyBindings may be null (plain tool tips).
    explicit ToolsDisplayWidget(KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    void UpdateToolTips();

    FlatButton* SideBarButton() const { return sideBarButton; }
    FlatButton* NotesButton() const { return notesButton; }
    FlatButton* AnnotationToolsButton() const { return annotationToolsButton; }
    FlatButton* ViewerControlsButton() const { return viewerControlsButton; }
    FlatButton* GlobalTimeControlButton() const { return globalTimeControlButton; }
    FlatButton* RangeTimeControlButton() const { return rangeTimeControlButton; }
    FlatButton* MediaInfoButton() const { return mediaInfoButton; }
    MonitorComboBox* FilterComboBox() const { return filterComboBox; }

signals:
    void BookmarkFilterChangeRequested(BookmarkFilterType filterType);

public slots:
    // Moves the drop-down to the filter's row; emits nothing.
    void SetBookmarkFilter(BookmarkFilterType filterType);
    void OnBookmarkFilterRowChanged(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One toggle button: its member, image, margin, tool tip text and command id.
    struct ButtonRow
    {
        FlatButton* ToolsDisplayWidget::*button;
        const char* image;
        int margin;
        const char* text;
        int command;
    };
    static const ButtonRow buttonRows[7]; // in creation order

    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    void TintFilterIcons();

    KeyBindingManager* keyBindings;
    FlatButton* sideBarButton = nullptr;
    FlatButton* notesButton = nullptr;
    FlatButton* annotationToolsButton = nullptr;
    FlatButton* viewerControlsButton = nullptr;
    FlatButton* globalTimeControlButton = nullptr;
    FlatButton* rangeTimeControlButton = nullptr;
    FlatButton* mediaInfoButton = nullptr;
    MonitorComboBox* filterComboBox = nullptr;
    QFrame* separator = nullptr;
};
