#pragma once

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class FlatButton;
class KeyBindingManager;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class SideBarOverlayWidget;

// The collapsible section the side bar's views are built from: a header row
// (expand icon, bold upper-case title, small header buttons at the right end)
// over one content widget, collapsing to the header alone.
//
// Header buttons show only while they are useful: while the section is
// expanded, not suppressed by the subclass, and either hovered (the
// subclass's enter and leave events call SetHeaderButtonsVisible) or pinned
// by its panel's activity (SetPanelActive: a drag out of the panel or the
// panel's focus). The title's width is capped so it never runs under them.
//
// Only subclasses are constructed: they add their buttons to the header
// layout (AddHeaderButton registers them), their content to the content
// layout, set the title and finally call SetExpanded with their setting.
// GUI thread only.
class SideBarViewWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int headerHeight = 24;
    static constexpr int expandedMinimumHeight = 100;
    static const QString untitledText; // "UNTITLED", shown plain until SetTitle

    // Bold and upper-cased: "Shot 10" shows as SHOT 10.
    virtual void SetTitle(const QString& title);
    // Icon and size limits for the current state; overrides add their own
    // steps (content visibility, stored setting).
    virtual void UpdateExpandedState();

    // Emits ExpandedStateChanged also when the value does not change.
    void SetExpanded(bool expanded);
    bool IsExpanded() const { return expanded; }
    void SetHeaderButtonsVisible(bool hovered);
    void SetPanelActive(bool active);
    void SetHeaderButtonsEnabled(bool enabled);
    void AddHeaderButton(FlatButton* button);
    static QSize GetHeaderButtonSize() { return QSize(18, 18); }
    QHBoxLayout* GetHeaderLayout() const { return headerLayout; }
    QVBoxLayout* GetContentLayout() const { return contentLayout; }
    KeyBindingManager* GetKeyBindings() const { return keyBindings; }
    // The header row in the parent's coordinates.
    QRect GetHeaderRect() const;
    void SetDropHighlight(bool on);
    void UpdateTitleWidth();

    QString GetTitleText() const;
    const QList<FlatButton*>& GetHeaderButtons() const { return headerButtons; }

signals:
    void ExpandedStateChanged();

protected:
    SideBarViewWidget(KeyBindingManager* keyBindings, QWidget* parent);

    // Header buttons that run a command. The buttons take no focus, so a
    // press on one first reaches the view as a mouse focus-in; the
    // subclass's focusInEvent calls RunHeaderCommandUnderCursor, which runs
    // the command of the visible button under the pointer. When the focus
    // change hid the buttons before that (the panel losing the focus unpins
    // them) or brought no focus-in, the button's own click runs the command
    // instead: one click, one run.
    void AddHeaderCommand(FlatButton* button, std::function<void()> command);
    bool RunHeaderCommandUnderCursor();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shows every header button (last to first) when the rule holds, else
    // hides it, then caps the title.
    void ApplyHeaderButtonVisibility(bool show);
    bool ButtonsAllowed() const { return expanded && !headerButtonsSuppressed; }

    KeyBindingManager* keyBindings = nullptr; // not owned
    bool expanded = true;
    bool headerButtonsPinned = false;
    bool headerButtonsSuppressed = false;
    QHBoxLayout* headerLayout = nullptr;
    QVBoxLayout* contentLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QPixmap collapsedIcon;
    QPixmap expandedIcon;
    QList<FlatButton*> headerButtons; // children of the view; not owned by the list
    struct HeaderCommand
    {
        FlatButton* button;
        std::function<void()> command;
    };
    QList<HeaderCommand> headerCommands;
    // The button whose command the focus-in of the current press ran, and
    // the button whose following press was that same press.
    FlatButton* focusRanButton = nullptr;
    FlatButton* pressRanButton = nullptr;
    SideBarOverlayWidget* overlay = nullptr;
};
