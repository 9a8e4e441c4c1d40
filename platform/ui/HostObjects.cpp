#include "HostObjects.h"

THostDataset::~THostDataset() = default;
THostBoolean::~THostBoolean() = default;
THostIdList::~THostIdList() = default;
THostComboItems::~THostComboItems() = default;

void THostComboItems::SetItems(const QList<TImageComboItems::TItem>& items) {
    Items.Items = items;
    emit Changed();
}

THostComponents THostComponents::Create(QObject* root,
                                        const std::function<void(const QString&, QObject*)>& registerObject) {
    const auto named = [&](QObject* object, const char* name) {
        object->setObjectName(QString::fromLatin1(name));
        registerObject(object->objectName(), object);
    };
    THostComponents c;
    c.Users = new THostDataset(root);
    named(c.Users, "Data.cdUsers");
    c.UserGroups = new THostDataset(root);
    named(c.UserGroups, "Data.cdUserGroups");
    c.Departments = new THostDataset(root);
    named(c.Departments, "Data.cdDepartments");
    c.DepartmentList = new THostComboItems(root);
    c.DepartmentList->Items.Name = QStringLiteral("icDepartment");
    named(c.DepartmentList, "icDepartment");
    c.EditingUserGroup = new THostBoolean(root);
    named(c.EditingUserGroup, "User.EditingUserGroup");
    c.SelectionChanged = new THostBoolean(root);
    named(c.SelectionChanged, "User.UserGroupsSelectionChanged");
    c.SelectionList = new THostIdList(root);
    named(c.SelectionList, "User.UserGroupsSelectionList");
    c.Actions = new QObject(root);
    named(c.Actions, "Actions");
    return c;
}
