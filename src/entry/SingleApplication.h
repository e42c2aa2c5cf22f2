#pragma once

#include <QApplication>
#include <QSharedMemory>
#include <QStringList>

class QEvent;
class QTimer;

// The program's application object, extended by the single-instance channel:
// a shared-memory block (app/InstanceBlock.h) under a fixed key. The first
// instance creates the block and polls it every 200 ms; a later launch finds
// it taken (IsSecondary), appends its arguments as one record and ends, and
// the first instance hands each record's arguments to the main window
// through MessageAvailable.
//
// The running instance writes its process identity into the block. A launch
// that finds the block owned by a process that no longer runs (a crashed
// instance, while another process keeps the block alive) takes the block
// over and becomes the first instance itself.
//
// Lives on the GUI thread; polling, sending and file-open events run there.
// Every read and write of the block happens between lock() and unlock() of
// the shared memory, a lock shared between processes.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 200;

    SingleApplication(int& argc, char** argv, const QString& key);
    ~SingleApplication() override;

    // True when another running instance held the block at construction.
    bool IsSecondary() const { return isSecondary; }

    // Appends one record with the arguments from the second one on (see
    // app/InstanceMessage.h). Only a secondary instance sends, unless force
    // is set (file-open events). False, with a logged reason, when the block
    // is not attached, the message does not fit one record or the block has
    // no room; nothing is written then.
    bool SendMessage(const QStringList& arguments, bool force);
    // Polls the block every pollIntervalMs while it is attached.
    void StartMessagePolling();

public slots:
    // Reads and empties the block; one MessageAvailable per record.
    void CheckForMessage();

signals:
    void MessageAvailable(const QStringList& msg);

protected:
    bool event(QEvent* e) override;

private:
    enum class OwnerCheck {
        Unknown,   // no usable block, or no owner recorded in it
        Running,   // the recorded owner runs: this instance is secondary
        TakenOver, // the recorded owner had ended: this instance owns the block now
    };
    OwnerCheck CheckOwner();
    bool IsBlockUsable() const;

    bool isSecondary = false;
    bool ownsBlock = false; // this process is the block's recorded owner
    QSharedMemory sharedMemory;
    QTimer* pollTimer = nullptr;
};
