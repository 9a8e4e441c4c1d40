/*
 * Answers the named queries of the access component, each taking a list of variants and giving
 * back a flat table of them. Execute looks the name up in one static table and calls the member
 * function found there. The handlers read their parameters through a FromParams of the model or
 * pass them on to another class, then run SQL with bound values through the store. Values holds
 * the cells row after row, so every handler that fills it must keep Columns and Rows in step with
 * what it appends. The card counts also need the site's objects, and CardsOnSite the card format
 * set beforehand.
 */
#include "QueryHandlers.h"

#include "AccessEvents.h"
#include "CardImports.h"
#include "SiteObjects.h"
#include "UserInfoService.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "model/GroupDoorTemplate.h"

#include <algorithm>

namespace {

// One list serves both the SELECT and the INSERT, so its order is a contract: name at 0, floors at
// 1, the fourteen times at 2 to 15, the holiday switch at 16. A column added or moved here needs
// the same change in the reading indexes, the bound values and the seventeen placeholders.
const QString TemplateColumns = QStringLiteral(
    "name, floors, monday_from, monday_to, tuesday_from, tuesday_to, wednesday_from, wednesday_to,"
    " thursday_from, thursday_to, friday_from, friday_to, saturday_from, saturday_to, sunday_from,"
    " sunday_to, valid_on_holidays");

} // namespace

std::span<const TQueryHandlers::TRow> TQueryHandlers::Rows() {
    namespace Q = WireNames::Query;
    // Names and Execute both read this table, so a row added here is at once announced and
    // answered.
    static const TRow rows[] = {
        {Q::ListGroupDoorTemplates, &TQueryHandlers::ListGroupDoorTemplates},
        {Q::AddGroupDoorTemplate, &TQueryHandlers::AddGroupDoorTemplate},
        {Q::RemoveGroupDoorTemplate, &TQueryHandlers::RemoveGroupDoorTemplate},
        {Q::FindUserByCard, &TQueryHandlers::FindUserByCard},
        {Q::ChannelCardCounts, &TQueryHandlers::ChannelCardCounts},
        {Q::AnalyzeCardEvent, &TQueryHandlers::AnalyzeCardEvent},
        {Q::GetNetworkError, &TQueryHandlers::GetNetworkError},
        {Q::GetUnknownUserCard, &TQueryHandlers::GetUnknownUserCard},
        {Q::CardsOnSite, &TQueryHandlers::CardsOnSite},
    };
    return rows;
}

QStringList TQueryHandlers::Names() {
    QStringList names;
    for (const TRow& row : Rows())
        names.append(row.Name);
    return names;
}

TQueryResult TQueryHandlers::Execute(const QString& name, const QList<Variant>& params) {
    const std::span<const TRow> rows = Rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const TRow& r) { return r.Name == name; });
    if (row == rows.end()) throw EVeskoraReplyError(QStringLiteral("Unknown query %1").arg(name));
    // The catch covers a conversion that fails anywhere in the handler, not just while its
    // parameters are read.
    try {
        return (this->*row->Handler)(params);
    } catch (const EConvertError& e) {
        // A parameter of the wrong kind is the caller's mistake, not a fault of the link.
        throw EVeskoraReplyError(QStringLiteral("%1: %2").arg(name, e.Message()));
    }
}

TQueryResult TQueryHandlers::ListGroupDoorTemplates(const QList<Variant>& params) {
    TListGroupDoorTemplatesQuery::FromParams(params);
    QSqlQuery q = m_store.Exec(
        QStringLiteral("SELECT %1 FROM group_door_templates ORDER BY name").arg(TemplateColumns));
    TQueryResult result;
    result.Columns = TGroupDoorTemplate::Columns;
    while (q.next()) {
        TGroupDoorTemplate t;
        t.Name = q.value(0).toString();
        t.Floors = q.value(1).toLongLong();
        // Times run from and to, day by day from Monday: i = 4 reads column 6, Wednesday's start,
        // and i = 13 reads column 15, Sunday's end.
        for (int i = 0; i < 14; ++i)
            t.Times[size_t(i)] = q.value(2 + i).toDouble();
        t.ValidOnHolidays = q.value(16).toInt() != 0;
        result.Values.append(t.Row());
        ++result.Rows;
    }
    return result;
}

TQueryResult TQueryHandlers::AddGroupDoorTemplate(const QList<Variant>& params) {
    const TGroupDoorTemplate t = TGroupDoorTemplate::FromAddParams(params);
    // The values are bound by position, so they must be gathered in the order of TemplateColumns.
    QVariantList values{t.Name, t.Floors};
    for (TDateTime time : t.Times)
        values.append(time);
    values.append(t.ValidOnHolidays ? 1 : 0);
    // A name in use comes back as the key's constraint, which the host puts in the operator's words.
    m_store.Exec(
        QStringLiteral("INSERT INTO group_door_templates (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                       " ?, ?, ?, ?, ?, ?)")
            .arg(TemplateColumns),
        values);
    return {};
}

TQueryResult TQueryHandlers::RemoveGroupDoorTemplate(const QList<Variant>& params) {
    const QString name = TRemoveGroupDoorTemplateQuery::FromParams(params).Name;
    QSqlQuery q = m_store.Exec(QStringLiteral("DELETE FROM group_door_templates WHERE name = ?"), {name});
    // A delete that matches nothing is no SQL error, so the row count is what tells a missing
    // template. The name in the refusal is cut, as the caller may send one of any length.
    if (q.numRowsAffected() == 0)
        throw EVeskoraReplyError(
            QStringLiteral("Malli „%1“ pole olemas").arg(name.left(TGroupDoorTemplate::NameLength)));
    return {};
}

TQueryResult TQueryHandlers::CardsOnSite(const QList<Variant>& params) {
    // The format stays 0 until SetCardFormat is called.
    return TCardImports::CardsOnSite(m_store, TCardsOnSiteQuery::FromParams(params), m_cardFormat);
}

TQueryResult TQueryHandlers::FindUserByCard(const QList<Variant>& params) {
    return TUserInfoService::FindUserByCard(m_store, params);
}

// A card counts on a channel when it holds a group of the channel (its own, or one of its user's
// user groups that it follows: no row of its own, or a row that follows them) or has a door
// override of its own on a door of the channel.
TQueryResult TQueryHandlers::ChannelCardCounts(const QList<Variant>& params) {
    const TChannelCardCountsQuery query = TChannelCardCountsQuery::FromParams(params);
    // The site file's rows name groups and doors, but their channels are known only through the
    // objects. Without them the query is refused rather than answered with zeros.
    if (!m_objects) throw EVeskoraReplyError(QStringLiteral("Kaartide arv pole kättesaadav"));
    const std::optional<qint32> only = query.ChannelId;
    // Sets of card ids, so a card counts once per channel: card 7 with two groups and a door
    // override on channel 3 adds 1 there, not 3.
    QHash<qint32, QSet<qint64>> cards;
    const auto add = [&](qint32 channelId, qint64 cardId) {
        if (!only || *only == channelId) cards[channelId].insert(cardId);
    };
    // The first half takes groups ticked on the card itself, the second those its user's user
    // groups give. A card's own row with by_group = 0 and checked = 0 fails both halves, which is
    // how a card is kept out of a group its user group holds.
    QSqlQuery groups = m_store.Exec(
        QStringLiteral("SELECT card_id, group_id FROM card_groups WHERE checked = 1 AND by_group = 0"
                       " UNION SELECT c.id, g.group_id FROM cards c"
                       " JOIN user_group_members m ON m.user_id = c.user_id"
                       " JOIN user_group_groups g ON g.user_group_id = m.user_group_id"
                       " LEFT JOIN card_groups own ON own.card_id = c.id AND own.group_id = g.group_id"
                       " WHERE own.card_id IS NULL OR own.by_group = 1"));
    // A group the objects do not know has no channel to count on, so its row is passed over; doors
    // below are treated alike.
    while (groups.next())
        if (const TCustomGroup* group = m_objects->Group(groups.value(1).toInt()))
            add(group->ChannelId(), groups.value(0).toLongLong());
    groups.finish();
    // The row's presence is enough; what the override allows is not looked at.
    QSqlQuery doors = m_store.Exec(QStringLiteral("SELECT card_id, door_id FROM card_overrides"));
    while (doors.next())
        if (const TTypedNode* door = m_objects->Node(doors.value(1).toInt()))
            add(door->ChannelId(), doors.value(0).toLongLong());
    doors.finish();

    TQueryResult result;
    result.Columns = 2;
    // A channel without cards still gets its row, with 0, as value() gives an empty set for a
    // missing key.
    const auto row = [&](qint32 channelId) {
        result.Values << Variant(channelId) << Variant(int(cards.value(channelId).size()));
        ++result.Rows;
    };
    if (only) {
        // Without this check an unknown channel would look like one with no cards.
        if (!m_objects->Channel(*only))
            throw EVeskoraReplyError(QStringLiteral("Kanalit %1 pole olemas").arg(*only));
        row(*only);
        return result;
    }
    QList<qint32> channels;
    for (const TCustomChannel* channel : m_objects->Channels())
        channels.append(channel->Id());
    // Sorted so that the rows come by channel id, whatever order the objects list them in.
    std::sort(channels.begin(), channels.end());
    for (qint32 id : channels)
        row(id);
    return result;
}

// Each answers one event by its key, LIMIT 1: whatever a record holds, the reply is one row.
TQueryResult TQueryHandlers::AnalyzeCardEvent(const QList<Variant>& params) {
    const qint64 id = TLogRecordQuery::FromParams(params, WireNames::Query::AnalyzeCardEvent).RecordId;
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT %1 FROM events WHERE id = ? AND user_valid IS NOT NULL"
                                              " LIMIT 1")
                                   .arg(QLatin1StringView(TSiteStore::EventFacts)),
                               {id});
    TQueryResult result;
    result.Columns = TCardEventFacts::Columns;
    // A missing record, or one whose user_valid is Null, gives the columns and no rows, not a
    // refusal.
    if (!q.next()) return result;
    // As stored: the booleans back as booleans, the variants with their Nulls.
    TCardEventFacts facts;
    // The indexes follow the column order of EventFacts. In the three fields read with toInt a
    // Null becomes false.
    facts.UserValid = q.value(0).toInt() != 0;
    facts.CardPermission = FromSql(q.value(1));
    facts.Validity = FromSql(q.value(2));
    facts.DoorOverride = FromSql(q.value(3));
    facts.InOverrideTimezone = q.value(4).toInt() != 0;
    facts.GroupPermission = FromSql(q.value(5));
    facts.GroupTimezone = FromSql(q.value(6));
    facts.Holiday = q.value(7).toInt() != 0;
    result.Values = facts.Row();
    result.Rows = 1;
    return result;
}

TQueryResult TQueryHandlers::GetNetworkError(const QList<Variant>& params) {
    const qint64 id = TLogRecordQuery::FromParams(params, WireNames::Query::GetNetworkError).RecordId;
    // The code is matched too, so the id of another kind of event finds nothing.
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT time, text, error_code, extra_data FROM events"
                                              " WHERE id = ? AND code = ? LIMIT 1"),
                               {id, int(AccessEvents::NetworkError)});
    TQueryResult result;
    result.Columns = 4;
    if (!q.next()) return result;
    result.Values = {Variant::FromDateTime(q.value(0).toDouble()), Variant(q.value(1).toString()),
                     FromSql(q.value(2)), Variant(q.value(3).toString())};
    result.Rows = 1;
    return result;
}

TQueryResult TQueryHandlers::GetUnknownUserCard(const QList<Variant>& params) {
    const qint64 id = TLogRecordQuery::FromParams(params, WireNames::Query::GetUnknownUserCard).RecordId;
    // A record without a card number is left out here, so a reply with a row has a stored card in
    // it.
    QSqlQuery q =
        m_store.Exec(QStringLiteral("SELECT card FROM events WHERE id = ? AND code = ? AND user_id = ?"
                                    " AND card IS NOT NULL LIMIT 1"),
                     {id, int(AccessEvents::UnknownCard), Link::TLogEvent::UnknownCardHolder});
    TQueryResult result;
    result.Columns = 1;
    if (!q.next()) return result;
    result.Values = {Variant(q.value(0).toString())};
    result.Rows = 1;
    return result;
}
