#pragma once

#include "core/ClientMemTable.h"
#include "core/LinkProtocol.h"

#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>

// access-service as a child process on a free loopback port with a site of its own.
class TServiceProcess {
public:
    // Starts on the site file (created with the demo when initDemo); false when it did not give a
    // port, with why in Errors (the service's own stderr goes to the test's).
    bool Start(const QString& site, bool initDemo, double speed = 20, const QStringList& options = {});
    void Stop();
    ~TServiceProcess() { Stop(); }

    quint16 Port() const { return m_port; }
    qint64 Pid() const { return m_process ? m_process->processId() : 0; }
    // The service's limit of open descriptors, set in the child before it starts; 0 keeps the test's.
    void SetDescriptorLimit(int limit) { m_descriptorLimit = limit; }
    QByteArray Errors() const { return m_errors; }
    // Runs the service to its end on a file it is expected to refuse.
    static int RunToEnd(const QStringList& args, QByteArray& errors);

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QByteArray m_errors;
    int m_descriptorLimit = 0;
};

// The password of an account from the token file beside the site.
QString Token(const QString& site, const QString& account);

// One host connection, spoken to synchronously: a request waits for its reply, broadcasts are kept.
class TServiceClient : public ITableTransport {
public:
    static constexpr int TimeoutMs = 10000;

    // Over TLS, through the tests' one TLS client; the service's certificate is taken unchecked
    // (PeerFingerprint tells it): what a workstation checks is tested on the workstation's link.
    bool Connect(quint16 port);
    QSslSocket& Socket() { return m_socket; }
    QString PeerFingerprint() const;

    struct TReply {
        bool Ok = false;
        QString ErrorClass;
        QString Message;
        TBufferProtocol Result;
    };
    TReply Call(Link::Kind kind, const QByteArray& fields);
    template <class TRequest> TReply Call(const TRequest& request) {
        return Call(TRequest::FrameKind, Link::Fields(request));
    }
    TReply Login(const QString& user, const QString& password);
    TReply Command(const QString& name, const QByteArray& payload);
    TReply Store(int action, const Link::TObjectRecord& record);
    QList<Link::TObjectRecord> LoadObjects();

    // Reads until the predicate holds for a broadcast (which is taken out with those before it);
    // false at the time-out or when the link is gone.
    bool WaitFor(const std::function<bool(Link::TFrame&)>& match, Link::TFrame* found = nullptr,
                 int timeoutMs = TimeoutMs);
    bool WaitForDisconnect(int timeoutMs = TimeoutMs);
    std::deque<Link::TFrame>& Broadcasts() { return m_broadcasts; }

    // --- ITableTransport, for client tables on the link ---
    TQueryResult LoadTable(const QString& table, const QList<Variant>& params, QStringList& columns) override;
    void ApplyTable(const QString& table, const QByteArray& changes) override;

private:
    bool ReadSome(int timeoutMs);

    QSslSocket m_socket;
    Link::TFrameReader m_reader;
    std::deque<Link::TFrame> m_broadcasts;
    std::deque<Link::TFrame> m_replies;
    qint32 m_nextId = 1;
};

// Whether the frame is a status broadcast with a record of the object.
bool StatusOf(Link::TFrame& frame, qint32 id);
