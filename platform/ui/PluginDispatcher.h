#pragma once

#include "ServicePlugin.h"
#include "UiExport.h"
#include "core/AccessInfo.h"
#include "core/LinkProtocol.h"
#include "core/SysObject.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

class Exception;

// How a host takes a hook that failed in one of its plug-ins. The dispatcher names the plug-in
// and the hook; whether it is logged, shown, passed over (a silent abort) or raised again is the
// host's to say.
class VESKORA_UI_EXPORT IPluginHookFailures {
public:
    // Where a failure belongs: in the log only (what the service did), or shown to the operator
    // too (what the operator did).
    enum class THookFailure { Log, Show };
    virtual ~IPluginHookFailures();
    // Called while error is being handled, so that a host may raise it again with "throw;".
    virtual void HookFailed(const QString& plugin, const char* hook, const std::exception& error,
                            THookFailure failure) = 0;
};

// The plug-ins of a host and the order in which their hooks are called. A host owns one and
// passes on to it what the service and the operator do; every host calls the hooks in the same
// order because only this class spells it out:
//   SetAccount (logged in)
//   the load: Notify SysObjectsBeginClearing, DoSysObjectsCleared, HandleObjectCreate per object,
//     DoSysObjectsLoaded, Notify SysObjectsEndClearing
//   a service status: what it offers, then at the first one after Connected DoConnected and
//     DoConnected2, then SetPluginOnline and UpdateCommands
//   the service information: HandleServiceInfo
//   status records: HandleObjectStatusBeforeChange / AfterChange per object, closed by Notify
//     EventsDone
//   disconnected: offline (SetAvailable, SetPluginOnline false), then DoDisconnected.
// DoConnected waits for the first status because a plug-in decides there from what the service
// offers (the holiday action is registered only when the service offers its command).
//
// Every status record passes through here twice, so the calls are templates: no std::function
// and nothing allocated per call; the failure path is out of line.
class VESKORA_UI_EXPORT TPluginDispatcher final : public ISysObjectObserver {
public:
    using THookFailure = IPluginHookFailures::THookFailure;

    explicit TPluginDispatcher(IPluginHookFailures& failures);
    ~TPluginDispatcher() override;
    TPluginDispatcher(const TPluginDispatcher&) = delete;
    TPluginDispatcher& operator=(const TPluginDispatcher&) = delete;

    // --- the plug-ins, in load order ---
    TVeskoraClientServicePlugin* Add(std::unique_ptr<TVeskoraClientServicePlugin> plugin,
                                     const QString& name);
    // Frees every plug-in, the last loaded first. While they go the list is empty already, so a
    // hook called from a destructor reaches none of them.
    void Clear();
    const std::vector<TVeskoraClientServicePlugin*>& Plugins() const { return m_plugins; }
    bool Empty() const { return m_plugins.empty(); }
    // The name it was added with; "?" for one that is not (or no longer) in the list.
    QString NameOf(const TVeskoraClientServicePlugin* plugin) const;

    // Calls a hook on every plug-in in load order. A plug-in that fails is reported to the host
    // by name and the others are called all the same; false when one failed.
    template <class TCall>
    bool ForEachPlugin(const char* hook, TCall&& call, THookFailure failure = THookFailure::Log) {
        bool allDone = true;
        // By index: a hook may run an event loop in which plug-ins are added.
        for (std::size_t i = 0; i < m_plugins.size(); ++i) {
            TVeskoraClientServicePlugin* plugin = m_plugins[i];
            try {
                call(*plugin);
            } catch (const std::exception& error) {
                allDone = false;
                Failed(plugin, hook, error, failure);
            }
        }
        return allDone;
    }
    bool Notify(const QString& name, QObject* data = nullptr, THookFailure failure = THookFailure::Log);

    // --- the connection ---
    // The account the host logged in with.
    void SetAccount(quint8 accountClass, const TAccessInfo& access);
    // The host is connected; the plug-ins hear of it with the service status that follows.
    void Connected();
    // A status of the service: offer(plugin) gives each plug-in what the service offers; then the
    // first status since Connected connects the plug-ins; then each goes online or offline and
    // updates its commands, also when the online state stayed (the offer may have changed).
    template <class TOffer> void ServiceStatus(bool online, TOffer&& offer) {
        ForEachPlugin("SetServiceCommands", offer);
        if (m_connected && !m_connectedTold) {
            m_connectedTold = true;
            ForEachPlugin("DoConnected", [](TVeskoraClientServicePlugin& p) {
                p.DoConnected();
                p.DoConnected2();
            });
        }
        ForEachPlugin("UpdateCommands", [online](TVeskoraClientServicePlugin& p) {
            p.SetPluginOnline(online);
            p.UpdateCommands();
        });
    }
    void ServiceInfo(const QByteArray& record);
    // The service is gone: the plug-ins go offline, then are disconnected.
    void Disconnected();

    // --- the activity log ---
    // Every plug-in fills what it knows of the event into the record of a log grid (the host's
    // activity-log view or another grid of log rows).
    void ActivityLogText(QObject* event, int record, QObject* grid) {
        ForEachPlugin("HandleActivityLogText",
                      [&](TVeskoraClientServicePlugin& p) { p.HandleActivityLogText(event, record, grid); });
    }
    // The operator clicked a row of a log grid: what a plug-in opens for it and what fails is the
    // operator's doing.
    void ActivityLogClicked(QObject* view) {
        ForEachPlugin(
            "DoActivityLogClicked", [view](TVeskoraClientServicePlugin& p) { p.DoActivityLogClicked(view); },
            THookFailure::Show);
    }

    // --- objects ---
    // The object a host keeps for a record (ReadHostObject): the first plug-in's that makes one for
    // it, else a generic one; a plug-in that fails is passed over.
    std::unique_ptr<TCustomSysObject> CreateObject(const Link::TObjectRecord& record);
    // A full load inside the clearing notifications, whose end comes also when the load fails:
    // clear() empties the host's list, the plug-ins hear it is empty, fill() adds the objects
    // (made with CreateObject), the plug-ins link what was loaded, and loaded() runs last inside.
    template <class TClear, class TFill, class TLoaded>
    void LoadObjects(TClear&& clear, TFill&& fill, TLoaded&& loaded) {
        BeginLoad();
        try {
            clear();
            ForEachPlugin("DoSysObjectsCleared",
                          [](TVeskoraClientServicePlugin& p) { p.DoSysObjectsCleared(); });
            fill();
            ForEachPlugin("DoSysObjectsLoaded",
                          [](TVeskoraClientServicePlugin& p) { p.DoSysObjectsLoaded(); });
            loaded();
        } catch (...) {
            EndLoadFailed();
            throw;
        }
        EndLoad();
    }
    template <class TClear, class TFill> void LoadObjects(TClear&& clear, TFill&& fill) {
        LoadObjects(std::forward<TClear>(clear), std::forward<TFill>(fill), [] {});
    }
    // The text a host shows for an error: a refusal of the service put in words by the plug-ins.
    QString ErrorText(const Exception& error);

    // --- ISysObjectObserver: the list's brackets become the plug-ins' hooks ---
    void ObjectBeforeChange(TCustomSysObject* object) override {
        ForEachPlugin("HandleObjectBeforeChange",
                      [object](TVeskoraClientServicePlugin& p) { p.HandleObjectBeforeChange(object); });
    }
    void ObjectChanged(TCustomSysObject* object, int action) override {
        ForEachPlugin("HandleObjectChanged", [object, action](TVeskoraClientServicePlugin& p) {
            p.HandleObjectChanged(object, action);
        });
    }
    void ObjectStatusBeforeChange(TCustomSysObject* object) override {
        ForEachPlugin("HandleObjectStatusBeforeChange",
                      [object](TVeskoraClientServicePlugin& p) { p.HandleObjectStatusBeforeChange(object); });
    }
    void ObjectStatusAfterChange(TCustomSysObject* object) override {
        ForEachPlugin("HandleObjectStatusAfterChange",
                      [object](TVeskoraClientServicePlugin& p) { p.HandleObjectStatusAfterChange(object); });
    }

private:
    void Failed(TVeskoraClientServicePlugin* plugin, const char* hook, const std::exception& error,
                THookFailure failure);
    void BeginLoad();
    void EndLoad();
    // The end of a load that failed: its own failure does not hide the load's.
    void EndLoadFailed() noexcept;

    struct TEntry {
        std::unique_ptr<TVeskoraClientServicePlugin> Plugin;
        QString Name;
    };
    IPluginHookFailures& m_failures;
    std::vector<TVeskoraClientServicePlugin*> m_plugins;
    std::vector<TEntry> m_entries;
    bool m_connected = false;
    bool m_connectedTold = false;
};
