#pragma once

#include "SiteObjects.h"
#include "SiteStore.h"
#include "core/ServiceCommander.h"
#include "model/AccessCommands.h"
#include "model/AccessQueries.h"

#include <QSet>
#include <QString>
#include <functional>

// Many users with a card each at once: the rows of an import, and runs of consecutive cards.
//
// An import is all or nothing. The workstation sends every row again each time the operator
// finishes, after mending the rows that were refused; had the accepted rows been stored, the next
// sending would find each of them on the site and refuse it in turn. So every row is checked
// first, and the rows are stored in one go only when none is refused.
//
// A run of consecutive cards is reviewed on the workstation before it is kept, and the service
// holds no transaction open across that review (one request at a time for every workstation):
// the run is stored at once, its users marked with the session's batch, and kept (the mark
// cleared) or deleted when the session ends it, when the session goes, or when the service
// starts again. Users of a batch open no door and are listed to no other workstation meanwhile;
// their card numbers are taken all the same, so that no one else can give them out.
class TCardImports {
public:
    using TLog = std::function<void(qint32 objectId, const QString& text)>;

    TCardImports(TSiteStore& store, const TSiteObjects& objects) : m_store(store), m_objects(objects) {}

    // The rows refused, each with the reason; none stored unless none is refused.
    TImportCardsReply Import(const TImportCardsCommand& command, quint8 cardFormat, const TLog& log);

    // Makes the run as the session's batch, replacing a batch the session had, and answers its
    // rows (TMultiCreateCardsLoad::Columns). Refused as a whole with EVeskoraReplyError, naming the
    // numbers of the run that are on the site already.
    TQueryResult CreateRun(qint64 batch, const TMultiCreateCardsLoad& load, quint8 cardFormat,
                           const TLog& log);
    // The rows of the session's batch, in card order.
    TQueryResult BatchRows(qint64 batch);
    // A change batch of the client table (core/ClientMemTable.h) over BatchRows' columns: changed
    // rows are edited, removed rows deleted; only rows of the session's batch, and none added.
    void EditBatch(qint64 batch, TBufferProtocol& changes, quint8 cardFormat);
    // Keeps or deletes the batch's users and their cards; the number of users.
    qint32 EndBatch(qint64 batch, bool keep, const TLog& log);
    // Deletes every batch: at the start of the service, no session is left to end them.
    qint32 DropStaleBatches();

    // The rows of "Cards on site".
    static TQueryResult CardsOnSite(TSiteStore& store, const TCardsOnSiteQuery& query, quint8 cardFormat);

private:
    struct TNewUser {
        bool Valid = true;
        QString FirstName;
        QString LastName;
        QVariant Email, PhoneNumber, Occupation, EmployeeNumber, DepartmentId;
        QString CardNumber;
        int Pin = 0;
        int Mode = 4;
        QVariant Inception, Expiration;
    };
    // Why the row cannot be stored, or empty; the number it is stored with goes to card.
    QString CheckRow(const TImportCardRow& row, quint8 cardFormat, TNewUser& user) const;
    // count free card indexes from the lowest; fewer when the site has fewer.
    QList<int> FreeCardIndexes(qsizetype count);
    // Stores the users with their cards, marked with batch (0: none); their card ids in order.
    QList<std::pair<qint64, qint64>> Store(const QList<TNewUser>& users, qint64 batch);
    bool DepartmentExists(qint64 id) const;

    TSiteStore& m_store;
    const TSiteObjects& m_objects;
};
