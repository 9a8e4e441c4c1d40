#pragma once

#include "UiExport.h"
#include "VeskoraClient.h"
#include "core/AccessInfo.h"
#include "core/BufferProtocol.h"
#include "core/ClientMemTable.h"
#include "core/ServiceCommander.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class TRegistry;
class TMemoryStream;
class TVeskoraClientServicePlugin;

// Gives the host the object of a plug-in: the registration record's class reference.
using TPluginFactory = TVeskoraClientServicePlugin* (*)(struct TVeskoraClientPluginInfo* info,
                                                        IVeskoraClient* client);

// Filled by the plug-in's GetPluginInfo; its layout is the host's.
struct TVeskoraClientPluginInfo {
    quint8 Kind = 0;
    quint8 ComponentId = 0;
    quint8 Flags = 0;
    QString Name;
    QString Version;
    QString Language;
    QString Title;
    QString Description;
    TPluginFactory PluginClass = nullptr;
    quint8 Options = 0;
};

using TGetPluginInfo = void (*)(TVeskoraClientPluginInfo* info);

// What a plug-in of a service component gets from the host and the hooks the host calls on it.
// Every hook of this base does nothing, so a plug-in overrides only what it handles.
class VESKORA_UI_EXPORT TVeskoraClientServicePlugin : public QObject {
    Q_OBJECT
public:
    // The two tags are stored for the host, which gives them their meaning.
    TVeskoraClientServicePlugin(TVeskoraClientPluginInfo* info, IVeskoraClient* client,
                                IServiceTransport* transport, quint16 tag1 = 0, quint16 tag2 = 0);
    ~TVeskoraClientServicePlugin() override;

    IVeskoraClient* Client() const { return m_client; }
    TSysObjectList& SysObjects() const { return m_client->SysObjects(); }
    TServiceCommander& Commander() { return m_commander; }
    IServiceTransport* Transport() const { return m_commander.Transport(); }
    quint8 ComponentId() const { return m_componentId; }
    quint8 AccountClass() const { return m_accountClass; }
    const TAccessInfo& AccessInfo() const { return m_accessInfo; }
    bool Online() const { return m_online; }
    // The host's second availability flag: the service offers this account its queries, so the
    // lists and searches that query it can be used.
    bool Available() const { return m_available; }
    quint8 MapSection() const { return m_mapSection; }
    QObject* MapPanel() const { return m_mapPanel; }
    TBufferProtocol& ServiceInfo() { return m_serviceInfo; }
    // What the plug-in's client tables load and apply through.
    TClientProtocolLink& ProtocolLink() { return m_protocolLink; }

    // Offered by the service (its status) and allowed to this account.
    bool CommandAvailable(const QString& name) const;
    bool TableWriteAvailable(const QString& table) const;
    bool QueryAvailable(const QString& name) const;
    QObject* Client_GetObject(const QString& name) const { return m_client->GetObject(name); }
    void RegisterEventLogFilter(const QString& groupCaption, const QString& caption, const QString& column,
                                const QList<quint16>& eventCodes);
    struct TEventLogFilter {
        QString GroupCaption, Caption, Column;
        QList<quint16> EventCodes;
    };
    const QList<TEventLogFilter>& EventLogFilters() const { return m_filters; }

    // --- set by the host ---
    void SetAccount(quint8 accountClass, const TAccessInfo& info);
    void SetServiceCommands(const QStringList& commands, const QStringList& writableTables);
    void SetServiceQueries(const QStringList& queries) {
        m_queries = QSet<QString>(queries.begin(), queries.end());
    }
    void SetAvailable(bool available) { m_available = available; }
    void SetMapPanel(QObject* panel) { m_mapPanel = panel; }
    void SetServiceInfoBuffer(const QByteArray& bytes);

    // --- hooks, in the host's order ---
    virtual void DoConnected() {}
    virtual void DoConnected2() {}
    virtual void DoDisconnected() {}
    virtual void DoUserClass() {}
    // Another map is shown in the panel (a TVeskoraFlexPanel), or none.
    virtual void DoMapChanged(QObject* panel) { Q_UNUSED(panel); }
    virtual void DoActifityLogFilter() {}
    virtual void Notify(const QString& name, QObject* data) {
        Q_UNUSED(name);
        Q_UNUSED(data);
    }
    // Saving: append the plug-in's section (WriteSectionHeader with MapSection(), then the body).
    // Loading: the stream holds the map's sections; find the plug-in's with MapSectionSeek.
    virtual void HandleMapSection(QObject* panel, TMemoryStream& stream, bool saving);
    // The pointer moved onto a control of the map panel (none: off every control).
    virtual void HandleMapHover(QObject* panel, QObject* control) {
        Q_UNUSED(panel);
        Q_UNUSED(control);
    }
    virtual void HandleSettings(TRegistry& registry, const QString& basePath, bool saving);
    // The panel's user data of this name goes away; true when the plug-in freed the object.
    virtual bool HandleUserDataFree(const QString& name, QObject* object);
    virtual void HandleRegisterBroadcasts() {}
    virtual bool HandleActivityLogText(QObject* event, int recordIndex, QObject* dataController);
    virtual void HandleAlarm() {}
    virtual void HandleReplyError(const QString& className, const QString& message, QString& text);
    virtual void HandleKeyLock() {}
    // The object to keep for one the host read (its type name and component are set); none keeps
    // the host's own.
    virtual std::unique_ptr<TCustomSysObject> HandleObjectCreate(TCustomSysObject* object);
    virtual void HandleObjectStatusBeforeChange(TCustomSysObject*) {}
    virtual void HandleObjectStatusAfterChange(TCustomSysObject*) {}
    virtual void HandleObjectBeforeChange(TCustomSysObject*) {}
    virtual void HandleObjectChanged(TCustomSysObject*, int /*action*/) {}
    virtual void DoSysObjectsLoaded() {}
    using TObjectClassCallback = std::function<void(const QString& caption, const QString& className)>;
    virtual void EnumObjectClasses(const TObjectClassCallback& callback) { Q_UNUSED(callback); }
    using TObjectCallback = std::function<void(TCustomSysObject*)>;
    virtual void HandleObjectSelection(TCustomSysObject* object, bool severalObjects,
                                       const TObjectCallback& remove, const TObjectCallback& add, int action);
    virtual void UpdateCommands() { ServiceStatusChanged(); }
    virtual void HandleServiceInfo() {}
    virtual void ServiceStatusChanged() {}
    virtual void SetPluginOnline(bool online);
    virtual void EvtProgress() {}
    virtual void DoActivityLogClicked(QObject* view) { Q_UNUSED(view); }
    virtual void DoDisplayActivityLog() {}
    virtual void DoSysObjectsCleared() {}

    quint16 Tag1() const { return m_tag1; }
    quint16 Tag2() const { return m_tag2; }

private:
    quint16 m_tag1;
    quint16 m_tag2;
    IVeskoraClient* m_client;
    TServiceCommander m_commander;
    quint8 m_componentId;
    quint8 m_accountClass = 0;
    TAccessInfo m_accessInfo;
    QSet<QString> m_commands;
    QSet<QString> m_writableTables;
    QSet<QString> m_queries;
    bool m_online = false;
    bool m_available = false;
    quint8 m_mapSection;
    QObject* m_mapPanel = nullptr;
    TBufferProtocol m_serviceInfo;
    TClientProtocolLink m_protocolLink;
    QList<TEventLogFilter> m_filters;
};
