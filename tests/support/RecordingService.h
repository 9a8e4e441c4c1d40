#pragma once

#include "core/BufferProtocol.h"
#include "core/ClientMemTable.h"
#include "core/ServiceCommander.h"
#include "core/Variant.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One call that reached the service, as it was sent.
struct TRecordedCall {
    enum class TKind { Command, Query, LoadTable, ApplyTable };
    TKind Kind = TKind::Command;
    QString Name;
    // Command payload or table change batch.
    QByteArray Payload;
    // Query or table-load parameters.
    QList<Variant> Params;
};

// Stands in for the access service: every command, query and table call is kept in order, and
// the answers come from handlers the test installs per name. A handler refuses by throwing
// EVeskoraReplyError, which reaches the plug-in as the service's refusal would. The call is
// recorded before its handler runs, so refused calls are in the record too.
class TRecordingService : public IServiceTransport, public ITableTransport {
public:
    using TCommandHandler = std::function<QByteArray(const QByteArray& payload)>;
    using TQueryHandler = std::function<TQueryResult(const QList<Variant>& params)>;
    using TLoadTableHandler = std::function<TQueryResult(const QList<Variant>& params, QStringList& columns)>;
    using TApplyTableHandler = std::function<void(const QByteArray& changes)>;

    TRecordingService();
    ~TRecordingService() override;

    // Without a handler a command answers an empty reply, a query and a table load 0 rows, and
    // an applied batch is taken.
    void OnCommand(const QString& name, TCommandHandler handler);
    void OnQuery(const QString& name, TQueryHandler handler);
    void OnLoadTable(const QString& table, TLoadTableHandler handler);
    void OnApplyTable(const QString& table, TApplyTableHandler handler);

    QByteArray ExecuteCommand(const QString& name, const QByteArray& payload) override;
    QByteArray Query(const QString& name, const QList<Variant>& params) override;
    TQueryResult LoadTable(const QString& table, const QList<Variant>& params, QStringList& columns) override;
    void ApplyTable(const QString& table, const QByteArray& changes) override;

    const QList<TRecordedCall>& Calls() const { return m_calls; }
    // The names in call order, for asserting a whole sequence at once.
    QStringList Names() const;
    int Count(const QString& name) const;
    // Index in Calls() of the n-th call of that name, -1 when there is none.
    int IndexOf(const QString& name, int n = 0) const;
    // The payload of a call, rewound for reading; a wrong index fails the test and gives an
    // empty buffer.
    TBufferProtocol Payload(int index) const;
    TBufferProtocol Payload(const QString& name, int n = 0) const;
    QList<Variant> Params(int index) const;
    QList<Variant> Params(const QString& name, int n = 0) const;
    // Forgets the record; the handlers stay.
    void Clear() { m_calls.clear(); }
    void ClearHandlers();

private:
    const TRecordedCall* CallAt(int index) const;

    QList<TRecordedCall> m_calls;
    QHash<QString, TCommandHandler> m_commands;
    QHash<QString, TQueryHandler> m_queries;
    QHash<QString, TLoadTableHandler> m_loads;
    QHash<QString, TApplyTableHandler> m_applies;
};
