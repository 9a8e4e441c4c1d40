/*
 * Sends named commands and queries through a transport and decodes query results. A command is
 * started, filled through its payload, executed once and then finished, and m_open owns it all
 * that time. Query needs no such steps: it returns the reply in a stream of its own, which
 * TQueryResult::Read can turn into values.
 */
#include "ServiceCommander.h"

#include "Exceptions.h"

#include <algorithm>

IServiceTransport::~IServiceTransport() = default;

TServiceCommander::~TServiceCommander() = default;

IServiceTransport* TServiceCommander::RequireTransport() const {
    if (!m_transport) throw EVeskoraReplyError(QStringLiteral("Not connected to the service"));
    return m_transport;
}

TServiceCommand* TServiceCommander::StartCommand(const QString& name) {
    m_open.push_back(std::make_unique<TServiceCommand>(name));
    // The pointer stays good while m_open grows, because the vector moves only the unique_ptr.
    return m_open.back().get();
}

TBufferProtocol& TServiceCommander::ExecuteCommand(TServiceCommand* command) {
    if (!command) throw EBugCheckError(QStringLiteral("No command to execute"));
    if (command->m_executed)
        throw EBugCheckError(QStringLiteral("Command %1 was executed already").arg(command->m_name));
    // Set before sending, so a command that failed on the way, even for want of a transport,
    // cannot be sent again.
    command->m_executed = true;
    command->m_reply.Assign(RequireTransport()->ExecuteCommand(command->m_name, command->m_payload.Data()));
    return command->m_reply;
}

// Destroys the command with its reply, ending the reference ExecuteCommand returned; an unknown or
// null pointer does nothing.
void TServiceCommander::FinishCommand(TServiceCommand* command) {
    const auto it =
        std::find_if(m_open.begin(), m_open.end(), [command](const auto& c) { return c.get() == command; });
    if (it != m_open.end()) m_open.erase(it);
}

TBufferProtocol TServiceCommander::Query(const QString& name, const QList<Variant>& params) {
    return TBufferProtocol(RequireTransport()->Query(name, params));
}

TQueryResult TQueryResult::Read(TBufferProtocol& reply) {
    TQueryResult r;
    r.Rows = reply.ReadInt();
    r.Columns = reply.ReadInt();
    if (r.Rows < 0 || r.Columns < 0)
        throw EReadError(QStringLiteral("Invalid query reply size %1 x %2").arg(r.Rows).arg(r.Columns));
    // Widened first, as 70000 x 70000 would overflow an int.
    const qint64 cells = qint64(r.Rows) * r.Columns;
    // Each value takes at least its tag byte, which bounds the count before anything is reserved.
    if (cells > reply.Remaining())
        throw EReadError(QStringLiteral("Query reply of %1 values is longer than its data").arg(cells));
    r.Values.reserve(cells);
    for (qint64 i = 0; i < cells; ++i)
        r.Values.append(reply.ReadVariant());
    return r;
}

void TQueryResult::Write(TBufferProtocol& reply) const {
    reply.WriteInt(Rows);
    reply.WriteInt(Columns);
    for (const Variant& v : Values)
        reply.WriteVariant(v);
}
