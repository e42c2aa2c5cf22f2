#pragma once

#include <QList>
#include <QTimer>
#include <QWidget>

// The window of every transient panel: a Qt::Popup that stacks its content
// widgets vertically and closes on a press outside it or on Escape.
//
// A 100 ms guard runs after each show and each close: while it runs, presses
// are swallowed (a click just after opening cannot close it) and owners get
// false from IsReopenAllowed (the click that closed it cannot reopen it).
//
// Owners create the pop-up once, on first use, with themselves as parent;
// they add the contents, rebuild the layout, and before every later opening
// ask IsReopenAllowed, refresh the contents and move the pop-up themselves.
//
// GUI thread only.
class PopUpWidget : public QWidget
{
    Q_OBJECT

public:
    // The guard after showing and closing; the main window's menu-bar click
    // guard uses the same interval.
    static constexpr int guardIntervalMs = 100;

    explicit PopUpWidget(QWidget* parent = nullptr);

    // Re-parents the widget to the pop-up and appends it to the contents.
    // It shows only after the next RebuildLayout.
    void AddWidget(QWidget* widget);
    // Replaces the layout by a zero-margin vertical box holding the contents
    // in order, then resizes the pop-up to its size hint.
    void RebuildLayout();
    // False while the guard runs (just shown or just closed).
    bool IsReopenAllowed() const;

signals:
    // Once per close (press outside, Escape, close()).
    void Finished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    QList<QWidget*> contents; // owned through Qt parenting, not by the list
    QTimer guardTimer;
};
