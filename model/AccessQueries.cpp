#include "AccessQueries.h"

#include "core/Exceptions.h"
#include "core/WireNames.h"

namespace {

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
    if (!ChannelId) return {};
    return {Variant(*ChannelId)};
}

TChannelCardCountsQuery TChannelCardCountsQuery::FromParams(const QList<Variant>& params) {
    if (params.size() > 1) RequireCount(params, 1, WireNames::Query::ChannelCardCounts);
    if (params.isEmpty()) return {};
    return {params[0].ToInt()};
}

TLogRecordQuery TLogRecordQuery::FromParams(const QList<Variant>& params, QLatin1StringView query) {
    RequireCount(params, 1, query);
    return {params[0].ToInt64()};
}

QList<Variant> TCardEventFacts::Row() const {
    return {Variant(UserValid),          CardPermission,  Validity,      DoorOverride,
            Variant(InOverrideTimezone), GroupPermission, GroupTimezone, Variant(Holiday)};
}

TCardEventFacts TCardEventFacts::FromRow(const QList<Variant>& row) {
    if (row.size() != Columns)
        throw EConvertError(
            QStringLiteral("Kaardi sündmuse analüüsil on %1 veergu, oodati %2").arg(row.size()).arg(Columns));
    TCardEventFacts f;
    f.UserValid = row[0].ToBool();
    f.CardPermission = row[1];
    f.Validity = row[2];
    f.DoorOverride = row[3];
    f.InOverrideTimezone = row[4].ToBool();
    f.GroupPermission = row[5];
    f.GroupTimezone = row[6];
    f.Holiday = row[7].ToBool();
    return f;
}
