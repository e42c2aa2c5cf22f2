#pragma once

// A client of the client API for tests: frames requests (ten-digit length,
// UTF-8 payload) and collects framed replies, with timeouts. Waiting runs
// the event loop, so a server in the same thread keeps serving meanwhile.

#include "BlockingApiClient.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QString>
#include <QTcpSocket>

#include <optional>

namespace fixture {

class FramedClient
{
public:
    bool Connect(quint16 port, int timeoutMs = 5000)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        QDeadlineTimer deadline(timeoutMs);
        while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            QSignalSpy spy(&socket, &QTcpSocket::stateChanged);
            spy.wait(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        return socket.state() == QAbstractSocket::ConnectedState;
    }

    static QByteArray Frame(const QByteArray& payload) { return testsupport::ApiFrame(payload); }

    void SendRaw(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void Send(const QByteArray& payload) { SendRaw(Frame(payload)); }
    void Send(const QJsonObject& request)
    {
        Send(QJsonDocument(request).toJson(QJsonDocument::Compact));
    }

    // The payload of the next framed reply; none when the timeout passes
    // first (or the connection closes).
    std::optional<QByteArray> Receive(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            pending += socket.readAll();
            if (pending.size() >= 10) {
                const qint64 length = pending.left(10).toLongLong();
                if (pending.size() >= 10 + length) {
                    const QByteArray payload = pending.mid(10, length);
                    pending.remove(0, 10 + length);
                    lastHeader = QByteArray::number(length).rightJustified(10, '0');
                    return payload;
                }
            }
            if (deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            QSignalSpy spy(&socket, &QTcpSocket::readyRead);
            spy.wait(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }

    // Sends a request and parses its reply; empty on timeout.
    QJsonObject Request(const QJsonObject& request, int timeoutMs = 30000)
    {
        Send(request);
        const std::optional<QByteArray> reply = Receive(timeoutMs);
        return reply ? QJsonDocument::fromJson(*reply).object() : QJsonObject();
    }

    // True when the server closes the connection within the time.
    bool WaitClosed(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            pending += socket.readAll();
            QSignalSpy spy(&socket, &QTcpSocket::stateChanged);
            spy.wait(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    }

    QTcpSocket socket;
    QByteArray pending; // received bytes not yet returned
    QByteArray lastHeader;
};

} // namespace fixture
