#pragma once

#include "plugin/SoyalAccess.h"

#include <QPointer>
#include <functional>

class TDoorCommands;
class TMapDoorHooks;
class TMergeObjects;
class TSystemSettings;

// The one plug-in object the host creates. It makes the features, wires them together and runs
// the host's hooks; the features reach the host, the object list, the service commander and each
// other's shared things through what it offers them as the core's TSoyalAccess.
// What a click on an activity-log row opens, by the first rule that matches the row.
enum class TLogClickAction { None, NewCardFromLog, HostLogRecord, NetworkError, AccessEventInfo };
struct TLogClickRow {
    qint64 UserId = 0;
    int EventCode = 0;
    int ComponentId = 0;
};
// What the account may: the service offers it "SetUserInfo", it reads the host's table "Users",
// and its class as the service numbers them (1 viewer, 2 operator, 3 engineer, 4 administrator).
struct TLogClickRights {
    // An operator looks into why a card was refused; a viewer only watches the log.
    static constexpr quint8 AnalysisClass = 2;
    bool SetUserInfoOffered = false;
    bool ReadsUsers = false;
    quint8 AccountClass = 0;
};
TLogClickAction LogClickAction(const TLogClickRow& row, const TLogClickRights& rights);

class TSoyalAccessPlugin : public TSoyalAccess {
    Q_OBJECT
public:
    TSoyalAccessPlugin(TVeskoraClientPluginInfo* info, IVeskoraClient* client);
    ~TSoyalAccessPlugin() override;

    bool HolidayActionRegistered() const { return m_holidayActionRegistered; }
    int RememberedAnswer() const { return m_rememberedAnswer; }
    const QString& SettingsBasePath() const { return m_settingsBasePath; }
    QObject* HostObject(const QString& name) const override;
    TImageComboItems Departments() const override;

    // --- hooks ---
    void DoConnected() override;
    void DoDisconnected() override;
    void Notify(const QString& name, QObject* data) override;
    void HandleSettings(TRegistry& registry, const QString& basePath, bool saving) override;
    void HandleReplyError(const QString& className, const QString& message, QString& text) override;
    bool HandleActivityLogText(QObject* event, int recordIndex, QObject* dataController) override;
    void DoActivityLogClicked(QObject* view) override;
    std::unique_ptr<TCustomSysObject> HandleObjectCreate(TCustomSysObject* object) override;
    void HandleObjectStatusBeforeChange(TCustomSysObject* object) override;
    void HandleObjectStatusAfterChange(TCustomSysObject* object) override;
    void HandleObjectChanged(TCustomSysObject* object, int action) override;
    void DoSysObjectsLoaded() override;
    void EnumObjectClasses(const TObjectClassCallback& callback) override;
    void HandleObjectSelection(TCustomSysObject* object, bool severalObjects, const TObjectCallback& remove,
                               const TObjectCallback& add, int action) override;
    void UpdateCommands() override;
    void HandleServiceInfo() override;
    void SetPluginOnline(bool online) override;
    void DoMapChanged(QObject* panel) override;
    void HandleMapSection(QObject* panel, TMemoryStream& stream, bool saving) override;
    bool HandleUserDataFree(const QString& name, QObject* object) override;

    // --- rights ---
    bool Grants(const TBarRight& right) const override;
    TBarAccess BarAccess() const override;

    // --- the command layer ---
    void SendUploadSettings(int nodeId, int channelId) override;
    void SendUploadGroups(int channelId, int groupId) override;
    void SendUploadHolidays(int channelId) override;
    void SendNodeUtilities(int objectId, quint8 subCommand) override;
    QString CheckCardNumber(const QString& text) const override;
    void UploadSelectedUser() override;
    void UploadAllUsers(TClientChannel* channel = nullptr, TClientNode* node = nullptr) override;
    void CancelUpload(int channelId) override;
    void StartSearchNet(int channelId, quint8 first, quint8 last) override;
    TSearchNetReply FetchSearchNet(int channelId) override;
    void UploadAllHolidays();
    QString GeneratePin() override;
    void SetDoorState(int nodeId, quint8 state, int openPeriod) override;
    void SetAllDoorsState(quint8 state, int openPeriod, bool exteriorOnly) override;
    void SendCommand(const QString& name, const std::function<void(TBufferProtocol&)>& writePayload,
                     const std::function<void(TBufferProtocol&)>& readReply = {}) override;

    // --- what the features share ---
    IDoorCommands* DoorCommands() const override;
    ITimezoneMenus* TimezoneMenus() const override;

private:
    void LinkLoadedObjects();
    // The retry question of the uploads: true when the operator wants to go on.
    bool AskRetryUpload(const QString& serviceText);
    void OpenTreeBracket();
    void StoreGridLayouts(TRegistry& registry, const QString& key);
    void RestoreGridLayouts(TRegistry& registry, const QString& key);

    bool m_holidayActionRegistered = false;
    int m_rememberedAnswer = 0;
    QString m_settingsBasePath;
    QHash<QString, QPointer<QObject>> m_hostObjects;
};

// The plug-in's objects for the tests and the benchmarks, which may reach everything; the
// features reach the plug-in only through SoyalAccess().
TSoyalAccessPlugin* SoyalPlugin();
TDoorCommands* DoorCommands();
TMergeObjects* MergeObjects();
TMapDoorHooks* MapDoorHooks();
TSystemSettings* SystemSettings();

// The library's single export.
extern "C" Q_DECL_EXPORT void GetPluginInfo(TVeskoraClientPluginInfo* info);
