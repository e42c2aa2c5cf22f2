#include "api/CmdServer.h"

#include "app/Logger.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

CmdServer::CmdServer(QObject* parent)
    : QObject(parent)
{
}

CmdServer::~CmdServer() = default;

bool CmdServer::Start(quint16 port)
{
    if (!server) {
        server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, &CmdServer::Establish);
    }
    if (server->isListening())
        return true;
    if (!server->listen(QHostAddress::LocalHost, port)) {
        Logger::Warning(QStringLiteral("Client API: cannot listen on 127.0.0.1:%1 (%2)")
                            .arg(port)
                            .arg(server->errorString()));
        return false;
    }
    return true;
}

bool CmdServer::IsListening() const
{
    return server && server->isListening();
}

quint16 CmdServer::serverPort() const
{
    return server ? server->serverPort() : 0;
}

QByteArray CmdServer::Frame(const QString& reply)
{
    const QByteArray payload = reply.toUtf8();
    QByteArray bytes = QByteArray::number(payload.size()).rightJustified(headerLength, '0');
    bytes += payload;
    return bytes;
}

qint64 CmdServer::ParseHeader(const QByteArray& header)
{
    if (header.size() != headerLength)
        return -1;
    qint64 value = 0;
    for (char c : header) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

void CmdServer::ResetMessage()
{
    expectedLength = -1;
    buffer.clear();
}

void CmdServer::Drop(QTcpSocket* socket, bool graceful)
{
    // Signals first: a late disconnected would otherwise end the next client.
    disconnect(socket, nullptr, this, nullptr);
    if (graceful)
        socket->disconnectFromHost();
    else
        socket->abort();
    // A receiver's nested event loop would delete the socket under the Read
    // that is still running in its readyRead: it goes once the receiver
    // has returned.
    if (dispatching)
        retiring.append(socket);
    else
        socket->deleteLater();
}

void CmdServer::Establish()
{
    if (!server)
        return;
    // Only the newest of the waiting connections is kept.
    QTcpSocket* newest = nullptr;
    while (server->hasPendingConnections()) {
        QTcpSocket* socket = server->nextPendingConnection();
        if (!socket)
            continue;
        socket->setReadBufferSize(maxReadBufferBytes);
        if (newest)
            Drop(newest, false);
        newest = socket;
    }
    if (!newest)
        return;
    if (client)
        Drop(client, true);
    client = newest;
    connected = false;
    ResetMessage();
    if (client->state() != QAbstractSocket::ConnectedState)
        return;
    connect(client, &QTcpSocket::disconnected, this, &CmdServer::End);
    connect(client, &QTcpSocket::readyRead, this, &CmdServer::Read);
    connected = true;
    if (client->bytesAvailable() > 0)
        ScheduleRead();
}

void CmdServer::End()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (socket)
        disconnect(socket, nullptr, this, nullptr);
    if (socket && socket != client)
        return;
    connected = false;
    ResetMessage();
}

void CmdServer::ScheduleRead()
{
    if (readScheduled)
        return;
    readScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            readScheduled = false;
            Read();
        },
        Qt::QueuedConnection);
}

void CmdServer::Read()
{
    // A receiver still runs (inside its nested event loop): the data waits.
    if (dispatching)
        return;
    QPointer<QTcpSocket> socket = client;
    int handled = 0;
    while (socket && socket == client && connected) {
        if (expectedLength < 0) {
            if (socket->bytesAvailable() < headerLength)
                return; // the header is not complete yet
            const qint64 length = ParseHeader(socket->read(headerLength));
            if (length < 0) {
                WriteError(QStringLiteral("Invalid Header"));
                if (socket)
                    socket->readAll();
                ResetMessage();
                return;
            }
            if (length > maxRequestLength) {
                WriteError(QStringLiteral("Request too large (%1 bytes, at most %2)")
                               .arg(length)
                               .arg(maxRequestLength));
                Logger::Warning(QStringLiteral("Client API: request of %1 bytes refused; "
                                               "connection closed")
                                    .arg(length));
                ResetMessage();
                if (socket) {
                    connected = false;
                    disconnect(socket, nullptr, this, nullptr);
                    socket->disconnectFromHost(); // after the reply has gone
                }
                return;
            }
            if (length == 0)
                continue; // an empty message is ignored
            expectedLength = length;
        }
        buffer += socket->read(expectedLength - buffer.size());
        if (buffer.size() < expectedLength)
            return; // the rest comes with a later notification
        const QString text = QString::fromUtf8(buffer);
        ResetMessage();

        dispatching = true;
        asking = socket;
        emit ExecuteCmd(text);
        asking = nullptr;
        dispatching = false;
        for (const QPointer<QTcpSocket>& old : std::as_const(retiring))
            if (old)
                old->deleteLater();
        retiring.clear();

        // Yield to the event loop now and then; data that arrived during a
        // nested loop is handled here or on the next pass.
        if (++handled >= messagesPerBatch) {
            if (socket && socket == client && socket->bytesAvailable() > 0)
                ScheduleRead();
            return;
        }
    }
    // The connection changed during the request: serve the new one.
    if (client && connected && client->bytesAvailable() > 0)
        ScheduleRead();
}

void CmdServer::Send(QTcpSocket* socket, const QString& reply)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(Frame(reply));
    socket->flush();
    if (socket->bytesToWrite() > maxUnsentReplyBytes) {
        Logger::Warning(QStringLiteral("Client API: the client does not read its replies; "
                                       "connection closed"));
        if (socket == client) {
            connected = false;
            ResetMessage();
        }
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
}

void CmdServer::Write(const QString& reply)
{
    if (!connected || !client)
        return;
    // During a request the reply belongs to the connection that asked; when
    // that one has been displaced or has gone, the reply is dropped.
    if (dispatching && asking != client)
        return;
    Send(client, reply);
}

void CmdServer::WriteError(const QString& message)
{
    // The framing-error layout, with a space after the brace, each colon and
    // the comma: { "success": false, "msg": "..." }
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("msg"), message}}).toJson(QJsonDocument::Compact);
    const QString quoted = QString::fromUtf8(json.mid(7, json.size() - 8)); // {"msg":"..."}
    Write(QStringLiteral("{ \"success\": false, \"msg\": ") + quoted + QStringLiteral(" }"));
}
