#pragma once

#include <QColor>
#include <QDialog>
#include <QTimer>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTcpSocket;

// The Maya tools window: keeps Maya's current time on the player's frame.
// While synced it holds a TCP connection to Maya's command port on
// 127.0.0.1 (mayaCommandPort) and, for every frame change, sends a short MEL
// text setting Maya's time to trunc(frame x multiplier) + offset, plus the
// time-control offset unless the time counts from Maya's range start. Each
// text must be answered within mayaSyncTimeout ms (bounded to 50..65535),
// else the sync ends; answers are discarded unread. A client-API frame
// change pauses sending for a second.
//
// The monitor panel creates it once, feeds SetPlaybackFrame from the global
// time bar and PauseSyncTemporarily from the client API. Lives on the GUI
// thread; its socket waits block that thread for at most the timeout.
class MayaToolsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int pauseMs = 1000;
    static const QColor syncedColor; // #0C3C9C

    explicit MayaToolsDialog(QWidget* parent = nullptr);
    ~MayaToolsDialog() override;

    // Moves to the saved position when a screen shows it, then shows.
    void ShowAtSavedPosition();
    // Drops the connection (Maya closed it, or the panel goes away).
    void OnDisconnected();
    bool IsSynced() const { return socket != nullptr; }
    bool IsSyncPaused() const { return pauseTimer.isActive(); }
    // The text sent for the current frame and options.
    QString CurrentTimeText() const;
    // The mayaSyncTimeout setting, bounded to what a blocking wait may take.
    static int SyncTimeoutMs();

public slots:
    void SetOffset(int value);
    void SetOffsetToCurrent();
    void ResetOffset();
    void OnFromRangeStartToggled(bool checked);
    void SetMultiplier(double value);
    void ResetMultiplier();
    void ToggleSync();
    void PauseSyncTemporarily();
    void SetPlaybackFrame(int playbackFrame, int timeControlOffset);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Connect();
    void SendCurrentTime();
    void UpdateSyncButton();
    void ReleaseSocket();

    QTcpSocket* socket = nullptr; // child while synced
    int playbackFrame = 0;
    int timeControlOffset = 0;
    QSpinBox* offsetSpinBox = nullptr;
    QPushButton* currentButton = nullptr;
    QPushButton* resetOffsetButton = nullptr;
    QCheckBox* fromRangeStartCheckBox = nullptr;
    QDoubleSpinBox* multiplierSpinBox = nullptr;
    QPushButton* resetMultiplierButton = nullptr;
    QPushButton* syncButton = nullptr;
    QColor defaultButtonColor;
    QTimer pauseTimer; // single shot; nothing is sent while it runs
};
