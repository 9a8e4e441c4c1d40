#pragma once

#include "ServiceCommander.h"
#include "SiteStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <span>

// The service's queries: variant parameters in, rows of variants out. A refusal raises
// EVeskoraReplyError; values go to the site file as bound parameters only.
class TQueryHandlers {
public:
    explicit TQueryHandlers(TSiteStore& store) : m_store(store) {}

    // Every query the service answers, all of the access component.
    static QStringList Names();

    TQueryResult Execute(const QString& name, const QList<Variant>& params);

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

    TSiteStore& m_store;
};
