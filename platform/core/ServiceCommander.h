#pragma once

#include "BufferProtocol.h"
#include "CoreExport.h"
#include "Variant.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// How commands and queries reach the service: the reference host speaks its link, the test host
// records them. A refusal raises EVeskoraReplyError.
class VESKORA_CORE_EXPORT IServiceTransport {
public:
    virtual ~IServiceTransport();
    virtual QByteArray ExecuteCommand(const QString& name, const QByteArray& payload) = 0;
    virtual QByteArray Query(const QString& name, const QList<Variant>& params) = 0;
};

class VESKORA_CORE_EXPORT TServiceCommand {
public:
    explicit TServiceCommand(QString name) : m_name(std::move(name)) {}
    const QString& Name() const { return m_name; }
    TBufferProtocol& Payload() { return m_payload; }
    TBufferProtocol& Reply() { return m_reply; }
    bool Executed() const { return m_executed; }

private:
    friend class TServiceCommander;
    QString m_name;
    TBufferProtocol m_payload;
    TBufferProtocol m_reply;
    bool m_executed = false;
};

class VESKORA_CORE_EXPORT TServiceCommander {
public:
    explicit TServiceCommander(IServiceTransport* transport = nullptr) : m_transport(transport) {}
    ~TServiceCommander();
    TServiceCommander(const TServiceCommander&) = delete;
    TServiceCommander& operator=(const TServiceCommander&) = delete;

    IServiceTransport* Transport() const { return m_transport; }
    void SetTransport(IServiceTransport* transport) { m_transport = transport; }

    // The command stays the commander's until FinishCommand, which every caller runs, also when
    // writing, sending or reading failed.
    TServiceCommand* StartCommand(const QString& name);
    // Sends the payload; the reply is returned rewound. A command runs once.
    TBufferProtocol& ExecuteCommand(TServiceCommand* command);
    void FinishCommand(TServiceCommand* command);
    int OpenCommands() const { return int(m_open.size()); }

    // The reply starts with Int rows and Int columns, then the values row by row as variants.
    TBufferProtocol Query(const QString& name, const QList<Variant>& params);

private:
    IServiceTransport* RequireTransport() const;
    IServiceTransport* m_transport;
    std::vector<std::unique_ptr<TServiceCommand>> m_open;
};

// A query reply read whole.
struct VESKORA_CORE_EXPORT TQueryResult {
    int Rows = 0;
    int Columns = 0;
    QList<Variant> Values;
    const Variant& Value(int row, int column) const { return Values.at(row * Columns + column); }
    // Raises EReadError on a malformed reply (negative or oversized counts, short data).
    static TQueryResult Read(TBufferProtocol& reply);
    void Write(TBufferProtocol& reply) const;
};
