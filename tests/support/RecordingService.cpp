/*
 * Answers service commands, queries and table traffic from handlers installed by name, and logs
 * every such call. Each entry point first appends to the shared m_calls list and then looks in the
 * hash for its own kind, so the log keeps one order across all kinds and also holds calls whose
 * handler throws. A handler has to be installed before the call it should answer. Afterwards the
 * log is read back by index, or by name and occurrence.
 */
#include "RecordingService.h"

#include <gtest/gtest.h>

TRecordingService::TRecordingService() = default;
TRecordingService::~TRecordingService() = default;

void TRecordingService::OnCommand(const QString& name, TCommandHandler handler) {
    m_commands.insert(name, std::move(handler));
}

void TRecordingService::OnQuery(const QString& name, TQueryHandler handler) {
    m_queries.insert(name, std::move(handler));
}

void TRecordingService::OnLoadTable(const QString& table, TLoadTableHandler handler) {
    m_loads.insert(table, std::move(handler));
}

void TRecordingService::OnApplyTable(const QString& table, TApplyTableHandler handler) {
    m_applies.insert(table, std::move(handler));
}

QByteArray TRecordingService::ExecuteCommand(const QString& name, const QByteArray& payload) {
    m_calls.append({TRecordedCall::TKind::Command, name, payload, {}});
    const auto it = m_commands.constFind(name);
    // The second test catches a name installed with an empty std::function. Calling that would
    // throw std::bad_function_call, so it is answered like a missing handler.
    if (it == m_commands.constEnd() || !*it) return QByteArray();
    // A copy, so a handler may install or replace handlers while it runs.
    const TCommandHandler handler = *it;
    return handler(payload);
}

QByteArray TRecordingService::Query(const QString& name, const QList<Variant>& params) {
    m_calls.append({TRecordedCall::TKind::Query, name, {}, params});
    TQueryResult result;
    const auto it = m_queries.constFind(name);
    if (it != m_queries.constEnd() && *it) {
        const TQueryHandler handler = *it;
        result = handler(params);
    }
    // The default result takes the same path as a handler's, so the caller decodes both alike.
    TBufferProtocol reply;
    result.Write(reply);
    return reply.Data();
}

TQueryResult TRecordingService::LoadTable(const QString& table, const QList<Variant>& params,
                                          QStringList& columns) {
    m_calls.append({TRecordedCall::TKind::LoadTable, table, {}, params});
    const auto it = m_loads.constFind(table);
    if (it == m_loads.constEnd() || !*it) {
        // The list belongs to the caller, so names left from an earlier load are dropped. A
        // handler gets the list as it is and has to set it itself.
        columns.clear();
        return TQueryResult();
    }
    const TLoadTableHandler handler = *it;
    return handler(params, columns);
}

void TRecordingService::ApplyTable(const QString& table, const QByteArray& changes) {
    m_calls.append({TRecordedCall::TKind::ApplyTable, table, changes, {}});
    const auto it = m_applies.constFind(table);
    if (it == m_applies.constEnd() || !*it) return;
    const TApplyTableHandler handler = *it;
    handler(changes);
}

QStringList TRecordingService::Names() const {
    QStringList names;
    for (const TRecordedCall& call : m_calls)
        names.append(call.Name);
    return names;
}

// Only the name is compared, not the kind: a command and a table that share a name are counted
// together.
int TRecordingService::Count(const QString& name) const {
    int count = 0;
    for (const TRecordedCall& call : m_calls)
        if (call.Name == name) ++count;
    return count;
}

// n drops only on a name match, because && skips the decrement otherwise. For the calls A, B, A
// and n = 1, index 0 takes n to 0 and index 2 is returned.
int TRecordingService::IndexOf(const QString& name, int n) const {
    for (int i = 0; i < m_calls.size(); ++i)
        if (m_calls[i].Name == name && n-- == 0) return i;
    return -1;
}

const TRecordedCall* TRecordingService::CallAt(int index) const {
    if (index < 0 || index >= m_calls.size()) {
        ADD_FAILURE() << "No service call #" << index << " (" << m_calls.size()
                      << " recorded: " << Names().join(QStringLiteral(", ")).toStdString() << ")";
        return nullptr;
    }
    // Points into m_calls, so it is valid only until the list next changes.
    return &m_calls[index];
}

TBufferProtocol TRecordingService::Payload(int index) const {
    const TRecordedCall* call = CallAt(index);
    return call ? TBufferProtocol(call->Payload) : TBufferProtocol();
}

TBufferProtocol TRecordingService::Payload(const QString& name, int n) const {
    const int index = IndexOf(name, n);
    // Reported here with the name, and not passed on as -1, which would add a second failure from
    // CallAt.
    if (index < 0) {
        ADD_FAILURE() << "No service call " << name.toStdString() << " #" << n;
        return TBufferProtocol();
    }
    return Payload(index);
}

QList<Variant> TRecordingService::Params(int index) const {
    const TRecordedCall* call = CallAt(index);
    return call ? call->Params : QList<Variant>();
}

QList<Variant> TRecordingService::Params(const QString& name, int n) const {
    const int index = IndexOf(name, n);
    if (index < 0) {
        ADD_FAILURE() << "No service call " << name.toStdString() << " #" << n;
        return {};
    }
    return Params(index);
}

void TRecordingService::ClearHandlers() {
    m_commands.clear();
    m_queries.clear();
    m_loads.clear();
    m_applies.clear();
}
