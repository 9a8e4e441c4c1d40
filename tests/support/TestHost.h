#pragma once

#include "RecordingService.h"
#include "core/AccessInfo.h"
#include "core/LinkProtocol.h"
#include "core/SysObjectList.h"
#include "ui/HostObjects.h"
#include "ui/PluginDispatcher.h"
#include "ui/ServicePlugin.h"
#include "ui/VeskoraClient.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QTabWidget;
class QToolBar;
class QWidget;

// An object as the service sends it to the host.
using TObjectRecord = Link::TObjectRecord;

// A call of the plug-in to the host's store, as it arrived.
struct TStoreRecord {
    int Id = 0;
    QString ObjectType;
    QString TypeName;
    int Action = 0;
    QByteArray Params;
};

// The host in-process, driven by a test the way an operator and the service would drive the real
// one. Every dialog, confirmation and prompt is answered from the expectations the test gave, in
// order; one that meets none fails the test and is answered as cancelled. While the host lives it
// is the process's HostClient(). The plug-in's hooks come from the dispatcher the workstation uses,
// in its order; a hook's failure is raised to the test.
class TTestHost : public IVeskoraClient, public ISysObjectObserver, private IPluginHookFailures {
public:
    TTestHost();
    ~TTestHost() override;
    TTestHost(const TTestHost&) = delete;
    TTestHost& operator=(const TTestHost&) = delete;

    // --- plug-in lifecycle ---
    // Reads the registration record and creates the plug-in through its factory; a record
    // without a name or factory fails the test and gives none.
    TVeskoraClientServicePlugin* LoadPlugin(TGetPluginInfo getPluginInfo);
    // Frees the plug-in (the object list is emptied first, while the plug-in can still hear it).
    void UnloadPlugin();
    TVeskoraClientServicePlugin* Plugin() const {
        return m_dispatcher.Empty() ? nullptr : m_dispatcher.Plugins().front();
    }
    const TVeskoraClientPluginInfo& PluginInfo() const { return m_info; }
    // Connected as the workstation is after its login: the plug-in hears of it (DoConnected) with
    // the next service status.
    void Connect();
    // The service gone: the plug-in goes offline, then hears it is disconnected.
    void Disconnect();
    // The account comes with the status here, so a test can change it; the first status after
    // Connect connects the plug-in once it knows what is offered, before it goes online.
    void SetServiceStatus(bool online, const QStringList& commands = {},
                          const QStringList& writableTables = {}, quint8 accountClass = 0,
                          const TAccessInfo& access = TAccessInfo());
    // The host's second availability flag (maps and drawing usable).
    void SetAvailable(bool available);
    void SetServiceInfo(const QByteArray& bytes);
    void Notify(const QString& name, QObject* data = nullptr);
    // A log grid showing the event in the record, and the operator's click on a log grid, as the
    // workstation passes them to the plug-ins.
    void ActivityLogText(QObject* event, int record, QObject* grid) {
        m_dispatcher.ActivityLogText(event, record, grid);
    }
    void ActivityLogClicked(QObject* view) { m_dispatcher.ActivityLogClicked(view); }

    TRecordingService& Service() { return m_service; }

    // --- objects as the service delivers them ---
    // The object the host keeps for a record: the plug-in's when its creation hook makes one,
    // else a generic one, with the params read while it is marked load-pending.
    std::unique_ptr<TCustomSysObject> ReadObject(const TObjectRecord& record);
    std::unique_ptr<TCustomSysObject> ReadObject(const QString& objectType, const QString& typeName,
                                                 quint8 componentId, int id, const QString& name,
                                                 bool enabled, const QByteArray& params);
    // A full (re)load: the list is cleared and filled inside the clearing notifications, then the
    // plug-in links what was loaded. Records are made into objects inside, as the workstation does.
    void LoadObjects(std::vector<std::unique_ptr<TCustomSysObject>> objects);
    void LoadObjects(const QList<TObjectRecord>& records);
    // An object that arrives after the load.
    TCustomSysObject* AddObject(std::unique_ptr<TCustomSysObject> object);
    TCustomSysObject* AddObject(const TObjectRecord& record);
    // The service deleting an object: the plug-in is told, then the object leaves the list.
    void RemoveObject(int id);
    // A status record of an object; the batch ends with EventsDone.
    void DeliverStatus(int id, const QByteArray& status, int version = 0);
    // A status frame's body (Link::TStatusBatch), read as the workstation reads it from the link.
    void DeliverStatusBatch(const QByteArray& body);
    void EventsDone();

    // --- the store ---
    // Runs before the store acts; throw (EVeskoraReplyError) to refuse as the service would.
    void OnStore(std::function<void(TCustomSysObject* object, int action)> handler) {
        m_storeHandler = std::move(handler);
    }
    const QList<TStoreRecord>& Stored() const { return m_stored; }
    // How many batches of new objects came (StoreNewSysObjects), and the size of each.
    const QList<int>& StoredBatches() const { return m_batches; }

    // --- scripted answers, consumed in order ---
    // match: a part of the title or of the text.
    void ExpectTaskDialog(const QString& match, int result);
    void ExpectConfirm(const QString& match, bool answer);
    // match: the dialog's objectName or (a base of) its class name. The script returns the result,
    // or closes the dialog itself (accept, reject, done), and then the dialog's result counts.
    void ExpectModal(const QString& match, std::function<int(QDialog*)> script);
    // match: a part of the caption or the prompt; no value cancels.
    void ExpectInput(const QString& match, std::optional<QString> value);
    // match: a part of the caption or the filter; an empty name cancels.
    void ExpectOpenFile(const QString& match, const QString& fileName);
    void ExpectSaveFile(const QString& match, const QString& fileName);
    int PendingExpectations() const { return int(m_expected.size()); }
    // Fails the test for every expectation left unanswered, and forgets them. The destructor
    // runs it too.
    void VerifyExpectations();

    // --- what was shown ---
    const QStringList& Errors() const { return m_errors; }
    // Every dialog, confirmation, task dialog and prompt in order, as "Kind: text".
    const QStringList& Prompts() const { return m_prompts; }
    const QList<TTaskDialogParams>& TaskDialogs() const { return m_taskDialogs; }
    // Host calls without an answer of their own (maps, users, history, actions, pages).
    const QStringList& Calls() const { return m_calls; }
    void ClearLog();

    // --- host components ---
    // Does not take the object; a name given again replaces the earlier one.
    void RegisterObject(const QString& name, QObject* object);
    QToolBar* ToolBar(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    QTabWidget* UserPages() const { return m_userPages; }
    TMemTable& Users() { return m_users->Table; }
    TMemTable& UserGroups() { return m_userGroups->Table; }
    THostBoolean& EditingUserGroup() { return *m_editingUserGroup; }
    THostBoolean& UserGroupsSelectionChanged() { return *m_selectionChanged; }
    THostIdList& UserGroupsSelectionList() { return *m_selectionList; }

    struct THolidayAction {
        QString Caption;
        int Flags = 0;
        std::function<void()> Handler;
    };
    const QHash<QString, THolidayAction>& HolidayActions() const { return m_holidayActions; }
    struct TSettingsPage {
        QString Group, Caption;
        QPointer<QWidget> Page;
        TClientMemTable* Dataset = nullptr;
    };
    const QList<TSettingsPage>& SettingsPages() const { return m_settingsPages; }
    const QList<QByteArray>& SetUserInfoReplies() const { return m_userInfoReplies; }

    // Answers of the host's own queries.
    void SetCurrentUser(const TUserInfoRec& user) { m_currentUser = user; }
    void SetFetchUsersResult(bool ok) { m_fetchUsersResult = ok; }
    // What FetchAllUsers() returns, in this order; a failure set instead is raised by it.
    void SetAllUsers(QList<std::pair<qint64, QString>> users) { m_allUsers = std::move(users); }
    void SetAllUsersFailure(std::function<void()> raise) { m_allUsersFailure = std::move(raise); }
    void SetMapAvailable(bool available) { m_mapAvailable = available; }
    void SetMapObject(int objectId, QObject* mapObject) { m_mapObjects.insert(objectId, mapObject); }

    // --- IVeskoraClient ---
    QObject* GetObject(const QString& name) override;
    TSysObjectList& SysObjects() override { return m_objects; }
    IServiceTransport* ServiceTransport() override { return &m_service; }
    ITableTransport* TableTransport() override { return &m_service; }
    TUserInfoRec CurrentUser() const override { return m_currentUser; }
    void OpenUser(qint64 userId) override;
    void NewUserRecord() override;
    bool FetchUsers() override;
    std::unique_ptr<TFetchStatus> FetchAllUsers() override;
    void ShowObjectHistory(int objectId) override;
    void ShowLogRecord(qint64 recordId) override;
    void TakeSetUserInfoReply(const QByteArray& reply, bool userGroupMode) override;
    void MapPrepare() override;
    bool MapAvailable() override { return m_mapAvailable; }
    QObject* MapObjectOf(int objectId) override;
    void ShowMapObject(QObject* mapObject, bool flashing) override;
    void StartDrawing(const QString& controlClass) override;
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

    // --- ISysObjectStore ---
    // Recorded, offered to the store handler, then done as the service would: a changed copy is
    // applied to the object in the list, a new object is copied into it, a deleted one leaves it.
    void StoreSysObject(TCustomSysObject* object, int action) override;
    // As the service does: all or none, place holders replaced by the ids given, masters too.
    void StoreNewSysObjects(const QList<TCustomSysObject*>& objects) override;

    // --- ISysObjectObserver: the dispatcher turns the list's brackets into the plug-in's hooks ---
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

private:
    struct TExpectation {
        enum class TKind { TaskDialog, Confirm, Modal, Input, OpenFile, SaveFile };
        TExpectation(TKind kind, QString match) : Kind(kind), Match(std::move(match)) {}
        TKind Kind;
        QString Match;
        int Result = 0;
        std::function<int(QDialog*)> Script;
        std::optional<QString> Value;
        QString Describe() const;
    };
    // The next expectation when it is of this kind and accepts the shown texts; else the test
    // fails naming what was shown, and the expectation stays for what comes later.
    std::optional<TExpectation> Take(TExpectation::TKind kind, const QString& shown,
                                     const std::function<bool(const TExpectation&)>& accepts);
    void ApplyStore(TCustomSysObject* object, int action);
    // A failing hook fails where the test called it, as if it had called the plug-in itself.
    void HookFailed(const QString& plugin, const char* hook, const std::exception& error,
                    THookFailure failure) override;
    std::unique_ptr<TCustomSysObject> CopyOf(const TCustomSysObject& object) const;

    TRecordingService m_service;
    TSysObjectList m_objects;
    TBufferProtocol m_statusReader;
    // Objects the store deleted stay alive until the host goes: the service's deletion would
    // arrive after the plug-in's call returned, so the caller may still hold its pointer.
    std::vector<std::unique_ptr<TCustomSysObject>> m_removed;
    TVeskoraClientPluginInfo m_info;
    TPluginDispatcher m_dispatcher{*this};

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QObject> m_objectsRoot;
    QHash<QString, QPointer<QObject>> m_named;
    QTabWidget* m_userPages = nullptr;
    THostDataset* m_users = nullptr;
    THostDataset* m_userGroups = nullptr;
    THostBoolean* m_editingUserGroup = nullptr;
    THostBoolean* m_selectionChanged = nullptr;
    THostIdList* m_selectionList = nullptr;

    std::deque<TExpectation> m_expected;
    std::function<void(TCustomSysObject*, int)> m_storeHandler;
    QList<TStoreRecord> m_stored;
    QList<int> m_batches;
    QStringList m_errors;
    QStringList m_prompts;
    QList<TTaskDialogParams> m_taskDialogs;
    QStringList m_calls;
    QHash<QString, THolidayAction> m_holidayActions;
    QList<TSettingsPage> m_settingsPages;
    QList<QByteArray> m_userInfoReplies;
    QHash<int, QPointer<QObject>> m_mapObjects;
    TUserInfoRec m_currentUser;
    bool m_fetchUsersResult = true;
    QList<std::pair<qint64, QString>> m_allUsers;
    std::function<void()> m_allUsersFailure;
    bool m_mapAvailable = false;
};
