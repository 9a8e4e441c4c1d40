#include "PluginDispatcher.h"

#include "HostObjectReader.h"
#include "core/Exceptions.h"

IPluginHookFailures::~IPluginHookFailures() = default;

TPluginDispatcher::TPluginDispatcher(IPluginHookFailures& failures) : m_failures(failures) {}

TPluginDispatcher::~TPluginDispatcher() {
    Clear();
}

// --- the plug-ins --------------------------------------------------------------------------------

TVeskoraClientServicePlugin* TPluginDispatcher::Add(std::unique_ptr<TVeskoraClientServicePlugin> plugin,
                                                    const QString& name) {
    TVeskoraClientServicePlugin* added = plugin.get();
    if (!added) return nullptr;
    m_entries.push_back({std::move(plugin), name});
    m_plugins.push_back(added);
    return added;
}

void TPluginDispatcher::Clear() {
    std::vector<TEntry> leaving = std::move(m_entries);
    m_entries.clear();
    m_plugins.clear();
    while (!leaving.empty())
        leaving.pop_back();
}

QString TPluginDispatcher::NameOf(const TVeskoraClientServicePlugin* plugin) const {
    // Looked up when a hook failed, not copied before each call: the status hooks run twice for
    // every record of a storm. The list may have changed while the hook ran.
    for (const TEntry& entry : m_entries)
        if (entry.Plugin.get() == plugin) return entry.Name;
    return QStringLiteral("?");
}

void TPluginDispatcher::Failed(TVeskoraClientServicePlugin* plugin, const char* hook,
                               const std::exception& error, THookFailure failure) {
    m_failures.HookFailed(NameOf(plugin), hook, error, failure);
}

bool TPluginDispatcher::Notify(const QString& name, QObject* data, THookFailure failure) {
    const QByteArray hook = "Notify " + name.toUtf8();
    return ForEachPlugin(
        hook.constData(), [&](TVeskoraClientServicePlugin& p) { p.Notify(name, data); }, failure);
}

// --- the connection ------------------------------------------------------------------------------

void TPluginDispatcher::SetAccount(quint8 accountClass, const TAccessInfo& access) {
    ForEachPlugin("SetAccount", [&](TVeskoraClientServicePlugin& p) { p.SetAccount(accountClass, access); });
}

void TPluginDispatcher::Connected() {
    m_connected = true;
    m_connectedTold = false;
}

void TPluginDispatcher::ServiceInfo(const QByteArray& record) {
    ForEachPlugin("HandleServiceInfo", [&](TVeskoraClientServicePlugin& p) {
        p.SetServiceInfoBuffer(record);
        p.HandleServiceInfo();
    });
}

void TPluginDispatcher::Disconnected() {
    m_connected = false;
    m_connectedTold = false;
    ForEachPlugin("DoDisconnected", [](TVeskoraClientServicePlugin& p) {
        p.SetAvailable(false);
        p.SetPluginOnline(false);
        p.DoDisconnected();
    });
}

// --- objects -------------------------------------------------------------------------------------

std::unique_ptr<TCustomSysObject> TPluginDispatcher::CreateObject(const Link::TObjectRecord& record) {
    return ReadHostObject(
        [this](TCustomSysObject* generic) {
            std::unique_ptr<TCustomSysObject> made;
            ForEachPlugin("HandleObjectCreate", [&](TVeskoraClientServicePlugin& p) {
                if (!made) made = p.HandleObjectCreate(generic);
            });
            return made;
        },
        record);
}

void TPluginDispatcher::BeginLoad() {
    Notify(QStringLiteral("SysObjectsBeginClearing"));
}

void TPluginDispatcher::EndLoad() {
    Notify(QStringLiteral("SysObjectsEndClearing"));
}

void TPluginDispatcher::EndLoadFailed() noexcept {
    try {
        EndLoad();
    } catch (...) {
        // The load's own failure is the one that goes on.
    }
}

QString TPluginDispatcher::ErrorText(const Exception& error) {
    QString text = error.Message();
    if (dynamic_cast<const EVeskoraReplyError*>(&error))
        ForEachPlugin("HandleReplyError", [&](TVeskoraClientServicePlugin& p) {
            p.HandleReplyError(QString::fromLatin1(error.ClassName()), error.Message(), text);
        });
    return text;
}
