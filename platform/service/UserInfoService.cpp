/*
 * Reads and changes the cards of users and the privileges of cards and user groups: requests come
 * as binary buffers, the rows live in SQL tables, and the groups, doors and channels they name by
 * id are looked up in the object model. CardSection merges what a user's user groups give with a
 * card's own rows, and Get, CheckCardLimits and CardDoors all build on that one merge, so display,
 * limits and opened doors agree. Set picks the user or the user-group path, writes the changes
 * first and then checks the limits on the stored result; a refusal is an exception that rolls the
 * savepoint back.
 */
#include "UserInfoService.h"

#include "core/Exceptions.h"
#include "model/AccessQueries.h"
#include "model/ParamsRecords.h"
#include "model/SoyalConst.h"

#include <QMap>
#include <algorithm>

namespace {

// Puts the constraint's name before the text, as in "EX_SOYAL_3: ...", so a limit found here names
// its rule in the reply.
[[noreturn]] void Refuse(const char* constraint, const QString& text) {
    throw EVeskoraReplyError(QStringLiteral("%1: %2").arg(QLatin1String(constraint), text));
}

QVariant SqlOf(const Variant& v) {
    return ToSql(v);
}

// A NULL date stays Null instead of becoming time 0, which would be a real date.
Variant DateOf(const QVariant& v) {
    return v.isNull() ? Variant::Null() : Variant::FromDateTime(v.toDouble());
}

// The savepoint nests inside the command's transaction, which keeps what a refused command
// logged: the card changes themselves go all together or not at all.
class TSavepoint {
public:
    // If SAVEPOINT itself fails the constructor throws and the destructor does not run, so nothing
    // is rolled back that was not opened.
    explicit TSavepoint(TSiteStore& store) : m_store(store) {
        m_store.Exec(QStringLiteral("SAVEPOINT user_info"));
    }
    // Runs on every way out that did not reach Release, above all while an exception unwinds.
    // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack, so RELEASE has to
    // follow to take it off. A database error is swallowed here because a throw during unwinding
    // would end the process and lose the refusal on its way to the client.
    ~TSavepoint() {
        if (m_done) return;
        try {
            m_store.Exec(QStringLiteral("ROLLBACK TO user_info"));
            m_store.Exec(QStringLiteral("RELEASE user_info"));
        } catch (const Exception&) {
        }
    }
    void Release() {
        m_store.Exec(QStringLiteral("RELEASE user_info"));
        // Set after the RELEASE has succeeded: when that statement throws, the destructor still
        // rolls back.
        m_done = true;
    }

private:
    TSiteStore& m_store;
    bool m_done = false;
};

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// "1234" or "0042": a PIN of at most four digits. Only the digits a keypad has: other scripts'
// digits would be stored as 0000.
std::optional<int> PinOf(const QString& code) {
    // No value means a refused code, which is not the same as 0: an empty or blank code gives 0,
    // "0042" and "42" both give 42, and "12345", "-1" or "12a" give none. The length is checked
    // after trimming, so blanks around four digits do no harm.
    const QString text = code.trimmed();
    if (text.isEmpty()) return 0;
    if (text.size() > 4 || !std::all_of(text.cbegin(), text.cend(), IsAsciiDigit)) return std::nullopt;
    return text.toInt();
}

// A card's date: none, or a time stamp every reader can show.
QVariant CardDateOf(const Variant& v, const QString& card, const char* label) {
    // An empty date is stored as SQL NULL, which DateOf turns back into Null.
    if (v.IsEmpty()) return QVariant();
    const Variant::Type type = v.VarType();
    if (type != Variant::Type::DateTime && type != Variant::Type::Double && type != Variant::Type::Int &&
        type != Variant::Type::Int64)
        throw EVeskoraReplyError(
            QStringLiteral("Kaardi %1 %2 ei ole kuupäev.").arg(card, QString::fromUtf8(label)));
    const double time = v.ToDouble();
    if (!StoreLimits::IsStorableTime(time))
        throw EVeskoraReplyError(QStringLiteral("Kaardi %1 %2 ei ole kuupäev aastatest 1 kuni 9999.")
                                     .arg(card, QString::fromUtf8(label)));
    return QVariant(time);
}

} // namespace

// True for digits alone with no leading zero: "1234" passes, while "", "0", "0123", "+12" and "12
// 34" do not. SetUserCards requires it of a number before writing, which keeps one spelling per
// card in the table.
bool TUserInfoService::IsStoredCardNumber(const QString& number) {
    return !number.isEmpty() && number.at(0) != u'0' &&
           std::all_of(number.cbegin(), number.cend(), IsAsciiDigit);
}

// The form in which two spellings of a card number are compared. Spaces go first, so zeros behind
// a space are still leading ones: "00 012 34" becomes "1234". A text of zeros and spaces alone
// becomes empty, which FindUserByCard treats as no card.
QString TUserInfoService::ComparableCard(const QString& text) {
    QString card = text;
    card.remove(u' ');
    qsizetype zeros = 0;
    while (zeros < card.size() && card.at(zeros) == u'0')
        ++zeros;
    return card.mid(zeros);
}

QList<qint64> TUserInfoService::UserGroupsOf(qint64 userId) {
    QSqlQuery q = m_store.Exec(
        QStringLiteral(
            "SELECT user_group_id FROM user_group_members WHERE user_id = ? ORDER BY user_group_id"),
        {userId});
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    return ids;
}

// The union of what the given user groups hold. Sets are used, so a group or door given by two
// user groups counts once; an empty list gives empty sets. Only override rows with mode 1 are
// read, since a user group can give a door but not take one away.
TUserInfoService::TUserGroupPrivileges TUserInfoService::PrivilegesOf(const QList<qint64>& userGroupIds) {
    TUserGroupPrivileges p;
    for (qint64 id : userGroupIds) {
        QSqlQuery g = m_store.Exec(
            QStringLiteral("SELECT group_id FROM user_group_groups WHERE user_group_id = ?"), {id});
        while (g.next())
            p.Groups.insert(g.value(0).toInt());
        QSqlQuery d = m_store.Exec(
            QStringLiteral("SELECT door_id FROM user_group_overrides WHERE user_group_id = ? AND mode = 1"),
            {id});
        while (d.next())
            p.AllowedDoors.insert(d.value(0).toInt());
    }
    return p;
}

// Merges the card's own rows with what the user's user groups give, each id once and in rising
// order. A row the card holds on its own wins; a row marked by_group takes its check from the user
// groups as they are now. Example: the card has group 5 unchecked on its own and group 7 by group,
// and the user groups give 5 and 9. Then 5 stays unchecked, 7 is listed but unchecked, and 9 is
// checked.
TPrivilegeSection TUserInfoService::CardSection(qint64 cardId, const TUserGroupPrivileges& given) {
    struct TOwn {
        bool Checked;
        bool ByGroup;
    };
    // Checked counts only when ByGroup is false; for a by-group row the stored check is ignored,
    // so a later change of the user group reaches the card without rewriting its rows.
    QMap<qint32, TOwn> own;
    QSqlQuery g = m_store.Exec(
        QStringLiteral("SELECT group_id, checked, by_group FROM card_groups WHERE card_id = ?"), {cardId});
    while (g.next())
        own.insert(g.value(0).toInt(), {g.value(1).toInt() != 0, g.value(2).toInt() != 0});
    QList<qint32> ids = own.keys();
    // Groups the card has no row for are added from the user groups. They come from an unordered
    // set, hence the sort that follows.
    for (qint32 id : given.Groups)
        if (!own.contains(id)) ids.append(id);
    std::sort(ids.begin(), ids.end());
    TPrivilegeSection s;
    for (qint32 id : ids) {
        const bool inGroup = given.Groups.contains(id);
        const auto it = own.constFind(id);
        // The card's own decision stands, even an unchecked one against a user group that gives
        // the group.
        if (it != own.constEnd() && !it->ByGroup)
            s.Groups.append({id, false, inGroup, it->Checked});
        else
            s.Groups.append({id, true, inGroup, inGroup});
    }
    QMap<qint32, quint8> doors;
    QSqlQuery d =
        m_store.Exec(QStringLiteral("SELECT door_id, mode FROM card_overrides WHERE card_id = ?"), {cardId});
    while (d.next())
        doors.insert(d.value(0).toInt(), quint8(d.value(1).toUInt()));
    // The same merge for single doors: the card's own mode wins over a door the user groups allow.
    // If the card has door 12 with another mode than Allow and the user groups give 12 and 20,
    // door 12 keeps the card's mode and 20 is allowed.
    QList<qint32> doorIds = doors.keys();
    for (qint32 id : given.AllowedDoors)
        if (!doors.contains(id)) doorIds.append(id);
    std::sort(doorIds.begin(), doorIds.end());
    for (qint32 id : doorIds) {
        const bool inGroup = given.AllowedDoors.contains(id);
        if (doors.contains(id))
            s.Overrides.append({id, doors.value(id), false, inGroup, true});
        else
            s.Overrides.append({id, TPrivilegeOverride::Allow, true, true, false});
    }
    return s;
}

// The section of user groups seen by themselves, with no card to add or overrule anything, so each
// row counts as given by group and checked. Both sets are sorted because their own order is
// arbitrary and the reply should list ids the same way each time.
TPrivilegeSection TUserInfoService::UserGroupSection(const TUserGroupPrivileges& given) const {
    TPrivilegeSection s;
    QList<qint32> groups(given.Groups.cbegin(), given.Groups.cend());
    std::sort(groups.begin(), groups.end());
    for (qint32 id : groups)
        s.Groups.append({id, true, true, true});
    QList<qint32> doors(given.AllowedDoors.cbegin(), given.AllowedDoors.cend());
    std::sort(doors.begin(), doors.end());
    for (qint32 id : doors)
        s.Overrides.append({id, TPrivilegeOverride::Allow, true, true, false});
    return s;
}

// Answers one of two forms: the merged privileges of a list of user groups, or the cards of one
// user with the privileges of each. Nothing is written in either.
QByteArray TUserInfoService::Get(TBufferProtocol& in, bool seesPins) {
    const TGetUserInfoRequest request = TGetUserInfoRequest::Read(in);
    TBufferProtocol out;
    if (request.UserGroupForm) {
        // Counted as sent, before duplicates are dropped, so the sorting and the lookups below
        // work on a bounded list.
        if (request.UserGroupIds.size() > MaxUserGroupIds)
            throw EVeskoraReplyError(
                QStringLiteral("Liiga palju kasutajagruppe ühes päringus: %1, lubatud on kuni %2.")
                    .arg(request.UserGroupIds.size())
                    .arg(MaxUserGroupIds));
        // Each user group is looked up once, however often it is named.
        QList<qint64> ids(request.UserGroupIds.cbegin(), request.UserGroupIds.cend());
        // std::unique drops only neighbours that are equal, so the sort must come first: 7, 3, 7
        // becomes 3, 7, 7 and then 3, 7.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        UserGroupSection(PrivilegesOf(ids)).Write(out);
        return out.Data();
    }
    // Read once for the user and used for each of the cards below, as membership belongs to the
    // user and not to the card.
    const TUserGroupPrivileges given = PrivilegesOf(UserGroupsOf(request.RecordId));
    QSqlQuery q =
        m_store.Exec(QStringLiteral("SELECT id, pin, card_number, access_mode, inception, expiration,"
                                    " guard, notes FROM cards WHERE user_id = ? ORDER BY id"),
                     {request.RecordId});
    TUserCardsReply reply;
    while (q.next()) {
        TUserCard card;
        card.Id = q.value(0).toInt();
        // A caller who may not see PINs gets the same HiddenCardCode for each card, with or
        // without a PIN, so the reply does not tell which cards have one. Set recognises that code
        // when it comes back and leaves the stored PIN alone. Otherwise NULL is shown as empty and
        // 42 as "0042", because the column holds a number and has lost its leading zeros.
        card.Code = !seesPins ? HiddenCardCode
                    : q.value(1).isNull()
                        ? QString()
                        : QStringLiteral("%1").arg(q.value(1).toInt(), 4, 10, QLatin1Char('0'));
        card.Number = Variant(q.value(2).toString());
        // A stored mode above the last known one is shown as the last one; SetUserCards refuses
        // such a mode when it is written.
        card.Mode = quint8(std::min(q.value(3).toUInt(), uint(AccessMode::Last)));
        card.Inception = DateOf(q.value(4));
        card.Expiration = DateOf(q.value(5));
        card.Guard = q.value(6).toInt() != 0;
        card.Notes = q.value(7).isNull() ? Variant::Null() : Variant(q.value(7).toString());
        reply.Cards.append(card);
    }
    // Done after the card rows have all been read, so the privilege queries do not run while that
    // cursor is still stepping.
    for (TUserCard& card : reply.Cards)
        card.Privileges = CardSection(card.Id, given);
    reply.Write(out);
    return out.Data();
}

// Decides by the rows whether RecordId means a user or a user group, then applies the whole
// request inside one savepoint. The reply is empty on success; every refusal is an exception.
QByteArray TUserInfoService::Set(TBufferProtocol& in, quint8 cardFormat, const TLog& log) {
    const TSetUserInfoRequest request = TSetUserInfoRequest::Read(in);
    // The user-group page sends its rows without a number; a user's cards always carry one. The
    // payload says no more, so a request that mixes the two is no one's and is refused: the
    // numbered rows of a user never land on the user group of the same id.
    const auto withFields = [](const TCardChange& c) { return c.HasFields(); };
    // Rows that change only privileges or remove a card have no fields and count on neither side.
    // A request made up of such rows therefore takes the user path.
    const auto unnumbered = [](const TCardChange& c) { return c.HasFields() && c.Number.IsEmpty(); };
    const qsizetype fields = std::count_if(request.Cards.cbegin(), request.Cards.cend(), withFields);
    const qsizetype without = std::count_if(request.Cards.cbegin(), request.Cards.cend(), unnumbered);
    // Of three rows with fields, none without a number is a user's change and three without is a
    // user group's; one or two is a mix and refused.
    if (without > 0 && without < fields)
        throw EVeskoraReplyError(
            QStringLiteral("Kaartide muudatus segab kaarte numbriga ja numbrita ridu: see ei ole ühe "
                           "kasutaja ega ühe kasutajagrupi muudatus."));
    const bool userGroup = without > 0;
    // Opened before the first write. A throw from either call below leaves through its destructor,
    // which takes back the rows already written.
    TSavepoint savepoint(m_store);
    if (userGroup)
        SetUserGroup(request, log);
    else
        SetUserCards(request, cardFormat, log);
    // Reached only when the limit checks at the end of both paths have passed.
    savepoint.Release();
    return {};
}

// Looks in the object model, not in the tables, so an unknown id gets a readable refusal before a
// row is written with it.
void TUserInfoService::RequireGroup(qint32 groupId) const {
    if (!m_objects.Group(groupId))
        throw EVeskoraReplyError(QStringLiteral("Gruppi %1 ei ole olemas").arg(groupId));
}

// The id must name a door: ids of doors share one node lookup with other objects, so that the node
// exists is not enough.
void TUserInfoService::RequireDoor(qint32 doorId) const {
    const TTypedNode* node = m_objects.Node(doorId);
    if (!node || !node->IsDoorNode())
        throw EVeskoraReplyError(QStringLiteral("Ust %1 ei ole olemas").arg(doorId));
}

// Falls back to the number, so that a refusal text can be built even for a channel the model does
// not have.
QString TUserInfoService::ChannelName(qint32 channelId) const {
    const TCustomChannel* c = m_objects.Channel(channelId);
    return c ? c->Name() : QString::number(channelId);
}

// Lift control is a setting inside the door's parameters, which are laid out by the kind of node,
// so the kind picks the reader. A missing node, missing or unreadable parameters and other kinds
// all count as no lift door.
bool TUserInfoService::IsLiftDoor(qint32 doorId) const {
    TTypedNode* node = m_objects.Node(doorId);
    if (!node || !node->IsDoorNode() || !node->Properties()) return false;
    switch (PropertyEditorOf(node->NodeType())) {
    case TPropertyEditorKind::H721: {
        TParams721 p;
        return Read721Params(*node->Properties(), p) && p.LiftControl();
    }
    case TPropertyEditorKind::E829: {
        TParams829 p;
        return Read829Params(*node->Properties(), p) && p.LiftControl();
    }
    default:
        return false;
    }
}

// The smallest position from 1 up that no card has. With 1, 2 and 4 taken, 2 is the lowest one
// without a successor, so the result is 3. With 2 and 3 taken, or with no cards, the first branch
// gives 1; without it a gap at the very start would be missed. When no gap is left the result is
// one above the highest, which the caller checks against MaxCardIndex.
qint64 TUserInfoService::LowestFreeCardIndex() {
    QSqlQuery q = m_store.Exec(
        QStringLiteral("SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM cards WHERE pos = 1) THEN 1 ELSE"
                       " (SELECT MIN(c.pos) + 1 FROM cards c WHERE NOT EXISTS"
                       " (SELECT 1 FROM cards n WHERE n.pos = c.pos + 1)) END"));
    return q.next() ? q.value(0).toLongLong() : 1;
}

// A new card's privileges frame starts from the default groups and writes only what the operator
// changed from there, so the card is given them here, before its changes.
void TUserInfoService::GiveDefaultGroups(qint64 cardId) {
    for (const TCustomGroup* group : m_objects.Groups()) {
        // A default group that has no channel is left out. The rows are written as the card's own
        // (by_group 0), so they hold whatever the user groups give. The insert has no conflict
        // clause, so this must run once per card and before ApplyCardPrivileges.
        if (!group->IsDefault() || group->ChannelId() == 0) continue;
        m_store.Exec(QStringLiteral("INSERT INTO card_groups (card_id, group_id, checked, by_group)"
                                    " VALUES (?, ?, 1, 0)"),
                     {cardId, group->Id()});
    }
}

// Writes the changed rows only; rows the request does not name stay as they are. Limits are not
// checked here, so callers must run CheckCardLimits afterwards.
void TUserInfoService::ApplyCardPrivileges(qint64 cardId, const TPrivilegeChanges& changes) {
    for (const TPrivilegeGroupChange& g : changes.Groups) {
        RequireGroup(g.GroupId);
        // A removed group is kept as an unchecked row instead of being deleted. Deleting it would
        // let CardSection take the group from the user groups again, and the card could not be
        // exempted from it.
        const bool checked = g.State != PrivilegeState::Removed;
        const bool byGroup = g.State == PrivilegeState::ByGroup || g.State == PrivilegeState::NowByGroup;
        m_store.Exec(QStringLiteral(
                         "INSERT INTO card_groups (card_id, group_id, checked, by_group) VALUES (?, ?, ?, ?)"
                         " ON CONFLICT (card_id, group_id) DO UPDATE SET checked = excluded.checked,"
                         " by_group = excluded.by_group"),
                     {cardId, g.GroupId, checked ? 1 : 0, byGroup ? 1 : 0});
    }
    for (const TPrivilegeOverrideChange& o : changes.Overrides) {
        if (o.HasMode()) {
            RequireDoor(o.DoorId);
            m_store.Exec(QStringLiteral("INSERT INTO card_overrides (card_id, door_id, mode) VALUES (?, ?, ?)"
                                        " ON CONFLICT (card_id, door_id) DO UPDATE SET mode = excluded.mode"),
                         {cardId, o.DoorId, int(o.Mode)});
        } else {
            // Without a mode the card's own row goes and the door falls back to what the user
            // groups say. The door is not required to exist, so a row for a door that is gone can
            // still be removed.
            m_store.Exec(QStringLiteral("DELETE FROM card_overrides WHERE card_id = ? AND door_id = ?"),
                         {cardId, o.DoorId});
        }
    }
}

// Judges the card as CardSection shows it, own rows and user groups together, so the changes must
// be in the tables already. The counts are kept per channel and the first one exceeded raises; a
// count equal to its maximum passes. Groups and doors that the model no longer has are skipped,
// having no channel to count against.
void TUserInfoService::CheckCardLimits(qint64 cardId, const QString& card,
                                       const TUserGroupPrivileges& given) {
    const TPrivilegeSection s = CardSection(cardId, given);
    QHash<qint32, int> groups;
    // Sets of door ids and not counters, as one lift door may come from several groups and from an
    // override and is to count once.
    QHash<qint32, QSet<qint32>> liftDoors;
    for (const TPrivilegeGroup& g : s.Groups) {
        if (!g.Checked) continue;
        const TCustomGroup* group = m_objects.Group(g.GroupId);
        if (!group) continue;
        if (++groups[group->ChannelId()] > MaxGroupsPerChannel)
            Refuse("EX_SOYAL_3",
                   QStringLiteral("Liiga palju gruppe valitud (lubatud kuni %1 gruppi igas kanalis):"
                                  " kaart %2, kanal „%3“")
                       .arg(MaxGroupsPerChannel)
                       .arg(card, ChannelName(group->ChannelId())));
        for (int i = 0; i < group->DoorCount(); ++i)
            if (IsLiftDoor(group->Door(i).DoorId))
                liftDoors[group->ChannelId()].insert(group->Door(i).DoorId);
    }
    QHash<qint32, int> overrides;
    for (const TPrivilegeOverride& o : s.Overrides) {
        const TTypedNode* door = m_objects.Node(o.DoorId);
        if (!door) continue;
        // Only overrides held by the card itself are counted; doors that come from a user group
        // are counted for that user group in SetUserGroup.
        if (o.OnUser && ++overrides[door->ChannelId()] > MaxOverridesPerChannel)
            Refuse("EX_SOYAL_4",
                   QStringLiteral("Liiga palju grupiväliseid uksi määratud (lubatud kuni %1 ust kanali"
                                  " kohta): kaart %2, kanal „%3“")
                       .arg(MaxOverridesPerChannel)
                       .arg(card, ChannelName(door->ChannelId())));
        if (o.Mode == TPrivilegeOverride::Allow && IsLiftDoor(o.DoorId))
            liftDoors[door->ChannelId()].insert(o.DoorId);
    }
    // Checked after both loops, because lift doors are gathered from the groups and from the
    // allowed overrides alike.
    for (auto it = liftDoors.cbegin(); it != liftDoors.cend(); ++it)
        if (it.value().size() > MaxLiftDoorsPerChannel)
            Refuse("EX_SOYAL_6", QStringLiteral("Liiga palju lifti uksi samast kanalist (lubatud kuni %1):"
                                                " kaart %2, kanal „%3“")
                                     .arg(MaxLiftDoorsPerChannel)
                                     .arg(card, ChannelName(it.key())));
}

// Checks the limits of each card a user has, for when the user's user groups give something new
// and the cards themselves were not touched. The groups are read afresh from the tables, so all
// user groups of the user count together.
void TUserInfoService::CheckUserCards(qint64 userId) {
    const TUserGroupPrivileges given = PrivilegesOf(UserGroupsOf(userId));
    QSqlQuery q = m_store.Exec(
        QStringLiteral("SELECT id, card_number FROM cards WHERE user_id = ? ORDER BY id"), {userId});
    QList<std::pair<qint64, QString>> cards;
    while (q.next())
        cards.append({q.value(0).toLongLong(), q.value(1).toString()});
    // The list is complete, so the cursor is closed before CheckCardLimits runs its own queries.
    q.finish();
    for (const auto& [cardId, number] : cards)
        CheckCardLimits(cardId, number, given);
}

// Applies the rows in the order sent, each building on those before it, and checks limits once all
// are written. It expects Set's savepoint around it: a refusal at the third row leaves the first
// two to be rolled back.
void TUserInfoService::SetUserCards(const TSetUserInfoRequest& request, quint8 cardFormat, const TLog& log) {
    QSqlQuery user = m_store.Exec(
        QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(QLatin1String(TSiteStore::FullNameSql)),
        {request.RecordId});
    if (!user.next())
        throw EVeskoraReplyError(QStringLiteral("Kasutajat %1 ei ole olemas").arg(request.RecordId));
    const QString userName = user.value(0).toString();
    // Read once before the loop, as nothing in this request changes which user groups the user is
    // in.
    const TUserGroupPrivileges given = PrivilegesOf(UserGroupsOf(request.RecordId));
    QList<std::pair<qint64, QString>> touched;
    for (const TCardChange& c : request.Cards) {
        qint64 cardId = 0;
        QString number;
        // The lookup asks for the card and the user together, so a card id of another user is
        // refused as missing. The stored number is fetched here for the log and for rows that
        // change only privileges.
        if (c.Change != RowChange::Added) {
            cardId = c.CardId.IsEmpty() ? 0 : c.CardId.ToInt64();
            QSqlQuery q =
                m_store.Exec(QStringLiteral("SELECT card_number FROM cards WHERE id = ? AND user_id = ?"),
                             {cardId, request.RecordId});
            if (!q.next())
                throw EVeskoraReplyError(QStringLiteral("Kasutaja „%1“ kaarti %2 ei ole olemas")
                                             .arg(userName, c.CardId.ToString()));
            number = q.value(0).toString();
        }
        // The card leaves the table at once, so its position is free for a card added later in the
        // same request. It is not put among the touched cards, as there is nothing left to check.
        if (c.Change == RowChange::Removed) {
            m_store.Exec(QStringLiteral("DELETE FROM cards WHERE id = ?"), {cardId});
            log(0, QStringLiteral("SetUserInfo: kasutaja „%1“ kaart %2 kustutatud").arg(userName, number));
            continue;
        }
        if (c.HasFields()) {
            const QString typed = c.Number.ToString();
            // CheckCardNumber reports bad input as a display error; it is raised again under the
            // name of the table's constraint.
            try {
                number = CheckCardNumber(typed, cardFormat);
            } catch (const EDisplayError& e) {
                Refuse("CHK_ACCESS_CARDS_NUMBER", e.Message());
            }
            // Stored as its digits alone, so that two texts of one card are one text: no sign,
            // and no card numbered zero.
            if (!IsStoredCardNumber(number))
                Refuse("CHK_ACCESS_CARDS_NUMBER",
                       QStringLiteral("\"%1\" ei ole vastuvõetav kaardi number!").arg(number));
            // The hidden code means the sender did not see or change the PIN. The 0 only lets the
            // check below pass and is not written: an added card gets NULL, a changed one keeps
            // what it has.
            const bool keepsPin = c.Code == HiddenCardCode;
            const std::optional<int> pin = keepsPin ? std::optional<int>(0) : PinOf(c.Code);
            // The text of a refused code is not repeated: it may be a PIN mistyped by one digit.
            if (!pin)
                throw EVeskoraReplyError(
                    QStringLiteral("Kaardi %1 kood ei ole neljakohaline arv").arg(number));
            if (c.Mode > AccessMode::Last)
                throw EVeskoraReplyError(QStringLiteral("Tundmatu läbipääsu viis %1").arg(c.Mode));
            if (!c.Notes.IsEmpty() && c.Notes.ToString().size() > StoreLimits::NotesLength)
                throw EVeskoraReplyError(
                    QStringLiteral("Kaardi %1 märkmed on liiga pikad: %2 märki, lubatud on kuni %3.")
                        .arg(number)
                        .arg(c.Notes.ToString().size())
                        .arg(StoreLimits::NotesLength));
            // One list serves both statements, so its order must match the columns of each: INSERT
            // puts user, position and PIN before it, UPDATE puts the card id after it. A bad date
            // raises here, before this row is written.
            const QVariantList fields{number,
                                      int(c.Mode),
                                      CardDateOf(c.Inception, number, "algus"),
                                      CardDateOf(c.Expiration, number, "lõpp"),
                                      c.Guard ? 1 : 0,
                                      SqlOf(c.Notes)};
            if (c.Change == RowChange::Added) {
                // Looked up for each card anew, so two cards added in one request get different
                // positions.
                const qint64 pos = LowestFreeCardIndex();
                if (pos < 1 || pos > MaxCardIndex)
                    Refuse("EX_SOYAL_5",
                           QStringLiteral("Sobilik kaardi indeks on vahemikus 1 kuni %1: vaba indeksit ei"
                                          " ole")
                               .arg(MaxCardIndex));
                QVariantList values{request.RecordId, pos, keepsPin ? QVariant() : QVariant(*pin)};
                values.append(fields);
                QSqlQuery q = m_store.Exec(
                    QStringLiteral(
                        "INSERT INTO cards (user_id, pos, pin, card_number, access_mode, inception,"
                        " expiration, guard, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    values);
                // The new id is needed for the default groups, the privilege changes and the limit
                // check that follow.
                cardId = q.lastInsertId().toLongLong();
                GiveDefaultGroups(cardId);
                log(0, QStringLiteral("SetUserInfo: kasutaja „%1“ kaart %2 lisatud").arg(userName, number));
            } else {
                QVariantList values = fields;
                values.append(cardId);
                m_store.Exec(
                    QStringLiteral("UPDATE cards SET card_number = ?, access_mode = ?, inception = ?,"
                                   " expiration = ?, guard = ?, notes = ? WHERE id = ?"),
                    values);
                // The PIN has a statement of its own so that a hidden code leaves the column
                // untouched.
                if (!keepsPin)
                    m_store.Exec(QStringLiteral("UPDATE cards SET pin = ? WHERE id = ?"), {*pin, cardId});
                log(0, QStringLiteral("SetUserInfo: kasutaja „%1“ kaart %2 muudetud").arg(userName, number));
            }
        }
        // Comes after the insert and its default groups, so that a change made by the operator
        // overwrites a default instead of colliding with it.
        if (!c.Privileges.IsEmpty()) {
            ApplyCardPrivileges(cardId, c.Privileges);
            log(0, QStringLiteral("SetUserInfo: kasutaja „%1“ kaardi %2 õigused muudetud")
                       .arg(userName, number));
        }
        touched.append({cardId, number});
    }
    // Run after the whole loop, so a card named in several rows is judged by its final state and
    // not by a step on the way.
    for (const auto& [cardId, number] : touched)
        CheckCardLimits(cardId, number, given);
}

// Changes what a user group gives and then checks the user group itself and each card of its
// members. Card fields are not used on this path, just the privileges.
void TUserInfoService::SetUserGroup(const TSetUserInfoRequest& request, const TLog& log) {
    QSqlQuery group =
        m_store.Exec(QStringLiteral("SELECT name FROM user_groups WHERE id = ?"), {request.RecordId});
    if (!group.next())
        throw EVeskoraReplyError(QStringLiteral("Kasutajagruppi %1 ei ole olemas").arg(request.RecordId));
    const QString name = group.value(0).toString();
    const qint64 id = request.RecordId;
    for (const TCardChange& c : request.Cards) {
        if (c.Change == RowChange::Removed || c.Privileges.IsEmpty()) continue;
        for (const TPrivilegeGroupChange& g : c.Privileges.Groups) {
            RequireGroup(g.GroupId);
            // Here a removed group is a deleted row, unlike on a card: a user group has nothing
            // beneath it to overrule, so a missing row says enough. The other states all mean
            // "given", and giving a group twice changes nothing.
            if (g.State == PrivilegeState::Removed)
                m_store.Exec(
                    QStringLiteral("DELETE FROM user_group_groups WHERE user_group_id = ? AND group_id = ?"),
                    {id, g.GroupId});
            else
                m_store.Exec(
                    QStringLiteral("INSERT OR IGNORE INTO user_group_groups (user_group_id, group_id)"
                                   " VALUES (?, ?)"),
                    {id, g.GroupId});
        }
        for (const TPrivilegeOverrideChange& o : c.Privileges.Overrides) {
            if (o.HasMode()) {
                RequireDoor(o.DoorId);
                // A user group only gives doors.
                m_store.Exec(
                    QStringLiteral("INSERT OR IGNORE INTO user_group_overrides (user_group_id, door_id, mode)"
                                   " VALUES (?, ?, 1)"),
                    {id, o.DoorId});
            } else {
                m_store.Exec(QStringLiteral(
                                 "DELETE FROM user_group_overrides WHERE user_group_id = ? AND door_id = ?"),
                             {id, o.DoorId});
            }
        }
        log(0, QStringLiteral("SetUserInfo: kasutajagrupi „%1“ õigused muudetud").arg(name));
    }
    // Read back from the tables, so the limits count the rows kept from before together with those
    // just written.
    const TUserGroupPrivileges p = PrivilegesOf({id});
    QHash<qint32, int> groups;
    for (qint32 g : p.Groups)
        if (const TCustomGroup* group = m_objects.Group(g);
            group && ++groups[group->ChannelId()] > MaxGroupsPerChannel)
            Refuse("EX_SOYAL_3",
                   QStringLiteral("Liiga palju gruppe valitud (lubatud kuni %1 gruppi igas kanalis):"
                                  " kasutajagrupp „%2“, kanal „%3“")
                       .arg(MaxGroupsPerChannel)
                       .arg(name, ChannelName(group->ChannelId())));
    // Doors are counted per channel like the groups above, on the user group's own list.
    QHash<qint32, int> doors;
    for (qint32 d : p.AllowedDoors)
        if (const TTypedNode* door = m_objects.Node(d);
            door && ++doors[door->ChannelId()] > MaxOverridesPerChannel)
            Refuse("EX_SOYAL_4",
                   QStringLiteral("Liiga palju grupiväliseid uksi määratud (lubatud kuni %1 ust kanali"
                                  " kohta): kasutajagrupp „%2“, kanal „%3“")
                       .arg(MaxOverridesPerChannel)
                       .arg(name, ChannelName(door->ChannelId())));
    // The members' cards get the user group's groups with their own.
    QSqlQuery members = m_store.Exec(
        QStringLiteral("SELECT user_id FROM user_group_members WHERE user_group_id = ? ORDER BY user_id"),
        {id});
    QList<qint64> users;
    while (members.next())
        users.append(members.value(0).toLongLong());
    members.finish();
    // A user group within its limits may still push a member's card over, through the card's own
    // groups or another user group of that member. One such card refuses the whole change.
    for (qint64 user : users)
        CheckUserCards(user);
}

// Finds the users of a card however its number is spelled. The SQL applies the same steps as
// ComparableCard, so "00 12 34" finds a card stored as "1234". An empty number gives one column
// and no rows without asking the database. A user with two matching cards appears twice.
TQueryResult TUserInfoService::FindUserByCard(TSiteStore& store, const QList<Variant>& params) {
    const QString card = ComparableCard(TFindUserByCardQuery::FromParams(params).CardNumber);
    TQueryResult result;
    result.Columns = 1;
    if (card.isEmpty()) return result;
    QSqlQuery q = store.Exec(
        QStringLiteral(
            "SELECT user_id FROM cards WHERE ltrim(replace(card_number, ' ', ''), '0') = ? ORDER BY id"),
        {card});
    while (q.next()) {
        result.Values.append(Variant(q.value(0).toLongLong()));
        ++result.Rows;
    }
    return result;
}

// The doors each card opens, for one user or, without an id, for all cards. Cards that open
// nothing are listed with an empty set.
QList<TUserInfoService::TCardDoors> TUserInfoService::CardDoors(std::optional<qint64> userId) {
    QSqlQuery q =
        userId ? m_store.Exec(QStringLiteral("SELECT id, user_id, card_number FROM cards WHERE user_id = ?"
                                             " ORDER BY id"),
                              {*userId})
               : m_store.Exec(QStringLiteral("SELECT id, user_id, card_number FROM cards ORDER BY id"));
    struct TRow {
        qint64 Card;
        qint64 User;
        QString Number;
    };
    QList<TRow> rows;
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()});
    // All rows are copied and the cursor closed first, as several queries per card follow.
    q.finish();
    QHash<qint64, TUserGroupPrivileges> given;
    QList<TCardDoors> cards;
    for (const TRow& row : rows) {
        // Kept per user, so the user groups of someone with several cards are looked up once.
        if (!given.contains(row.User)) given.insert(row.User, PrivilegesOf(UserGroupsOf(row.User)));
        const TPrivilegeSection s = CardSection(row.Card, given.value(row.User));
        TCardDoors card{row.Number, {}};
        for (const TPrivilegeGroup& g : s.Groups)
            if (const TCustomGroup* group = m_objects.Group(g.GroupId); group && g.Checked)
                for (int i = 0; i < group->DoorCount(); ++i)
                    card.Doors.insert(group->Door(i).DoorId);
        // Overrides come after the groups because they have the last word. With doors 11 and 12
        // from a group, 12 taken away and 20 allowed, the card opens 11 and 20; in the other order
        // 12 would come back.
        for (const TPrivilegeOverride& o : s.Overrides) {
            if (o.Mode == TPrivilegeOverride::Allow)
                card.Doors.insert(o.DoorId);
            else
                card.Doors.remove(o.DoorId);
        }
        cards.append(card);
    }
    return cards;
}
