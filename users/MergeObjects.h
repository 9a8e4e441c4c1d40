#pragma once

#include "plugin/SoyalAccess.h"
#include "ui/Bars.h"
#include "ui/Forms.h"

#include <QComboBox>
#include <QHash>
#include <QPointer>

class QAction;
class QMenu;
class TCardSearch;
class TCardsPage;
class TClientNode;
class TCustomSysObject;

// The door combo (erDoor): every door node by name, its id as the item's data, refilled on each
// drop-down under the object list's lock.
class TDoorCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TDoorCombo(QWidget* parent = nullptr);
    ~TDoorCombo() override;
    void Refill();
    void showPopup() override;
};

// The plug-in's UI container. It is never shown: at creation its page, toolbar items, menu items
// and drawing action move into the host's windows, and the item groups switch them as wholes.
class TMergeObjects : public TFormBase, public IDoorCommands, public ITimezoneMenus {
    Q_OBJECT
public:
    explicit TMergeObjects(QWidget* parent = nullptr);
    ~TMergeObjects() override;

    // The item of that name; a name it lacks is an internal error.
    TBarItem* Item(const QString& name) const;
    const TBarTable& Items() const { return m_items; }
    TBarItemGroup& grMapControl() { return m_grMapControl; }
    TBarItemGroup& grMainToolbar() { return m_grMainToolbar; }
    TBarItemGroup& grMainMenu() { return m_grMainMenu; }
    TBarItemGroup& grUsersToolbar() { return m_grUsersToolbar; }
    // The door commands in menu order, as the network tree's menu takes them over.
    QList<TBarItem*> DoorCommands() const override { return m_doorCommands; }
    // Shows the door commands that apply to the object: on a door node, its state decides which
    // and how; anything else hides them all. From the map they are hidden too while there is no
    // map panel or its map is being edited.
    void PrepareDoorCommands(TCustomSysObject* object, bool fromMap = false) override;
    // The door node a clicked door command refers to: the one the commands were prepared for,
    // while it still is a door; none for another item.
    TClientNode* FindCommandDoor(TBarItem* item) const;
    // The items of "Kõik uksed" and of "Välisuksed"; another sender is an internal error.
    void bbAllDoorsOpenClick(TBarItem* sender);
    void bbExtArmClick(TBarItem* sender);
    // Enables the items by the commands they send and the rights they need.
    void UpdateEnabled(const TBarAccess& access);
    QWidget* CardsPage() const;
    TCardsPage* Cards() const { return m_cardsPage; }
    TCardSearch* CardSearch() const { return m_cardSearch; }
    // A door combo for a dialog, filled now.
    TDoorCombo* NewDoorCombo(QWidget* parent) const;
    QAction* DrawDoorAction() const;
    // The open period of the door commands in seconds; remembers the last one chosen.
    int OpenPeriod() const { return m_openPeriod; }
    void SetOpenPeriod(int seconds) { m_openPeriod = seconds; }
    // The quick-set menus of the standard timezone frame (bpmTimezoneFrom, bpmTimezoneTo). The
    // frame in use takes their buttons over: each click goes to apply with the button, whose tag
    // holds its value and whose name says its column.
    QMenu* TimezoneMenu(bool to) const override;
    QList<TBarItem*> TimezoneButtons() const;
    void TakeTimezoneButtons(QObject* target, const std::function<void(TBarItem*)>& apply) override;
    bool LargeIcons() const { return m_largeIcons; }
    void SetLargeIcons(bool large) { m_largeIcons = large; }

private:
    void MergeIntoHost();
    void bbUploadUserClick();
    void bbUploadUsersAllClick();
    void bbTimezoneClick();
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
    void bbDoorsVisibleClick();
    void actToolDrawDoorExecute();
    void bbLoadDoorIconsClick();

    TBarTable m_items{"TMergeObjects"};
    QList<TBarItem*> m_doorCommands;
    TBarItemGroup m_grMapControl{QStringLiteral("grMapControl")};
    TBarItemGroup m_grMainToolbar{QStringLiteral("grMainToolbar")};
    TBarItemGroup m_grMainMenu{QStringLiteral("grMainMenu")};
    TBarItemGroup m_grUsersToolbar{QStringLiteral("grUsersToolbar")};
    TCardsPage* m_cardsPage = nullptr;
    TCardSearch* m_cardSearch = nullptr;
    // The node the door commands were prepared for, by id, and whether for the map.
    int m_doorNodeId = 0;
    bool m_fromMap = false;
    TClickHandler m_savedUploadUser;
    TClickHandler m_savedUploadUsersAll;
    int m_openPeriod = 5;
    bool m_largeIcons = false;
};
