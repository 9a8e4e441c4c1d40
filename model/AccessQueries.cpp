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
