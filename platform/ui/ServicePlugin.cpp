/*
 * Backs the base object of a plug-in and a list of the live hosts. Host code pushes account,
 * access rules and the service's command, table and query lists into the plug-in, and the
 * availability checks combine them anew at each call. The hooks defined here do nothing, apart
 * from SetPluginOnline, which stores the state and passes on to UpdateCommands.
 */
#include "ServicePlugin.h"

#include "core/Exceptions.h"

#include <vector>

IVeskoraClient::~IVeskoraClient() = default;
TFetchStatus::TFetchStatus() = default;
TFetchStatus::~TFetchStatus() = default;

namespace {
// Oldest first. Hosts are made and go on the main thread only.
std::vector<IVeskoraClient*>& LiveHosts() {
    static std::vector<IVeskoraClient*> hosts;
    return hosts;
}
} // namespace

IVeskoraClient* HostClient() {
    // The host entered last answers. With A and then B entered this gives B, and once B has left
    // it gives A again; with none it gives null.
    const std::vector<IVeskoraClient*>& hosts = LiveHosts();
    return hosts.empty() ? nullptr : hosts.back();
}

void EnterHostClient(IVeskoraClient* client) {
    // Leaving first keeps a client in the list once and moves it to the end if it was there
    // already.
    LeaveHostClient(client);
    LiveHosts().push_back(client);
}

void LeaveHostClient(IVeskoraClient* client) {
    // Erases by value, so a client that never entered changes nothing.
    std::erase(LiveHosts(), client);
}

TVeskoraClientServicePlugin::TVeskoraClientServicePlugin(TVeskoraClientPluginInfo* info,
                                                         IVeskoraClient* client, IServiceTransport* transport,
                                                         quint16 tag1, quint16 tag2)
    : m_tag1(tag1), m_tag2(tag2), m_client(client), m_commander(transport),
      m_componentId(info ? info->ComponentId : 0), m_mapSection(info ? info->ComponentId : 0) {
    // A null info is accepted and gives component 0, but the client is needed on the next line for
    // its table transport.
    if (!client) throw EBugCheckError(QStringLiteral("A plug-in needs its host"));
    m_protocolLink = TClientProtocolLink(client->TableTransport());
}

TVeskoraClientServicePlugin::~TVeskoraClientServicePlugin() = default;

bool TVeskoraClientServicePlugin::CommandAvailable(const QString& name) const {
    // Being offered is not enough: the access rules must also allow the name for this component
    // and account class.
    return m_commands.contains(name) &&
           m_accessInfo.Allows(TAccessInfo::Kind::Command, m_componentId, name, m_accountClass);
}

bool TVeskoraClientServicePlugin::TableWriteAvailable(const QString& table) const {
    return m_writableTables.contains(table) &&
           m_accessInfo.Allows(TAccessInfo::Kind::TableWrite, m_componentId, table, m_accountClass);
}

bool TVeskoraClientServicePlugin::QueryAvailable(const QString& name) const {
    return m_queries.contains(name) &&
           m_accessInfo.Allows(TAccessInfo::Kind::Query, m_componentId, name, m_accountClass);
}

void TVeskoraClientServicePlugin::RegisterEventLogFilter(const QString& groupCaption, const QString& caption,
                                                         const QString& column,
                                                         const QList<quint16>& eventCodes) {
    m_filters.append({groupCaption, caption, column, eventCodes});
}

void TVeskoraClientServicePlugin::SetAccount(quint8 accountClass, const TAccessInfo& info) {
    m_accountClass = accountClass;
    m_accessInfo = info;
}

void TVeskoraClientServicePlugin::SetServiceCommands(const QStringList& commands,
                                                     const QStringList& writableTables) {
    // Both sets are replaced, so names missing from the new lists stop being available.
    m_commands = QSet<QString>(commands.begin(), commands.end());
    m_writableTables = QSet<QString>(writableTables.begin(), writableTables.end());
}

void TVeskoraClientServicePlugin::SetServiceInfoBuffer(const QByteArray& bytes) {
    m_serviceInfo.Assign(bytes);
}

void TVeskoraClientServicePlugin::HandleMapSection(QObject*, TMemoryStream&, bool) {}
void TVeskoraClientServicePlugin::HandleSettings(TRegistry&, const QString&, bool) {}
bool TVeskoraClientServicePlugin::HandleUserDataFree(const QString&, QObject*) {
    return false;
}
bool TVeskoraClientServicePlugin::HandleActivityLogText(QObject*, int, QObject*) {
    return false;
}
void TVeskoraClientServicePlugin::HandleReplyError(const QString&, const QString&, QString&) {}
std::unique_ptr<TCustomSysObject> TVeskoraClientServicePlugin::HandleObjectCreate(TCustomSysObject*) {
    return nullptr;
}
void TVeskoraClientServicePlugin::HandleObjectSelection(TCustomSysObject*, bool, const TObjectCallback&,
                                                        const TObjectCallback&, int) {}
void TVeskoraClientServicePlugin::SetPluginOnline(bool online) {
    // Stored before UpdateCommands, so an override that reads Online() there sees the new state.
    m_online = online;
    UpdateCommands();
}
