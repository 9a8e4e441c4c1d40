#include "AccessRights.h"

#include "core/Exceptions.h"
#include "core/WireNames.h"

namespace {

// Kind, Component and Name together are the key, so one name can carry several rights: IOLinks
// takes class 2 to read and class 3 to write.
struct TRight {
    TAccessInfo::Kind Kind;
    quint8 Component;
    QLatin1StringView Name;
    quint8 LowestClass;
    // What the operator reads after "Puudub õigus: " when the account lacks the right.
    const char* Subject;
};

using K = TAccessInfo::Kind;
namespace C = WireNames::Command;
namespace T = WireNames::Table;
namespace Q = WireNames::Query;

// Looking is for everyone, working the doors for operators, configuring the network and drawing
// the maps for engineers, restarting and resetting controllers for administrators.
constexpr TRight Rights[] = {
    {K::Command, 1, C::UploadSettings, 3, "seadete saatmine"},
    {K::Command, 1, C::UploadGroups, 3, "gruppide saatmine"},
    {K::Command, 1, C::UploadHolidays, 3, "pühade saatmine"},
    {K::Command, 1, C::UploadUser, 2, "kasutaja saatmine"},
    {K::Command, 1, C::UploadUsers, 3, "kasutajate saatmine"},
    {K::Command, 1, C::UploadCancel, 3, "saatmise katkestamine"},
    // Looks for controllers on a line to configure them: an engineer's.
    {K::Command, 1, C::SearchNet, 3, "võrgu otsing"},
    {K::Command, 1, C::SetDoorState, 2, "ukse juhtimine"},
    {K::Command, 1, C::SetAllDoorsState, 3, "kõigi uste juhtimine"},
    {K::Command, 1, C::GeneratePin, 2, "PIN-koodi loomine"},
    {K::Command, 1, C::NodeUtilities, 4, "kontrollerite hooldus"},
    {K::Command, 1, C::SetDoorTimezone, 3, "ukse ajatsooni muutmine"},
    {K::Command, 1, C::GetUserInfo, 2, "kasutajate kaardid"},
    {K::Command, 1, C::SetUserInfo, 3, "kasutajate kaartide muutmine"},
    // A card shown to a simulated reader: for the engineer who tries the site out.
    {K::Command, 1, C::PresentCard, 3, "kaardi näitamine lugejale"},
    // Many users with cards at once, as the cards page's changes of cards are.
    {K::Command, 1, C::ImportCards, 3, "kaartide importimine"},
    {K::Command, 1, C::EndCardBatch, 3, "järjestikuste kaartide loomine"},
    {K::Query, 1, Q::ListGroupDoorTemplates, 1, "uksemallid"},
    {K::Query, 1, Q::AddGroupDoorTemplate, 3, "uksemallide muutmine"},
    {K::Query, 1, Q::RemoveGroupDoorTemplate, 3, "uksemallide muutmine"},
    {K::Query, 1, Q::FindUserByCard, 2, "kasutaja otsimine kaardi järgi"},
    {K::Query, 1, Q::ChannelCardCounts, 2, "kaartide arv kanalis"},
    // Of the events in the log, which the operator follows.
    {K::Query, 1, Q::AnalyzeCardEvent, 2, "läbipääsuvea analüüs"},
    {K::Query, 1, Q::GetNetworkError, 2, "võrgu vea andmed"},
    {K::Query, 1, Q::GetUnknownUserCard, 2, "tundmatu kaardi number"},
    // Which card numbers are taken, as "Find user by card" tells of one.
    {K::Query, 1, Q::CardsOnSite, 2, "kaardi numbrite kontroll"},
    {K::TableRead, 1, T::IOLinks, 2, "sisendite ja väljundite seosed"},
    {K::TableWrite, 1, T::IOLinks, 3, "sisendite ja väljundite seosed"},
    {K::TableRead, 1, T::MultiCreateCards, 3, "järjestikuste kaartide loomine"},
    {K::TableWrite, 1, T::MultiCreateCards, 3, "järjestikuste kaartide loomine"},
    {K::TableRead, 1, T::MultiCreateCardsUpd, 3, "järjestikuste kaartide loomine"},
    {K::TableWrite, 1, T::MultiCreateCardsUpd, 3, "järjestikuste kaartide loomine"},
    {K::TableRead, 1, T::Schedule, 1, "uste graafikud"},
    {K::TableWrite, 1, T::Schedule, 2, "uste graafikute muutmine"},
    {K::TableRead, 0, T::Users, 1, "kasutajad"},
    {K::TableWrite, 0, T::Users, 3, "kasutajad"},
    // The department list is the users', and is written by whoever may write them.
    {K::TableRead, 0, T::Departments, 1, "osakonnad"},
    {K::TableWrite, 0, T::Departments, 3, "osakondade muutmine"},
    {K::TableRead, 0, T::UserGroups, 1, "kasutajagrupid"},
    {K::TableWrite, 0, T::UserGroups, 3, "kasutajagrupid"},
    {K::TableRead, 0, T::UserGroupMembers, 2, "kasutajate kasutajagrupid"},
    {K::TableWrite, 0, T::UserGroupMembers, 3, "kasutajate kasutajagrupid"},
    {K::TableRead, 0, T::SysObjects, 1, "süsteemi objektid"},
    {K::TableWrite, 0, T::SysObjects, 3, "süsteemi objektid"},
    {K::Broadcast, 0, WireNames::Broadcast::LogUpdate, 2, "sündmuste logi"},
    // The maps are the host's, so their rights are of its component.
    {K::Command, 0, C::MapList, 1, "kaardid"},
    {K::Command, 0, C::MapLoad, 1, "kaardid"},
    {K::Command, 0, C::MapLinks, 1, "kaardid"},
    {K::Command, 0, C::MapStore, 3, "kaartide muutmine"},
    {K::Command, 0, C::MapRename, 3, "kaartide muutmine"},
    {K::Command, 0, C::MapDelete, 3, "kaartide muutmine"},
    // The copy holds every password hash and the certificate's key: for administrators.
    {K::Command, 0, C::BackupSite, 4, "saidi varundamine"},
};

} // namespace

TAccessRights::TAccessRights() {
    for (const TRight& r : Rights) {
        const QString name = QString::fromLatin1(r.Name);
        m_info.SetClass(r.Kind, r.Component, name, r.LowestClass);
        // Filled from the same row as m_info, so a right set there also has its subject here. The
        // subjects contain letters such as õ and ü in UTF-8, hence the different decoding from the
        // name.
        m_order.append({r.Kind, r.Component, name, QString::fromUtf8(r.Subject)});
    }
}

// Returns quietly when the right is there, so a caller has to call it before doing the work, not
// after.
void TAccessRights::Require(Kind kind, quint8 component, const QString& name, quint8 accountClass) const {
    if (!Allows(kind, component, name, accountClass))
        throw EVeskoraReplyError(RefusalText(kind, component, name));
}

// Looks up the wording only and does not check the class: SetDoorState in component 1 gives
// "Puudub õigus: ukse juhtimine". A name without a row, such as SearchNet, appears in the text
// itself.
QString TAccessRights::RefusalText(Kind kind, quint8 component, const QString& name) const {
    for (const TEntry& e : m_order)
        if (e.EntryKind == kind && e.Component == component && e.Name == name)
            return QStringLiteral("Puudub õigus: %1").arg(e.Subject);
    // Allowed to no one, so no operator asks for it: the name tells a developer what was asked.
    return QStringLiteral("Puudub õigus: %1").arg(name);
}

// Walks m_order for the order and leaves the decision to Allows. For TableRead in component 0,
// class 1 gets Users, UserGroups and SysObjects; class 2 also gets UserGroupMembers, placed before
// SysObjects.
QStringList TAccessRights::Allowed(Kind kind, quint8 component, quint8 accountClass) const {
    QStringList names;
    for (const TEntry& e : m_order)
        if (e.EntryKind == kind && e.Component == component && Allows(kind, component, e.Name, accountClass))
            names.append(e.Name);
    return names;
}
