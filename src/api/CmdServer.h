#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

// The client-API server: listens on the IPv4 loopback address, serves one
// client at a time (a new connection displaces the old one), cuts the
// client's byte stream into messages and frames the replies the same way.
//
// Wire format, both directions: ten ASCII decimal digits giving the payload
// length in bytes, then the payload (UTF-8 JSON text). Requests above
// maxRequestLength get a failure reply and the connection is closed; a
// header that is not exactly ten digits gets the "Invalid Header" reply and
// whatever the socket holds at that moment is dropped.
//
// It knows nothing of commands: every complete request text leaves through
// ExecuteCmd, and the receiver answers with Write before the emit returns
// (the reply goes to the connection that asked, and nowhere when that one
// has gone meanwhile). While a receiver runs (it may run nested event loops)
// nothing further is dispatched; buffered messages are handled afterwards,
// a batch per event-loop pass.
//
// Lives on the GUI thread; everything here runs there.
class CmdServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int headerLength = 10;
    static constexpr qint64 maxRequestLength = 16 * 1024 * 1024;
    // A client whose unsent replies pass this is closed.
    static constexpr qint64 maxUnsentReplyBytes = 64 * 1024 * 1024;
    // What a socket buffers before the kernel makes its sender wait: one
    // largest request with its header. While a request is handled nothing is
    // read from the client (nor from one that displaces it), so without this
    // cap a client sending as fast as it can would grow the player without
    // bound.
    static constexpr qint64 maxReadBufferBytes = maxRequestLength + headerLength;
    // Messages handled per event-loop pass before yielding.
    static constexpr int messagesPerBatch = 32;

    explicit CmdServer(QObject* parent = nullptr);
    ~CmdServer() override;

    // Listens on 127.0.0.1 at the port (0: a free one). A port that cannot
    // be opened is logged as a warning and leaves the client API off.
    bool Start(quint16 port);
    bool IsListening() const;
    quint16 serverPort() const;

    bool IsInitialized() const { return initialized; }
    void SetInitialized(bool value) { initialized = value; }

    // The framed bytes of a reply: the header counts the UTF-8 bytes.
    static QByteArray Frame(const QString& reply);
    // Ten ASCII digits, nothing else; -1 otherwise.
    static qint64 ParseHeader(const QByteArray& header);

signals:
    void ExecuteCmd(const QString& cmd);

public slots:
    void Establish();
    void End();
    void Read();
    void Write(const QString& reply);
    void WriteError(const QString& message);

private:
    void ResetMessage();
    // Cuts the socket's signals to this object and lets it go.
    void Drop(QTcpSocket* socket, bool graceful);
    void ScheduleRead();
    void Send(QTcpSocket* socket, const QString& reply);

    QTcpServer* server = nullptr;  // child; null before Start
    QTcpSocket* client = nullptr;  // the current client (a child of the server)
    bool connected = false;        // the current client's signals are wired
    bool initialized = false;      // set once by "initialize"; never cleared
    qint64 expectedLength = -1;    // payload length of the pending message; -1: none
    QByteArray buffer;             // payload received so far
    bool dispatching = false;      // an ExecuteCmd receiver is running
    bool readScheduled = false;    // a queued Read is on its way
    QPointer<QTcpSocket> asking;   // the connection whose request is being handled
    QList<QPointer<QTcpSocket>> retiring; // displaced during a request; deleted after it
};
