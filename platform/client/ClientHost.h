#pragma once

#include "ServiceLink.h"
#include "core/LinkProtocol.h"
#include "core/SysObjectList.h"
#include "ui/HostObjects.h"
#include "ui/PluginDispatcher.h"
#include "ui/ServicePlugin.h"
#include "ui/VeskoraClient.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLibrary;
class TRegistry;
struct TPluginLibrary;

// What the main window's map panel does for the host's map calls.
class IHostMaps {
public:
    virtual ~IHostMaps();
    virtual QObject* Panel() = 0;
    virtual void Prepare() = 0;
    virtual bool Available() = 0;
    virtual QObject* ObjectOf(int objectId) = 0;
    virtual void Show(QObject* mapObject, bool flashing) = 0;
    virtual void StartDrawing(const QString& controlClass) = 0;
};

// The revision the service last reported for each object. The ids of a load (the service numbers
// objects from 1 on) are kept by index, with room made for them when the load starts; any other id
// is hashed. A site's load enters one per object, so it costs no hash and no rehash.
class TRevisionTable {
public:
    // Forgets every revision and makes room by index for the ids a load of count objects has.
    void Reset(qsizetype count = 0) {
        m_dense.assign(count > 0 ? std::size_t(2 * count + 1024) : 0, Unknown);
        m_sparse.clear();
    }
    const qint32* Find(qint32 id) const {
        if (std::size_t(id) < m_dense.size())
            return m_dense[std::size_t(id)] ? &*m_dense[std::size_t(id)] : nullptr;
        const auto it = m_sparse.constFind(id);
        return it == m_sparse.cend() ? nullptr : &*it;
    }
    qint32 Value(qint32 id) const {
        const qint32* revision = Find(id);
        return revision ? *revision : 0;
    }
    void Insert(qint32 id, qint32 revision) {
        if (std::size_t(id) < m_dense.size())
            m_dense[std::size_t(id)] = revision;
        else
            m_sparse.insert(id, revision);
    }
    void Remove(qint32 id) {
        if (std::size_t(id) < m_dense.size())
            m_dense[std::size_t(id)] = Unknown;
        else
            m_sparse.remove(id);
    }

private:
    static constexpr std::optional<qint32> Unknown = std::nullopt;
    std::vector<std::optional<qint32>> m_dense;
    QHash<qint32, qint32> m_sparse;
};

// One activity-log event as the service reported it.
using TLogEventRecord = Link::TLogEvent;

// The host of the workstation: it holds the link to the service, the system objects and the
// plug-ins, and has its dispatcher call the plug-ins' hooks as the service and the operator act.
// The windows register the components plug-ins look up by name and take the pages plug-ins hand
// over.
class TClientHost : public QObject,
                    public IVeskoraClient,
                    public ISysObjectObserver,
                    private IPluginHookFailures {
    Q_OBJECT
public:
    enum class TState { Disconnected, Connecting, Connected };

    explicit TClientHost(QObject* parent = nullptr);
    ~TClientHost() override;

    // --- components ---
    void RegisterObject(const QString& name, QObject* object);
    THostDataset& Users() { return *m_users; }
    THostDataset& UserGroups() { return *m_userGroups; }
    // The department list, by id and name, as read with the users; DepartmentList offers it to
    // the plug-ins' combos sorted by name.
    THostDataset& Departments() { return *m_departments; }
    THostComboItems& DepartmentList() { return *m_departmentList; }
    // The service lets this account store changes of the table (as its last status said).
    bool TableWritable(const QString& table) const { return m_writableTables.contains(table); }
    THostBoolean& EditingUserGroup() { return *m_editingUserGroup; }
    THostBoolean& SelectionChanged() { return *m_selectionChanged; }
    THostIdList& SelectionList() { return *m_selectionList; }

    // --- plug-ins ---
    // Creates the plug-in of a library; false when its record or its creation failed.
    bool AddPlugin(const TPluginLibrary& library);
    // Frees every plug-in; the objects go first, while the plug-ins still hear of it.
    void UnloadPlugins();
    const std::vector<TVeskoraClientServicePlugin*>& Plugins() const { return m_dispatcher.Plugins(); }
    // A log grid's row to every plug-in, and a click on one of its rows.
    void ActivityLogText(QObject* event, int record, QObject* grid) {
        m_dispatcher.ActivityLogText(event, record, grid);
    }
    void ActivityLogClicked(QObject* view) { m_dispatcher.ActivityLogClicked(view); }
    // Where a hook's failure is reported: in the log only (what the service did), or shown to the
    // operator too (what the operator did).
    using THookFailure = TPluginDispatcher::THookFailure;
    // Calls a hook on every plug-in in load order. A plug-in that fails is named in the report and
    // the others are called all the same; false when one failed (a silent abort included).
    template <class TCall>
    bool ForEachPlugin(const char* hook, TCall&& call, THookFailure failure = THookFailure::Log) {
        return m_dispatcher.ForEachPlugin(hook, std::forward<TCall>(call), failure);
    }
    bool NotifyPlugins(const QString& name, QObject* data = nullptr,
                       THookFailure failure = THookFailure::Log) {
        return m_dispatcher.Notify(name, data, failure);
    }

    // --- settings: the host's registry path is "\VeskoraClient" ---
    // Without a file the settings of the application are used.
    void SetSettingsFile(const QString& iniFile) { m_settingsFile = iniFile; }
    void LoadSettings();
    void SaveSettings();
    // The most rows the activity log keeps ("ActivityLog\MaxRows" under the host's path).
    int ActivityLogRows() const { return m_activityLogRows; }
    void SetActivityLogRows(int rows);

    // --- the service ---
    void SetServer(const QString& host, quint16 port, const QString& user, const QString& password);
    // Connects now and keeps trying every RetryInterval until it is connected.
    void Start();
    // Drops the connection and stops retrying.
    void Stop();
    TState State() const { return m_state; }
    QString StateText() const;
    TServiceLink& Link() { return m_link; }
    // Called when a connection attempt fails: it may start a service for the site (or find the one
    // now serving it) and gives the port to try at once, 0 when there is none.
    void SetServiceStarter(std::function<quint16()> start) { m_serviceStarter = std::move(start); }
    // The revision the service last reported for an object; a change is stored with it.
    qint32 Revision(qint32 objectId) const { return m_revisions.Value(objectId); }
    int RetryInterval() const { return m_retry.interval(); }
    void SetRetryInterval(int ms) { m_retry.setInterval(ms); }

    // Where errors go instead of a message box (tests, the screenshot run).
    void SetErrorSink(std::function<void(const QString&)> sink) { m_errorSink = std::move(sink); }
    // Answers the file dialogs instead of showing them (a file to read, or with save one to
    // write; empty for cancelled), as a test or a script chooses.
    using TFileChooser = std::function<QString(bool save, const QString& caption, const QString& filter)>;
    void SetFileChooser(TFileChooser chooser) { m_fileChooser = std::move(chooser); }
    // The windows that host the pages plug-ins hand over and show users and the log.
    std::function<void(const QString& group, const QString& caption, QWidget* page, TClientMemTable* dataset)>
        OnSettingsPage;
    std::function<void(qint64 userId, bool newRecord)> OnOpenUser;
    std::function<void(int objectId)> OnShowHistory;
    std::function<void(qint64 recordId)> OnShowLogRecord;

    // --- IVeskoraClient ---
    QObject* GetObject(const QString& name) override;
    TSysObjectList& SysObjects() override { return m_objects; }
    IServiceTransport* ServiceTransport() override { return &m_link; }
    ITableTransport* TableTransport() override { return &m_link; }
    TUserInfoRec CurrentUser() const override { return m_currentUser; }
    void OpenUser(qint64 userId) override;
    void NewUserRecord() override;
    bool FetchUsers() override;
    std::unique_ptr<TFetchStatus> FetchAllUsers() override;
    void ShowObjectHistory(int objectId) override;
    void ShowLogRecord(qint64 recordId) override;
    void TakeSetUserInfoReply(const QByteArray& reply, bool userGroupMode) override;
    void MapPrepare() override;
    bool MapAvailable() override;
    QObject* MapObjectOf(int objectId) override;
    void ShowMapObject(QObject* mapObject, bool flashing) override;
    void StartDrawing(const QString& controlClass) override;
    // The map panel of the window; the plug-ins get its panel, also those added later.
    void SetMaps(IHostMaps* maps);
    IHostMaps* Maps() const { return m_maps; }
    // Offered by the service to this account (its last status).
    bool CommandOffered(const QString& command) const { return m_offeredCommands.contains(command); }
    void RegisterHolidayAction(const QString& caption, int flags, const QString& key,
                               std::function<void()> handler) override;
    void AddSettingsPage(const QString& group, const QString& caption, QWidget* page,
                         TClientMemTable* dataset) override;
    void ShowError(const QString& message) override;
    void ShowException(const Exception& error) override;
    bool ShowConfirm(const QString& message) override;
    int TaskDialog(const TTaskDialogParams& params) override;
    int ExecuteModal(QDialog* dialog) override;
    QString OpenFileName(const QString& caption, const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& filter) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;

    // --- ISysObjectStore: a working copy goes to the service; its answer comes as a change ---
    void StoreSysObject(TCustomSysObject* object, int action) override;
    void StoreNewSysObjects(const QList<TCustomSysObject*>& objects) override;

    // --- ISysObjectObserver: the dispatcher turns the list's brackets into the plug-ins' hooks ---
    void ObjectBeforeChange(TCustomSysObject* object) override { m_dispatcher.ObjectBeforeChange(object); }
    void ObjectChanged(TCustomSysObject* object, int action) override {
        m_dispatcher.ObjectChanged(object, action);
    }
    void ObjectStatusBeforeChange(TCustomSysObject* object) override {
        m_dispatcher.ObjectStatusBeforeChange(object);
    }
    void ObjectStatusAfterChange(TCustomSysObject* object) override {
        m_dispatcher.ObjectStatusAfterChange(object);
    }

    // The object the host keeps for a record: a plug-in's when its creation hook makes one.
    std::unique_ptr<TCustomSysObject> CreateObject(const Link::TObjectRecord& record);
    static Link::TObjectRecord RecordOf(const TCustomSysObject& object);

signals:
    void StateChanged(TClientHost::TState state);
    // After a full load of the objects and when the service ends a batch of events.
    void ObjectsLoaded();
    void EventsDone();
    void LogEvent(const TLogEventRecord& event);
    void DatasetsLoaded();
    void HolidayActionsChanged();
    void ActivityLogRowsChanged(int rows);
    // A plug-in was added or all went: what they registered (the log's event filters) changed.
    void PluginsChanged();
    // The service's status changed what it offers this account.
    void CommandsOffered();

public:
    struct THolidayAction {
        QString Caption;
        int Flags = 0;
        std::function<void()> Handler;
    };
    const QHash<QString, THolidayAction>& HolidayActions() const { return m_holidayActions; }

private:
    void TryConnect();
    void ConnectionLost(const QString& reason);
    // The plug-ins hear that the service is gone: offline, then disconnected.
    void GoOffline();
    void SetState(TState state);
    // Takes the records: each chunk is let go once its objects are made.
    void LoadObjects(TObjectChunks chunks);
    void LoadDatasets();
    void FillDepartmentList();
    void LoadDataset(THostDataset& dataset, const QString& table);
    void HandleBroadcast(Link::TFrame& frame);
    void ObjectChangedBroadcast(int action, const Link::TObjectRecord& record);
    void ServiceStatusBroadcast(const Link::TServiceStatus& status);
    void ApplySettings(bool saving);
    // --- IPluginHookFailures: logged, and shown when the operator's doing failed ---
    void HookFailed(const QString& plugin, const char* hook, const std::exception& error,
                    THookFailure failure) override;

    TServiceLink m_link;
    TSysObjectList m_objects;
    // Objects the service deleted stay alive until the next load: a dialog may still point at one.
    std::vector<std::unique_ptr<TCustomSysObject>> m_removed;
    // The libraries and registration records of the dispatcher's plug-ins, which outlive them.
    struct TLoadedPlugin {
        std::shared_ptr<QLibrary> Library;
        std::unique_ptr<TVeskoraClientPluginInfo> Info;
    };
    std::vector<TLoadedPlugin> m_plugins;
    TPluginDispatcher m_dispatcher{*this};

    std::unique_ptr<QObject> m_objectsRoot;
    QHash<QString, QPointer<QObject>> m_named;
    THostDataset* m_users = nullptr;
    THostDataset* m_userGroups = nullptr;
    THostDataset* m_departments = nullptr;
    THostComboItems* m_departmentList = nullptr;
    QStringList m_writableTables;
    THostBoolean* m_editingUserGroup = nullptr;
    THostBoolean* m_selectionChanged = nullptr;
    THostIdList* m_selectionList = nullptr;
    QHash<QString, THolidayAction> m_holidayActions;

    QString m_settingsFile;
    int m_activityLogRows = 2000;
    QString m_serverHost;
    quint16 m_serverPort = 0;
    QString m_user;
    QString m_password;
    TState m_state = TState::Disconnected;
    bool m_running = false;
    QTimer m_retry;
    QString m_lastFailure;
    TUserInfoRec m_currentUser;
    std::function<void(const QString&)> m_errorSink;
    TFileChooser m_fileChooser;
    std::function<quint16()> m_serviceStarter;
    TRevisionTable m_revisions;
    IHostMaps* m_maps = nullptr;
    QStringList m_offeredCommands;
    // The revision an object had when another host's change came while a dialog was open: the
    // dialog's input rests on it, so a store from that dialog carries it and is refused as stale.
    struct THeldRevision {
        QPointer<QWidget> Dialog;
        qint32 Revision = 0;
    };
    QHash<qint32, THeldRevision> m_heldRevisions;
};

Q_DECLARE_METATYPE(TLogEventRecord)
