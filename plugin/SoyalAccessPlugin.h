#pragma once

#include "model/AccessCommands.h"
#include "ui/ServicePlugin.h"

#include <QPointer>
#include <functional>

struct TBarAccess;
struct TBarRight;
class TClientChannel;
class TClientNode;
class TMergeObjects;
class TSystemSettings;

// The one plug-in object the host creates. Every part of the plug-in reaches the host, the object
// list, the service commander and the two forms through it.
class TSoyalAccessPlugin : public TVeskoraClientServicePlugin {
    Q_OBJECT
public:
    static constexpr quint8 ComponentIdentifier = 1;
    // The notification code after which every access object shows itself disabled until its next
    // status record.
    static constexpr int ResetStatusCode = 21;

    TSoyalAccessPlugin(TVeskoraClientPluginInfo* info, IVeskoraClient* client);
    ~TSoyalAccessPlugin() override;

    quint8 CardFormat() const { return m_cardFormat; }
    bool SchedulesEnabled() const { return m_schedulesEnabled; }
    bool HolidayActionRegistered() const { return m_holidayActionRegistered; }
    int RememberedAnswer() const { return m_rememberedAnswer; }
    bool GroupsExpanded() const { return m_groupsExpanded; }
    int GroupColumnWidth() const { return m_groupColumnWidth; }
    int DescriptionColumnWidth() const { return m_descriptionColumnWidth; }
    double OverrideDoorsRelativeSize() const { return m_overrideDoorsRelativeSize; }
    // The card privileges frames' view settings; the show-only-selected flag lasts while the
    // plug-in runs.
    void SetGroupsExpanded(bool value) { m_groupsExpanded = value; }
    void SetGroupColumnWidth(int value) { m_groupColumnWidth = value; }
    void SetDescriptionColumnWidth(int value) { m_descriptionColumnWidth = value; }
    void SetOverrideDoorsRelativeSize(double value) { m_overrideDoorsRelativeSize = value; }
    bool ShowOnlySelected() const { return m_showOnlySelected; }
    void SetShowOnlySelected(bool value) { m_showOnlySelected = value; }
    const QString& SettingsBasePath() const { return m_settingsBasePath; }
    QObject* HostObject(const QString& name) const;

    // --- hooks ---
    void DoConnected() override;
    void DoDisconnected() override;
    void Notify(const QString& name, QObject* data) override;
    void HandleSettings(TRegistry& registry, const QString& basePath, bool saving) override;
    void HandleReplyError(const QString& className, const QString& message, QString& text) override;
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

    // --- map doors ---
    // The current map gets its layer "Doors" if it lacks one; that layer is marked as the doors'.
    void EnsureDoorLayer(QObject* panel);
    // Shows or hides the layer "Doors" as bbDoorsVisible says, on a map in run mode.
    void ApplyDoorsVisible();
    // Fills the list of nodes a door can be linked to: door nodes, or every node while offline.
    void RefillDoorChoiceList();
    // The system object behind the current control of the map, when that is a linked door.
    TCustomSysObject* DoorUnderPopup() const;
    void StartDrawingDoor();
    // Asks for a picture file and makes it the default door icons.
    void ChooseDefaultDoorIcons();

    // --- rights ---
    // Whether the account has the right: the service's classes (TAccessInfo) against the class of
    // the host's current user; a table of this component must also be offered as writable.
    bool Grants(const TBarRight& right) const;
    // What the bar tables ask: commands while online and offered, and rights.
    TBarAccess BarAccess() const;

    // --- the command layer ---
    // Each sender writes its payload in the order of its parameters; -1 stands for all.
    void SendUploadSettings(int nodeId, int channelId);
    void SendUploadGroups(int channelId, int groupId);
    void SendUploadHolidays(int channelId);
    // objectId: a node, a channel, or -1 for all channels, by the sub-command (NodeUtility).
    void SendNodeUtilities(int objectId, quint8 subCommand);
    QString CheckCardNumber(const QString& text) const;
    void UploadSelectedUser();
    void UploadAllUsers(TClientChannel* channel = nullptr, TClientNode* node = nullptr);
    void CancelUpload(int channelId);
    void UploadAllHolidays();
    // A new PIN code, as the cell shows it ("%.4d").
    QString GeneratePin();
    void SetDoorState(int nodeId, quint8 state, int openPeriod);
    void SetAllDoorsState(quint8 state, int openPeriod, bool exteriorOnly);
    // Start, payload, execute, reply, and always finish, also when a step raises.
    void SendCommand(const QString& name, const std::function<void(TBufferProtocol&)>& writePayload,
                     const std::function<void(TBufferProtocol&)>& readReply = {});

private:
    void LinkLoadedObjects();
    // The retry question of the uploads: true when the operator wants to go on.
    bool AskRetryUpload(const QString& serviceText);
    void OpenTreeBracket();

    quint8 m_cardFormat = 0;
    bool m_schedulesEnabled = false;
    bool m_holidayActionRegistered = false;
    int m_rememberedAnswer = 0;
    bool m_groupsExpanded = true;
    int m_groupColumnWidth = 0;
    int m_descriptionColumnWidth = 0;
    double m_overrideDoorsRelativeSize = 0;
    bool m_showOnlySelected = false;
    QString m_settingsBasePath;
    QHash<QString, QPointer<QObject>> m_hostObjects;
};

TSoyalAccessPlugin* SoyalPlugin();
TMergeObjects* MergeObjects();
TSystemSettings* SystemSettings();

// The library's single export.
extern "C" Q_DECL_EXPORT void GetPluginInfo(TVeskoraClientPluginInfo* info);
