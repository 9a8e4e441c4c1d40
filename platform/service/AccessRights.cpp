#include "AccessRights.h"

#include "Exceptions.h"

namespace {

struct TRight {
    TAccessInfo::Kind Kind;
    quint8 Component;
    const char* Name;
    quint8 LowestClass;
};

using K = TAccessInfo::Kind;

// Looking is for everyone, working the doors for operators, configuring the network for engineers,
// restarting and resetting controllers for administrators.
constexpr TRight Rights[] = {
    {K::Command, 1, "UploadSettings", 3}, {K::Command, 1, "UploadGroups", 3},
    {K::Command, 1, "UploadHolidays", 3}, {K::Command, 1, "UploadUser", 2},
    {K::Command, 1, "UploadUsers", 3},    {K::Command, 1, "UploadCancel", 3},
    {K::Command, 1, "SetDoorState", 2},   {K::Command, 1, "SetAllDoorsState", 3},
    {K::Command, 1, "GeneratePin", 2},    {K::Command, 1, "NodeUtilities", 4},
    {K::TableRead, 1, "IOLinks", 2},      {K::TableWrite, 1, "IOLinks", 3},
    {K::TableRead, 0, "Users", 1},        {K::TableWrite, 0, "Users", 3},
    {K::TableRead, 0, "UserGroups", 1},   {K::TableWrite, 0, "UserGroups", 3},
    {K::TableRead, 0, "SysObjects", 1},   {K::TableWrite, 0, "SysObjects", 3},
    {K::Broadcast, 0, "LogUpdate", 2},
};

} // namespace

TAccessRights::TAccessRights() {
    for (const TRight& r : Rights) {
        const QString name = QString::fromLatin1(r.Name);
        m_info.SetClass(r.Kind, r.Component, name, r.LowestClass);
        m_order.append({r.Kind, r.Component, name});
    }
}

void TAccessRights::Require(Kind kind, quint8 component, const QString& name, quint8 accountClass) const {
    if (!Allows(kind, component, name, accountClass))
        throw EVeskoraReplyError(QStringLiteral("Puudub õigus: %1").arg(name));
}

QStringList TAccessRights::Allowed(Kind kind, quint8 component, quint8 accountClass) const {
    QStringList names;
    for (const TEntry& e : m_order)
        if (e.EntryKind == kind && e.Component == component && Allows(kind, component, e.Name, accountClass))
            names.append(e.Name);
    return names;
}
