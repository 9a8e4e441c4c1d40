#pragma once

#include "plugin/SoyalAccess.h"
#include "ui/Bars.h"
#include "ui/Forms.h"

#include <QComboBox>
#include <QPointer>

class QMenu;
class TCardSearch;
class TCardsPage;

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

// The plug-in's UI container for the users: the cards page, the card import, upload and search
// items of the users' bar, and the quick-set menus of the timezone frames. It is never shown: at
// creation its page and items move into the host's windows, and grUsersToolbar switches them.
class TMergeObjects : public TFormBase, public ITimezoneMenus {
    Q_OBJECT
public:
    explicit TMergeObjects(QWidget* parent = nullptr);
    ~TMergeObjects() override;

    // The item of that name; a name it lacks is an internal error.
    TBarItem* Item(const QString& name) const;
    const TBarTable& Items() const { return m_items; }
    TBarItemGroup& grUsersToolbar() { return m_grUsersToolbar; }
    // Enables the items by the commands they send and the rights they need.
    void UpdateEnabled(const TBarAccess& access);
    QWidget* CardsPage() const;
    TCardsPage* Cards() const { return m_cardsPage; }
    TCardSearch* CardSearch() const { return m_cardSearch; }
    // A door combo for a dialog, filled now.
    TDoorCombo* NewDoorCombo(QWidget* parent) const;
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
    void bbUsersImportClick();
    void bbUploadUserClick();
    void bbUploadUsersAllClick();
    void bbTimezoneClick();

    TBarTable m_items{"TMergeObjects"};
    TBarItemGroup m_grUsersToolbar{QStringLiteral("grUsersToolbar")};
    TCardsPage* m_cardsPage = nullptr;
    TCardSearch* m_cardSearch = nullptr;
    TClickHandler m_savedUploadUser;
    TClickHandler m_savedUploadUsersAll;
    bool m_largeIcons = false;
};
