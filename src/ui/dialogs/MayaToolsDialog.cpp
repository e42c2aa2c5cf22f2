/*
 * Sends the player's frame to Maya as script text over a local TCP socket and waits for each
 * answer. The options, the frame slot and the sync button all end in SendCurrentTime, which does
 * nothing while there is no socket or the pause timer runs. The socket pointer is the whole sync
 * state: Connect sets it, ReleaseSocket clears it, and UpdateSyncButton must follow each change so
 * that the button shows it. Options live in the global settings, and the text is built from them
 * afresh at each send.
 */
#include "ui/dialogs/MayaToolsDialog.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTcpSocket>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const QColor MayaToolsDialog::syncedColor(12, 60, 156);

namespace {

const QString kHost = QStringLiteral("127.0.0.1");

QPushButton* SmallButton(const QString& text)
{
    // 50 pixels, or what the font needs for the text and the button's frame.
    auto* button = new QPushButton(text);
    button->setFixedWidth(std::max(50, button->sizeHint().width()));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

MayaToolsDialog::MayaToolsDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Maya Tools"));
    pauseTimer.setSingleShot(true);
    pauseTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may end 5 % early

    offsetSpinBox = new QSpinBox;
    offsetSpinBox->setRange(-999999, 999999);
    offsetSpinBox->setValue(settings::mayaSyncOffset);
    currentButton = SmallButton(QStringLiteral("Current"));
    resetOffsetButton = SmallButton(QStringLiteral("Reset"));
    fromRangeStartCheckBox = new QCheckBox(QStringLiteral("From Range Start"));
    fromRangeStartCheckBox->setChecked(settings::mayaSyncFromRangeStart);
    multiplierSpinBox = new QDoubleSpinBox;
    multiplierSpinBox->setRange(0.1, 10.0);
    multiplierSpinBox->setSingleStep(0.1);
    multiplierSpinBox->setValue(settings::mayaSyncMultiplier);
    resetMultiplierButton = SmallButton(QStringLiteral("Reset"));

    syncButton = new QPushButton(QStringLiteral("SYNC"));
    syncButton->setObjectName(QStringLiteral("mayaSyncButton"));
    syncButton->setStyleSheet(
        QStringLiteral("#mayaSyncButton {font-weight: bold; color:#ffffff}"));
    syncButton->setFixedHeight(24);
    syncButton->setAutoFillBackground(true);
    syncButton->setAutoDefault(false);
    // Read before any sync has recoloured the button; UpdateSyncButton puts this colour back when
    // the sync ends.
    defaultButtonColor = syncButton->palette().color(QPalette::Button);

    auto* offsetRow = new QHBoxLayout;
    offsetRow->setSpacing(2);
    offsetRow->addWidget(offsetSpinBox);
    offsetRow->addWidget(currentButton);
    offsetRow->addWidget(resetOffsetButton);
    offsetRow->addStretch();
    auto* rangeRow = new QHBoxLayout;
    rangeRow->setContentsMargins(0, 0, 0, 4);
    rangeRow->addWidget(fromRangeStartCheckBox);
    auto* multiplierRow = new QHBoxLayout;
    multiplierRow->setSpacing(2);
    multiplierRow->addWidget(multiplierSpinBox);
    multiplierRow->addWidget(resetMultiplierButton);
    multiplierRow->addStretch();

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(4);
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Offset:"), offsetRow);
    form->addRow(rangeRow);
    form->addRow(QStringLiteral("Multiplier:"), multiplierRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(form);
    layout->addSpacing(12);
    layout->addStretch();
    layout->addWidget(syncButton);

    // The signals are connected after the saved values are loaded, so building the window neither
    // writes the settings nor sends anything.
    connect(offsetSpinBox, &QSpinBox::valueChanged, this, &MayaToolsDialog::SetOffset);
    connect(currentButton, &QPushButton::clicked, this, &MayaToolsDialog::SetOffsetToCurrent);
    connect(resetOffsetButton, &QPushButton::clicked, this, &MayaToolsDialog::ResetOffset);
    // clicked reacts to the user alone, whereas toggled would also fire on setChecked.
    connect(fromRangeStartCheckBox, &QCheckBox::clicked, this,
            &MayaToolsDialog::OnFromRangeStartToggled);
    connect(multiplierSpinBox, &QDoubleSpinBox::valueChanged, this,
            &MayaToolsDialog::SetMultiplier);
    connect(resetMultiplierButton, &QPushButton::clicked, this,
            &MayaToolsDialog::ResetMultiplier);
    connect(syncButton, &QPushButton::clicked, this, &MayaToolsDialog::ToggleSync);
}

MayaToolsDialog::~MayaToolsDialog()
{
    if (socket) {
        // abort() on an open connection emits disconnected, which would run OnDisconnected on a
        // dialog that is being destroyed. The socket itself is a child and is deleted by the
        // QObject base.
        socket->disconnect(this);
        socket->abort();
    }
}

int MayaToolsDialog::SyncTimeoutMs()
{
    // -1 would wait for ever on the GUI thread; 0 leaves no time to answer.
    return qBound(50, settings::mayaSyncTimeout, 65535);
}

void MayaToolsDialog::ShowAtSavedPosition()
{
    const QPoint position = settings::mayaToolsPosition;
    // The point (-1, -1) counts as no saved position. screenAt returns null for a point on a
    // monitor that is gone, and the window then opens at its default place instead of out of
    // sight.
    if (position != QPoint(-1, -1) && QGuiApplication::screenAt(position))
        move(position);
    show();
}

// ---- options ------------------------------------------------------------------------

void MayaToolsDialog::SetOffset(int value)
{
    {
        // This slot serves both the spin box signal and the buttons. Without the blocker, a
        // button's setValue would call the slot again and send the time twice.
        const QSignalBlocker blocker(offsetSpinBox);
        offsetSpinBox->setValue(value);
    }
    // Read back from the box because it clamps: 2000000 is stored as 999999.
    settings::mayaSyncOffset = offsetSpinBox->value();
    SendCurrentTime();
}

void MayaToolsDialog::SetOffsetToCurrent()
{
    SetOffset(playbackFrame);
}

void MayaToolsDialog::ResetOffset()
{
    SetOffset(0);
}

void MayaToolsDialog::OnFromRangeStartToggled(bool checked)
{
    settings::mayaSyncFromRangeStart = checked;
    SendCurrentTime();
}

void MayaToolsDialog::SetMultiplier(double value)
{
    {
        const QSignalBlocker blocker(multiplierSpinBox);
        multiplierSpinBox->setValue(value);
    }
    // The box bounds and rounds the value to its two default decimals, so 0.04 becomes 0.1 and
    // 1.234 becomes 1.23; the setting follows what is shown.
    settings::mayaSyncMultiplier = float(multiplierSpinBox->value());
    SendCurrentTime();
}

void MayaToolsDialog::ResetMultiplier()
{
    SetMultiplier(1.0);
}

void MayaToolsDialog::SetPlaybackFrame(int frame, int offset)
{
    // The frame is kept even when nothing can be sent, so the next send, for whatever reason, uses
    // the latest one.
    playbackFrame = frame;
    timeControlOffset = offset;
    SendCurrentTime();
}

void MayaToolsDialog::PauseSyncTemporarily()
{
    // Starting a running timer restarts it, so repeated calls extend the pause. Its end sends
    // nothing by itself; the next frame or option change does.
    pauseTimer.start(pauseMs);
}

// ---- the connection -----------------------------------------------------------------

QString MayaToolsDialog::CurrentTimeText() const
{
    const QString& node = settings::mayaScriptNodeName;
    // The product in single precision, truncated toward zero.
    qint64 value = qint64(std::trunc(float(playbackFrame) * settings::mayaSyncMultiplier))
                   + settings::mayaSyncOffset;
    // The script node's -st value is set to 0 ahead of the time change and to 7 after it, so the
    // three parts must stay in this order. objExists skips both steps when the scene has no such
    // node.
    QString text = QStringLiteral("if(`objExists %1`) scriptNode -e -st 0 %1;\n").arg(node);
    if (settings::mayaSyncFromRangeStart) {
        text += QStringLiteral("$rangeStart = `playbackOptions -q -min`;\n");
        text += QStringLiteral("currentTime ($rangeStart + %1);\n").arg(value);
    } else {
        // Added only for an absolute time: with a time-control offset of 100, the 47 above becomes
        // 147, while the range-start form sends $rangeStart + 47.
        value += timeControlOffset;
        text += QStringLiteral("currentTime %1;\n").arg(value);
    }
    text += QStringLiteral("if(`objExists %1`) scriptNode -e -st 7 %1;\n").arg(node);
    return text;
}

void MayaToolsDialog::SendCurrentTime()
{
    if (!socket || pauseTimer.isActive())
        return;
    socket->write(CurrentTimeText().toLocal8Bit());
    socket->flush();
    // If Maya closes the connection during this wait, disconnected is emitted from inside it and
    // OnDisconnected clears the socket member, so the pointer has to be tested again before use.
    const bool answered = socket->waitForReadyRead(SyncTimeoutMs());
    if (!socket)
        return; // released while waiting
    if (!answered) {
        ReleaseSocket();
        UpdateSyncButton();
        Logger::Error("Timeout waiting for Maya Sync respose. Sync disconnected.");
        return;
    }
    socket->readAll(); // the answers are not used; keep the buffer empty
}

void MayaToolsDialog::Connect()
{
    if (socket)
        return;
    const quint16 port = settings::mayaCommandPort;
    socket = new QTcpSocket(this);
    socket->connectToHost(kHost, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (socket->waitForConnected(SyncTimeoutMs())) {
        // Connected only after success, so a failed attempt is cleaned up and logged in the branch
        // below alone.
        connect(socket, &QTcpSocket::disconnected, this, &MayaToolsDialog::OnDisconnected);
    } else {
        Logger::Error(QStringLiteral("Failed to connect to Maya: %1:%2").arg(kHost).arg(port));
        Logger::Error(
            QStringLiteral("A commandport must be open in Maya that matches the port number: %1")
                .arg(port));
        ReleaseSocket();
    }
    UpdateSyncButton();
}

void MayaToolsDialog::ReleaseSocket()
{
    if (!socket)
        return;
    QTcpSocket* old = socket;
    // The member is cleared and the signals are cut before abort(), so the disconnect it causes
    // cannot come back into this dialog. deleteLater is needed because this may run from the
    // socket's own signal, with its code still on the stack.
    socket = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

void MayaToolsDialog::ToggleSync()
{
    if (socket) {
        ReleaseSocket();
        UpdateSyncButton();
        return;
    }
    Connect();
    UpdateSyncButton();
    // Brings Maya to the current frame at once instead of at the next change. After a failed
    // Connect the socket is null and this returns directly.
    SendCurrentTime();
}

void MayaToolsDialog::OnDisconnected()
{
    ReleaseSocket();
    UpdateSyncButton();
}

void MayaToolsDialog::UpdateSyncButton()
{
    const bool synced = socket != nullptr;
    syncButton->setText(synced ? QStringLiteral("SYNCED") : QStringLiteral("SYNC"));
    QPalette palette = syncButton->palette();
    palette.setColor(QPalette::All, QPalette::Button, synced ? syncedColor : defaultButtonColor);
    syncButton->setPalette(palette);
}

// ---- window events ------------------------------------------------------------------

void MayaToolsDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // Moves made before the window is shown, such as the one in ShowAtSavedPosition, are not
    // recorded.
    if (isVisible())
        settings::mayaToolsPosition = pos();
}

void MayaToolsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    syncButton->setFocus();
    if (parentWidget())
        platform::AttachChildWindow(parentWidget(), this);
}

void MayaToolsDialog::hideEvent(QHideEvent* event)
{
    // Undoes the attachment made in showEvent, which each later show makes anew. It is also called
    // when there was no parent to attach to.
    platform::DetachChildWindow(this);
    QDialog::hideEvent(event);
}
