#pragma once

// A blocking client of the client API over loopback, for a thread of its
// own: it blocks on its socket while the server's thread serves from its
// plain event loop. Requests and replies are framed as the server frames
// them: a ten-digit length, then the UTF-8 payload. The client lives on,
// and is used only by, the thread that made it.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// A payload framed for the client API: ten-digit length, then the payload.
inline QByteArray ApiFrame(const QByteArray& payload)
{
    return QByteArray::number(payload.size()).rightJustified(10, '0') + payload;
}

class BlockingApiClient
{
public:
    BlockingApiClient() = default;
    BlockingApiClient(const BlockingApiClient&) = delete;
    BlockingApiClient& operator=(const BlockingApiClient&) = delete;
    ~BlockingApiClient()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool Connect(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    // Whether the reply says success; false when none comes. The reply goes
    // to replyOut when given.
    bool Call(const QJsonObject& request, QJsonObject* replyOut = nullptr)
    {
        if (!WriteAll(ApiFrame(QJsonDocument(request).toJson(QJsonDocument::Compact))))
            return false;
        QByteArray header, reply;
        if (!ReadExactly(10, header) || !ReadExactly(header.toLongLong(), reply))
            return false;
        const QJsonObject object = QJsonDocument::fromJson(reply).object();
        if (replyOut)
            *replyOut = object;
        return object.value("success").toBool();
    }

private:
    bool WriteAll(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    bool ReadExactly(qint64 size, QByteArray& out)
    {
        out.resize(size);
        for (qint64 done = 0; done < size;) {
            const ssize_t n = ::read(fd, out.data() + done, size_t(size - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    int fd = -1;
};

} // namespace testsupport
