/*
 * Converts the access queries' parameters and result rows between typed structs and flat lists of
 * variants. Values are known by position alone, so each Params or Row and its FromParams or
 * FromRow must keep the same order. The readers check the length of the list before they index
 * into it, and leave wrong kinds of value to the variant's own conversions.
 */
#include "AccessQueries.h"

#include "core/Exceptions.h"
#include "core/WireNames.h"

namespace {

// Throws before the caller touches params[0] and onwards, so the indexes used after it are in
// range.
void RequireCount(const QList<Variant>& params, qsizetype count, const QString& query) {
    if (params.size() != count)
        throw EVeskoraReplyError(QStringLiteral("Päring \"%1\" vajab %2 parameetrit, saadi %3")
                                     .arg(query)
                                     .arg(count)
                                     .arg(params.size()));
}

} // namespace

TListGroupDoorTemplatesQuery TListGroupDoorTemplatesQuery::FromParams(const QList<Variant>& params) {
    RequireCount(params, 0, WireNames::Query::ListGroupDoorTemplates);
    return {};
}

TRemoveGroupDoorTemplateQuery TRemoveGroupDoorTemplateQuery::FromParams(const QList<Variant>& params) {
    RequireCount(params, 1, WireNames::Query::RemoveGroupDoorTemplate);
    return {params[0].ToString()};
}

TFindUserByCardQuery TFindUserByCardQuery::FromParams(const QList<Variant>& params) {
    if (params.size() != 1)
        throw EVeskoraReplyError(QStringLiteral("Päring vajab 1 parameetrit, saadi %1").arg(params.size()));
    return {params[0].ToString()};
}

QList<Variant> TChannelCardCountsQuery::Params() const {
    // An unset id travels as an empty list, not as a Null, and FromParams turns the empty list
    // back into an unset id.
    if (!ChannelId) return {};
    return {Variant(*ChannelId)};
}

TChannelCardCountsQuery TChannelCardCountsQuery::FromParams(const QList<Variant>& params) {
    // Both 0 and 1 parameters are valid, so the count is checked only above 1, where it is bound
    // to throw: a list of 3 is refused as needing 1 and having 3.
    if (params.size() > 1) RequireCount(params, 1, WireNames::Query::ChannelCardCounts);
    if (params.isEmpty()) return {};
    return {params[0].ToInt()};
}

TLogRecordQuery TLogRecordQuery::FromParams(const QList<Variant>& params, QLatin1StringView query) {
    RequireCount(params, 1, query);
    return {params[0].ToInt64()};
}

QList<Variant> TCardEventFacts::Row() const {
    // The order here is the one FromRow reads by index. The five Variant fields go out as they
    // are, so a Null stays distinct from a 0.
    return {Variant(UserValid),          CardPermission,  Validity,      DoorOverride,
            Variant(InOverrideTimezone), GroupPermission, GroupTimezone, Variant(Holiday)};
}

TCardEventFacts TCardEventFacts::FromRow(const QList<Variant>& row) {
    if (row.size() != Columns)
        throw EConvertError(
            QStringLiteral("Kaardi sündmuse analüüsil on %1 veergu, oodati %2").arg(row.size()).arg(Columns));
    TCardEventFacts f;
    f.UserValid = row[0].ToBool();
    // Copied without conversion, as are the other nullable columns: Null and 0 mean different
    // things in them, and ToInt or ToBool would have no result to tell them apart.
    f.CardPermission = row[1];
    f.Validity = row[2];
    f.DoorOverride = row[3];
    f.InOverrideTimezone = row[4].ToBool();
    f.GroupPermission = row[5];
    f.GroupTimezone = row[6];
    f.Holiday = row[7].ToBool();
    return f;
}

QList<Variant> TMultiCreateCardsLoad::Params() const {
    // The order follows ParamNames. A missing department still takes its place as a Null,
    // otherwise VALID would slide from index 5 to 4.
    return {Variant(FirstCard),
            Variant(NamePrefix),
            Variant(CardCount),
            Variant(AccessMode),
            DepartmentId ? Variant(*DepartmentId) : Variant::Null(),
            Variant(Valid)};
}

TMultiCreateCardsLoad TMultiCreateCardsLoad::FromParams(const QList<Variant>& params) {
    // The count comes from ParamNames, so a name added there changes the length demanded here, and
    // Params must then grow with it.
    RequireCount(params, std::size(ParamNames), WireNames::Table::MultiCreateCards);
    TMultiCreateCardsLoad load;
    load.FirstCard = params[0].ToInt64();
    load.NamePrefix = params[1].ToString();
    load.CardCount = params[2].ToInt();
    load.AccessMode = params[3].ToInt();
    // An empty value leaves DepartmentId unset instead of being converted to a number, which would
    // name a department.
    if (!params[4].IsEmpty()) load.DepartmentId = params[4].ToInt();
    load.Valid = params[5].ToBool();
    return load;
}

QList<Variant> TCardsOnSiteQuery::Params() const {
    QList<Variant> params;
    params.reserve(CardNumbers.size());
    for (const QString& number : CardNumbers)
        params.append(Variant(number));
    return params;
}

TCardsOnSiteQuery TCardsOnSiteQuery::FromParams(const QList<Variant>& params) {
    // Checked before the reserve and the copying, so an overlong list costs neither. Exactly
    // MaxCards numbers pass, and so does an empty list.
    if (params.size() > MaxCards)
        throw EVeskoraReplyError(QStringLiteral("Päring \"%1\" võtab kuni %2 kaardi numbrit, saadi %3")
                                     .arg(WireNames::Query::CardsOnSite)
                                     .arg(MaxCards)
                                     .arg(params.size()));
    TCardsOnSiteQuery q;
    q.CardNumbers.reserve(params.size());
    for (const Variant& p : params)
        q.CardNumbers.append(p.ToString());
    return q;
}
