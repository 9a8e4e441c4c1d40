#pragma once

#include "Bars.h"
#include "Forms.h"

#include <QHash>
#include <QPointer>

class QAction;

// The plug-in's UI container. It is never shown: at creation its page, toolbar items, menu items
// and drawing action move into the host's windows, and the item groups switch them as wholes.
class TMergeObjects : public TFormBase {
    Q_OBJECT
public:
    explicit TMergeObjects(QWidget* parent = nullptr);
    ~TMergeObjects() override;

    TBarItem* Item(const QString& name) const;
    TBarItemGroup& grMapControl() { return m_grMapControl; }
    TBarItemGroup& grMainToolbar() { return m_grMainToolbar; }
    TBarItemGroup& grMainMenu() { return m_grMainMenu; }
    TBarItemGroup& grUsersToolbar() { return m_grUsersToolbar; }
    // The door commands in menu order, as the network tree's menu takes them over.
    QList<TBarItem*> DoorCommands() const { return m_doorCommands; }
    QWidget* CardsPage() const { return m_tsAccess; }
    QAction* DrawDoorAction() const { return m_actToolDrawDoor; }
    // The open period of the door commands in seconds; remembers the last one chosen.
    int OpenPeriod() const { return m_openPeriod; }
    void SetOpenPeriod(int seconds) { m_openPeriod = seconds; }
    bool LargeIcons() const { return m_largeIcons; }
    void SetLargeIcons(bool large) { m_largeIcons = large; }

private:
    TBarItem* Add(TBarItem* item, const QString& caption, const QString& hint = QString());
    TBarSubItem* AddSub(const QString& name, const QString& caption);
    void FillDoorsSubmenu(TBarSubItem* menu, const QString& prefix);
    void MergeIntoHost();
    void bbUploadUserClick();
    void bbUploadUsersAllClick();

    QHash<QString, TBarItem*> m_items;
    QList<TBarItem*> m_doorCommands;
    TBarItemGroup m_grMapControl{QStringLiteral("grMapControl")};
    TBarItemGroup m_grMainToolbar{QStringLiteral("grMainToolbar")};
    TBarItemGroup m_grMainMenu{QStringLiteral("grMainMenu")};
    TBarItemGroup m_grUsersToolbar{QStringLiteral("grUsersToolbar")};
    QWidget* m_tsAccess = nullptr;
    QAction* m_actToolDrawDoor = nullptr;
    TClickHandler m_savedUploadUser;
    TClickHandler m_savedUploadUsersAll;
    int m_openPeriod = 5;
    bool m_largeIcons = false;
};
