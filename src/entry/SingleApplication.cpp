#include "entry/SingleApplication.h"

#include "app/InstanceBlock.h"
#include "app/InstanceMessage.h"
#include "app/Logger.h"
#include "platform/Platform.h"

#include <QFileOpenEvent>
#include <QTimer>

namespace {

// Holds the block's system-wide lock for one scope.
class BlockLock
{
public:
    explicit BlockLock(QSharedMemory& memory) : memory(memory), locked(memory.lock()) {}
    ~BlockLock()
    {
        if (locked)
            memory.unlock();
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    explicit operator bool() const { return locked; }

private:
    QSharedMemory& memory;
    bool locked;
};

const char* AppendFailureText(InstanceBlock::AppendResult result)
{
    switch (result) {
    case InstanceBlock::AppendResult::BadLength:
        return "the message is longer than one record can hold";
    case InstanceBlock::AppendResult::Full:
        return "the message block is full";
    case InstanceBlock::AppendResult::Damaged:
        return "the message block holds damaged records";
    case InstanceBlock::AppendResult::Appended:
        break;
    }
    return "";
}

} // namespace

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv)
{
    sharedMemory.setKey(key);

    // An existing block with a known owner decides at once. Attaching first
    // also keeps the usual second launch away from QSharedMemory::create,
    // which makes its caller an owner of the block's system-wide lock that
    // removes the lock when it ends, under the feet of the running instance.
    if (sharedMemory.attach()) {
        const OwnerCheck check = CheckOwner();
        if (check != OwnerCheck::Unknown) {
            isSecondary = check == OwnerCheck::Running;
            return;
        }
        // No owner recorded: a block left behind by an ended instance that
        // nobody else holds disappears with this detach, or one that its
        // creator is still setting up.
        sharedMemory.detach();
    }

    if (!sharedMemory.create(InstanceBlock::blockSize)) {
        // Another launch created it meanwhile, or the system refuses. An
        // unattached block makes SendMessage fail, and the launch then runs
        // on its own.
        sharedMemory.attach();
        isSecondary = CheckOwner() != OwnerCheck::TakenOver;
        return;
    }

    // A fresh block is all zeros, i.e. already empty; it is not cleared here,
    // since a launch racing this one may have appended a record between the
    // creation and this lock. Only the owner is written.
    if (const BlockLock lock{sharedMemory}) {
        InstanceBlock(sharedMemory.data()).SetOwner(platform::CurrentProcessIdentity());
        ownsBlock = true;
    }
}

SingleApplication::~SingleApplication()
{
    // A clean exit gives the block up at once, so that a later launch does
    // not hand its arguments to this process while another one (an
    // independent instance) keeps the block alive. The block itself goes
    // when the last process detaches (the member's destructor).
    if (ownsBlock && IsBlockUsable()) {
        if (const BlockLock lock{sharedMemory}) {
            InstanceBlock block(sharedMemory.data());
            const std::optional<platform::ProcessIdentity> owner = block.Owner();
            if (owner && owner->pid == platform::CurrentProcessIdentity().pid)
                block.ReleaseOwner();
        }
    }
}

bool SingleApplication::IsBlockUsable() const
{
    return sharedMemory.isAttached() && sharedMemory.size() >= InstanceBlock::blockSize;
}

// Takes the block over when its recorded owner no longer runs (crashed) or
// gave it up. Deciding and writing under one lock means two launches that
// find the same ended owner cannot both take over.
SingleApplication::OwnerCheck SingleApplication::CheckOwner()
{
    if (!IsBlockUsable())
        return OwnerCheck::Unknown;
    const BlockLock lock{sharedMemory};
    if (!lock)
        return OwnerCheck::Unknown;
    InstanceBlock block(sharedMemory.data());
    const std::optional<platform::ProcessIdentity> owner = block.Owner();
    if (!owner)
        return OwnerCheck::Unknown;
    if (platform::IsProcessRunning(*owner))
        return OwnerCheck::Running;
    // Records left for the ended instance are stale launches: drop them.
    block.Clear();
    block.SetOwner(platform::CurrentProcessIdentity());
    ownsBlock = true;
    return OwnerCheck::TakenOver;
}

bool SingleApplication::SendMessage(const QStringList& arguments, bool force)
{
    if (!isSecondary && !force)
        return false;
    if (!IsBlockUsable()) {
        Logger::Warning("Shared memory is not accessible.");
        return false;
    }
    const QByteArray text = BuildInstanceMessage(arguments).toUtf8();
    InstanceBlock::AppendResult result;
    {
        const BlockLock lock{sharedMemory};
        if (!lock) {
            Logger::Error(QStringLiteral("Failed to lock the single-instance block: %1")
                              .arg(sharedMemory.errorString()));
            return false;
        }
        result = InstanceBlock(sharedMemory.data()).Append(text);
    }
    if (result != InstanceBlock::AppendResult::Appended) {
        Logger::Error(QStringLiteral("Failed to send the arguments to the running instance: %1 "
                                     "(%2 bytes)")
                          .arg(QString::fromLatin1(AppendFailureText(result)))
                          .arg(text.size()));
        return false;
    }
    return true;
}

void SingleApplication::StartMessagePolling()
{
    if (!IsBlockUsable() || pollTimer)
        return;
    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &SingleApplication::CheckForMessage);
    pollTimer->start(pollIntervalMs);
}

void SingleApplication::CheckForMessage()
{
    if (!IsBlockUsable())
        return;
    QList<QByteArray> records;
    {
        const BlockLock lock{sharedMemory};
        if (!lock)
            return;
        records = InstanceBlock(sharedMemory.data()).TakeRecords();
    }
    // Several launches within one interval: one signal per launch.
    for (const QByteArray& record : records) {
        const QStringList msg = SplitInstanceMessage(QString::fromUtf8(record));
        if (!msg.isEmpty())
            emit MessageAvailable(msg);
    }
}

bool SingleApplication::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        // The leading empty entry stands in for the program path, which the
        // message leaves out.
        const auto* open = static_cast<QFileOpenEvent*>(e);
        SendMessage({QString(), open->file()}, true);
        return true;
    }
    return QApplication::event(e);
}
