#pragma once

#include "SiteStore.h"
#include "core/ServiceCommander.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <span>

class TSiteObjects;

// The service's queries: variant parameters in, rows of variants out. A refusal raises
// EVeskoraReplyError; values go to the site file as bound parameters only.
class TQueryHandlers {
public:
    // objects: the site's objects, which the card counts need to find the channels of groups
    // and doors.
    explicit TQueryHandlers(TSiteStore& store, const TSiteObjects* objects = nullptr)
        : m_store(store), m_objects(objects) {}

    // Every query the service answers, all of the access component.
    static QStringList Names();

    TQueryResult Execute(const QString& name, const QList<Variant>& params);
    // The card format card numbers are checked against.
    void SetCardFormat(quint8 format) { m_cardFormat = format; }

private:
    struct TRow {
        QLatin1StringView Name;
        TQueryResult (TQueryHandlers::*Handler)(const QList<Variant>& params);
    };
    static std::span<const TRow> Rows();

    TQueryResult ListGroupDoorTemplates(const QList<Variant>& params);
    TQueryResult AddGroupDoorTemplate(const QList<Variant>& params);
    TQueryResult RemoveGroupDoorTemplate(const QList<Variant>& params);
    TQueryResult FindUserByCard(const QList<Variant>& params);
    TQueryResult ChannelCardCounts(const QList<Variant>& params);
    TQueryResult AnalyzeCardEvent(const QList<Variant>& params);
    TQueryResult GetNetworkError(const QList<Variant>& params);
    TQueryResult GetUnknownUserCard(const QList<Variant>& params);
    TQueryResult CardsOnSite(const QList<Variant>& params);

    TSiteStore& m_store;
    const TSiteObjects* m_objects;
    quint8 m_cardFormat = 0;
};
