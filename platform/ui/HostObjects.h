#pragma once

#include "TreeList.h"
#include "UiExport.h"
#include "core/MemTable.h"

#include <QList>
#include <QObject>
#include <functional>

// Host components that are no widgets, wrapped so that plug-ins look them up by name like the
// others. The host owns them; plug-ins keep pointers. The values are also properties, so a caller
// that does not know these classes can still read and set them through QObject::property.

// A host dataset ("Data.cdUsers", "Data.cdUserGroups").
class VESKORA_UI_EXPORT THostDataset : public QObject {
    Q_OBJECT
public:
    explicit THostDataset(QObject* parent = nullptr) : QObject(parent) {}
    ~THostDataset() override;
    TMemTable Table;
};

// A host boolean ("User.EditingUserGroup", "User.UserGroupsSelectionChanged").
class VESKORA_UI_EXPORT THostBoolean : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Value READ Value WRITE SetValue)
public:
    explicit THostBoolean(QObject* parent = nullptr) : QObject(parent) {}
    ~THostBoolean() override;
    bool Value() const { return m_value; }
    void SetValue(bool value) { m_value = value; }

private:
    bool m_value = false;
};

// A host list of ids ("User.UserGroupsSelectionList").
class VESKORA_UI_EXPORT THostIdList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<qint32> Ids MEMBER Ids)
public:
    explicit THostIdList(QObject* parent = nullptr) : QObject(parent) {}
    ~THostIdList() override;
    QList<qint32> Ids;
};

// A host edit-repository item of a combo ("icDepartment": the department list): the values and
// texts the plug-ins offer in their combos of that kind. The host refills it whenever its list
// is read again and says so.
class VESKORA_UI_EXPORT THostComboItems : public QObject {
    Q_OBJECT
public:
    explicit THostComboItems(QObject* parent = nullptr) : QObject(parent) {}
    ~THostComboItems() override;
    TImageComboItems Items;
    // Items as they are now, and Changed after.
    void SetItems(const QList<TImageComboItems::TItem>& items);

signals:
    void Changed();
};

// The components every host makes for the plug-ins, under a root it owns, each handed to the
// host's registration under its name: "Data.cdUsers", "Data.cdUserGroups", "Data.cdDepartments",
// "icDepartment", "User.EditingUserGroup", "User.UserGroupsSelectionChanged",
// "User.UserGroupsSelectionList" and "Actions".
struct VESKORA_UI_EXPORT THostComponents {
    THostDataset* Users = nullptr;
    THostDataset* UserGroups = nullptr;
    THostDataset* Departments = nullptr;
    THostComboItems* DepartmentList = nullptr;
    THostBoolean* EditingUserGroup = nullptr;
    THostBoolean* SelectionChanged = nullptr;
    THostIdList* SelectionList = nullptr;
    QObject* Actions = nullptr;

    static THostComponents
    Create(QObject* root, const std::function<void(const QString& name, QObject* object)>& registerObject);
};
