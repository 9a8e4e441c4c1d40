#pragma once

#include "model/AccessCommands.h"
#include "ui/ServicePlugin.h"
#include "ui/TreeList.h"

#include <QHash>
#include <functional>

class QMenu;
class TBarItem;
struct TBarAccess;
struct TBarRight;
class TClientChannel;
class TClientNode;
class TCustomSysObject;

// The door commands of the map popup, which the network tree's menu takes over for its nodes.
class IDoorCommands {
public:
    virtual ~IDoorCommands() = default;
    // The door commands in menu order.
    virtual QList<TBarItem*> DoorCommands() const = 0;
    // Shows the door commands that apply to the object: on a door node, its state decides which
    // and how; anything else hides them all. From the map they are hidden too while there is no
    // map panel or its map is being edited. A caption (the map door's name) heads the map's
    // popup while the commands show there.
    virtual void PrepareDoorCommands(TCustomSysObject* object, bool fromMap = false,
                                     const QString& caption = QString()) = 0;
};

// The quick-set menus of the standard timezone frame. The frame in use takes their buttons over:
// each click goes to apply with the button, whose tag holds its value.
class ITimezoneMenus {
public:
    virtual ~ITimezoneMenus() = default;
    virtual QMenu* TimezoneMenu(bool to) const = 0;
    virtual void TakeTimezoneButtons(QObject* target, const std::function<void(TBarItem*)>& apply) = 0;
};

// What the plug-in's core offers the features: the host, the object list and the service through
// the plug-in's base, the command layer, the rights, the operator's view settings and the things
// the features share. The features meet only here; the composition makes the one object.
class TSoyalAccess : public TVeskoraClientServicePlugin {
public:
    static constexpr quint8 ComponentIdentifier = 1;
    // The notification code after which every access object shows itself disabled until its next
    // status record.
    static constexpr int ResetStatusCode = 21;
    // The PIN code of a new card until the workstation's setting "Default card code" says another.
    static constexpr int FactoryCardCode = 5860;

    using TVeskoraClientServicePlugin::TVeskoraClientServicePlugin;

    quint8 CardFormat() const { return m_cardFormat; }
    bool SchedulesEnabled() const { return m_schedulesEnabled; }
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
    // The PIN code every new card starts with: the workstation's setting.
    int DefaultCardCode() const { return m_defaultCardCode; }
    bool ShowOnlySelected() const { return m_showOnlySelected; }
    void SetShowOnlySelected(bool value) { m_showOnlySelected = value; }
    virtual QObject* HostObject(const QString& name) const = 0;
    // The site's departments as the host lists them ("icDepartment"): each name with its id as
    // the value, in the host's order.
    virtual TImageComboItems Departments() const = 0;
    // The layouts of the dialogs' grids as the settings keep them under "Grids", by name; empty
    // when none is kept.
    QString GridLayout(const QString& name) const { return m_gridLayouts.value(name); }
    void SetGridLayout(const QString& name, const QString& layout) { m_gridLayouts.insert(name, layout); }

    // --- rights ---
    // Whether the account has the right: the service's classes (TAccessInfo) against the class of
    // the host's current user; a table of this component must also be offered as writable.
    virtual bool Grants(const TBarRight& right) const = 0;
    // What the bar tables ask: commands while online and offered, and rights.
    virtual TBarAccess BarAccess() const = 0;

    // --- the command layer ---
    // Each sender writes its payload in the order of its parameters; -1 stands for all.
    virtual void SendUploadSettings(int nodeId, int channelId) = 0;
    virtual void SendUploadGroups(int channelId, int groupId) = 0;
    virtual void SendUploadHolidays(int channelId) = 0;
    // objectId: a node, a channel, or -1 for all channels, by the sub-command (NodeUtility).
    virtual void SendNodeUtilities(int objectId, quint8 subCommand) = 0;
    virtual QString CheckCardNumber(const QString& text) const = 0;
    virtual void UploadSelectedUser() = 0;
    virtual void UploadAllUsers(TClientChannel* channel = nullptr, TClientNode* node = nullptr) = 0;
    virtual void CancelUpload(int channelId) = 0;
    // "SearchNet": first and last 0 search until the first time-out; the fetch gives what the
    // channel's last search found.
    virtual void StartSearchNet(int channelId, quint8 first, quint8 last) = 0;
    virtual TSearchNetReply FetchSearchNet(int channelId) = 0;
    // A new PIN code, as the cell shows it ("%.4d").
    virtual QString GeneratePin() = 0;
    virtual void SetDoorState(int nodeId, quint8 state, int openPeriod) = 0;
    virtual void SetAllDoorsState(quint8 state, int openPeriod, bool exteriorOnly) = 0;
    // Start, payload, execute, reply, and always finish, also when a step raises.
    virtual void SendCommand(const QString& name, const std::function<void(TBufferProtocol&)>& writePayload,
                             const std::function<void(TBufferProtocol&)>& readReply = {}) = 0;

    // --- what the features share; none before the composition has made them ---
    virtual IDoorCommands* DoorCommands() const = 0;
    virtual ITimezoneMenus* TimezoneMenus() const = 0;

protected:
    quint8 m_cardFormat = 0;
    bool m_schedulesEnabled = false;
    bool m_groupsExpanded = true;
    int m_groupColumnWidth = 0;
    int m_descriptionColumnWidth = 0;
    double m_overrideDoorsRelativeSize = 0;
    bool m_showOnlySelected = false;
    int m_defaultCardCode = FactoryCardCode;
    QHash<QString, QString> m_gridLayouts;
};

// The plug-in as the core hands it to the features: set by the composition while its plug-in
// object lives, none otherwise.
TSoyalAccess* SoyalAccess();
void SetSoyalAccess(TSoyalAccess* access);
