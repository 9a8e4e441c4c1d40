#pragma once

#include "core/LinkProtocol.h"
#include "core/Variant.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <future>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The site file: one SQLite database holding the system objects as their base fields and params
// blobs, the server tables, the accounts and the event log. It holds card PINs, controller codes
// and password hashes, so the file, its write-ahead log and the folders made for it are the
// owner's only. Commits go through the write-ahead log and are synced before they return, so a
// store that was acknowledged outlives a kill or a power cut.
class TSiteStore {
public:
    // Raised when a file is not a site of ours; the file has not been written to.
    class TRefused : public std::exception {
    public:
        explicit TRefused(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
        const QString& Message() const { return m_message; }
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        QString m_message;
        QByteArray m_utf8;
    };

    // Raised by every change of the schema, with an upgrade from the version before (SiteStore.cpp).
    static constexpr int SchemaVersion = 12;
    // "VSKA": tells our sites apart from other SQLite files.
    static constexpr qint32 ApplicationId = 0x56534B41;

    // When the pages of an existing file are checked for damage. Alongside: on another thread while
    // the start reads the site, for a file that needs no upgrade; nothing may be written to it
    // until AwaitCheck has returned.
    enum class TPageCheck { Before, Alongside };

    // An existing file is checked before anything is written to it: a file left in the middle of a
    // commit is recovered, one of an older schema is upgraded in place. A missing one is created
    // with the schema. TRefused for a file that is not a site, is of a later schema or, when its
    // pages are checked before, is damaged.
    explicit TSiteStore(const QString& path, TPageCheck pageCheck = TPageCheck::Before);
    ~TSiteStore();
    TSiteStore(const TSiteStore&) = delete;
    TSiteStore& operator=(const TSiteStore&) = delete;

    // Waits for a check of the pages made alongside; TRefused when the file is damaged. Returns at
    // once when the pages were checked before or have been awaited already.
    void AwaitCheck();

    // Makes the missing folders of the site file, each the owner's only; false when one cannot be made.
    static bool MakeFolderOf(const QString& path);

    const QString& Path() const { return m_path; }
    // A consistent copy of the site as it stands, made while it is served (VACUUM INTO, inside
    // one read of the whole file) into a new owner-only file; file must not exist yet. Its size.
    qint64 CopyTo(const QString& file);
    // No object and no account yet: a site that --init-demo may fill.
    bool IsEmpty();
    TDateTime Created();
    // Filled by --init-demo: its doors are forced open now and then (DemoAlarms.h).
    bool IsDemo();
    void MarkDemo();

    // Runs a statement with bound values; a failure raises Exception with the database's text,
    // or EVeskoraReplyError naming the constraint when a known constraint was violated.
    QSqlQuery Exec(const QString& sql, const QVariantList& values = {});
    // A statement parsed once for the many rows of one request, its values bound and run by Run.
    QSqlQuery Prepare(const QString& sql);
    // Runs a prepared statement with its values bound; fails as Exec does.
    static void Run(QSqlQuery& query);

    // Commits when Commit is called, rolls back when left without.
    class TTransaction {
    public:
        explicit TTransaction(TSiteStore& store);
        ~TTransaction();
        TTransaction(const TTransaction&) = delete;
        TTransaction& operator=(const TTransaction&) = delete;
        void Commit();

    private:
        TSiteStore& m_store;
        bool m_done = false;
    };

    // A row whose description does not decode is named on stderr and left out.
    QList<Link::TObjectRecord> LoadObjects();
    // The same rows handed over one at a time in id order, so that a caller that keeps them in
    // its own form never holds the site's whole list beside them.
    void ReadObjects(const std::function<void(Link::TObjectRecord&&)>& each);
    // The lowest and the highest object id; none for a site without objects.
    std::optional<std::pair<qint32, qint32>> ObjectIds();
    // The rows with an id from from to to, as ReadObjects hands them over, read through a
    // connection of the call's own, so that several threads may each read a part of the site at
    // once. A row that is left out is told to skipped, not logged.
    void ReadObjectRange(qint64 from, qint64 to, const std::function<void(Link::TObjectRecord&&)>& each,
                         const std::function<void(const QString&)>& skipped) const;
    // The record's id is ignored; the new id is returned.
    qint32 InsertObject(const Link::TObjectRecord& record);
    // Stores the record when it carries the row's revision and returns the raised revision; a row
    // that is gone or has moved on raises EVeskoraReplyError with GoneText or StaleText.
    qint32 UpdateObject(const Link::TObjectRecord& record);
    static QString StaleText(const Link::TObjectRecord& record);
    // The same for a user's row or a map, by its name.
    static QString StaleText(const QString& name);
    // A user's full name as every reader shows it, as an expression over the users table: the
    // first and the last name joined by a space, either alone when the other is empty.
    static constexpr const char* FullNameSql = "trim(first_name || ' ' || last_name)";
    static QString GoneText(const Link::TObjectRecord& record);
    void DeleteObject(qint32 id);

    struct TAccount {
        qint64 Id = 0;
        QString Name;
        quint8 AccountClass = 0;
        QByteArray Salt;
        QByteArray Hash;
        int Iterations = 0;
    };
    std::optional<TAccount> FindAccount(const QString& name);
    void AddAccount(const TAccount& account);

    // The DESFire application id and read key of a channel's controllers, kept here only: the file
    // is the owner's, and no host, reply or log gets them. None when the function is off.
    std::optional<std::pair<QString, QString>> Desfire(qint32 channelId);
    void SetDesfire(qint32 channelId, const QString& appId, const QString& key);
    void ClearDesfire(qint32 channelId);
    // The site's default master code once one was sent to every channel, none before.
    std::optional<quint32> DefaultMasterCode();
    void SetDefaultMasterCode(quint32 code);

    // The event's record id is ignored; the new one is returned. facts: the eight values of a card
    // event's analysis (model/AccessQueries.h, TCardEventFacts), none for another event. Beyond the
    // event limit the oldest events go.
    qint64 AddEvent(const Link::TLogEvent& event, const QList<Variant>& facts = {});
    // How many events the log keeps at most, 0 for all; the oldest beyond it go at once.
    void SetEventLimit(qint64 count);
    qint64 EventLimit() const { return m_eventLimit; }
    // The latest count events, oldest first.
    QList<Link::TLogEvent> LatestEvents(int count);
    // The columns of the events table that hold a card event's facts, in their order.
    // The values of the events table's row of an event, in the order of its insert.
    static QVariantList EventValues(const Link::TLogEvent& event, const QList<Variant>& facts);
    static constexpr int EventFactColumns = 8;
    static constexpr const char* EventFacts =
        "user_valid, card_permission, validity, door_override,"
        " in_override_timezone, group_permission, group_timezone, holiday";

private:
    static void CheckHeader(const QString& path);
    static void CreateOwnerOnly(const QString& path);
    // The schema version of a file that is a site this service can serve.
    int CheckExisting(TPageCheck pageCheck);
    // The refusal of a damaged file, or empty; on a connection of the call's own.
    static QString DamageOf(const QString& path, const QString& connection);
    void CreateSchema();
    void Upgrade(int from);
    void ApplyUpgrades(int from);
    static void ReadRows(QSqlQuery& query, const std::function<void(Link::TObjectRecord&&)>& each,
                         const std::function<void(const QString&)>& skipped);
    // The same for the rows of select (bound to from and to) read through SQLite itself.
    static void ReadRowsNatively(sqlite3* db, const QString& select, qint64 from, qint64 to,
                                 const std::function<void(Link::TObjectRecord&&)>& each,
                                 const std::function<void(const QString&)>& skipped);
    // The statement prepared once on the site's connection and kept for the next call.
    QSqlQuery& Prepared(std::optional<QSqlQuery>& statement, const QString& sql);
    struct TFinalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    using TNativeStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;
    // The same on the driver's own connection; null when the driver gives none.
    sqlite3_stmt* PreparedNatively(TNativeStatement& statement, const char* sql);
    // The values bound in their order and the statement run once, as the driver would; raises
    // what Run raises.
    static void RunNatively(sqlite3_stmt* statement, const QVariantList& values);

    QString m_path;
    QString m_connection;
    std::future<QString> m_pageCheck;
    qint64 m_eventLimit = 0;
    // A command to every channel leaves an event per channel: their statements are parsed once.
    std::optional<QSqlQuery> m_addEvent;
    std::optional<QSqlQuery> m_trimEvents;
    // Through the driver, each event's values were copied into its query and converted again on
    // the way to SQLite: a quarter of a command's time to every channel.
    TNativeStatement m_addEventNative;
    TNativeStatement m_trimEventsNative;
    bool m_nativeRefused = false;
};

// Variants into SQL values and back: Unassigned and Null both become SQL NULL.
QVariant ToSql(const Variant& value);
Variant FromSql(const QVariant& value);
