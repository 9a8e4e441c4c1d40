#pragma once

#include "plugin/SoyalAccess.h"
#include "ui/Bars.h"

#include <QObject>

class TClientNode;
class TCustomSysObject;

// The door commands: the single-door items of the map popup, which the network tree's menu takes
// over for its nodes, and the all-doors and exterior-doors submenus of the object menu. They live
// in the core because the network window and the map doors both use them. At creation their
// items move into the host's menus, and the groups switch them as wholes.
class TDoorCommands : public QObject, public IDoorCommands {
    Q_OBJECT
public:
    explicit TDoorCommands(QObject* parent = nullptr);
    ~TDoorCommands() override;

    // The item of that name; a name it lacks is an internal error.
    TBarItem* Item(const QString& name) const;
    const TBarTable& Items() const { return m_items; }
    TBarItemGroup& grMapControl() { return m_grMapControl; }
    TBarItemGroup& grMainMenu() { return m_grMainMenu; }
    // The door commands in menu order, as the network tree's menu takes them over.
    QList<TBarItem*> DoorCommands() const override { return m_doorCommands; }
    void PrepareDoorCommands(TCustomSysObject* object, bool fromMap = false,
                             const QString& caption = QString()) override;
    // The door node a clicked door command refers to: the one the commands were prepared for,
    // while it still is a door; none for another item.
    TClientNode* FindCommandDoor(TBarItem* item) const;
    // The items of "Kõik uksed" and of "Välisuksed"; another sender is an internal error.
    void bbAllDoorsOpenClick(TBarItem* sender);
    void bbExtArmClick(TBarItem* sender);
    // Enables the items by the commands they send and the rights they need.
    void UpdateEnabled(const TBarAccess& access);
    // The open period of the door commands in seconds; remembers the last one chosen.
    int OpenPeriod() const { return m_openPeriod; }
    void SetOpenPeriod(int seconds) { m_openPeriod = seconds; }

private:
    void MergeIntoHost();
    // The single-door buttons; the tag selects the code (and, for the period items, the period).
    void bbDoorLockClick(TBarItem* sender);
    void bbDoorsSubmenuClick(TBarItem* sender);
    void bbDoorScheduleClick();
    void bbDoorScheduleCloseTodayClick();
    void bbDoorTimezoneClick();
    void SendAllDoors(TBarItem* sender, const QString& prefix, bool exteriorOnly);
    // The period of an open-period item (its row's OpenPeriod); "Muu periood..." asks for it,
    // false when the operator cancels.
    bool OpenPeriodOf(const TBarItem* sender, const QString& subject, int& period);
    TClientNode* DoorNode() const;
    bool IsDoorCommand(const TBarItem* item) const;

    TBarTable m_items{"TDoorCommands"};
    QList<TBarItem*> m_doorCommands;
    TBarItemGroup m_grMapControl{QStringLiteral("grMapControl")};
    TBarItemGroup m_grMainMenu{QStringLiteral("grMainMenu")};
    // The node the door commands were prepared for, by id, and whether for the map.
    int m_doorNodeId = 0;
    bool m_fromMap = false;
    // The heading of the map's popup, empty while it shows none.
    QString m_caption;
    int m_openPeriod = 5;
};
