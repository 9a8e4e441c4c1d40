#pragma once

#include "LinkProtocol.h"
#include "Variant.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// The site file: one SQLite database holding the system objects as their base fields and params
// blobs, the server tables, the accounts and the event log.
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

    static constexpr int SchemaVersion = 1;
    // "VSKA": tells our sites apart from other SQLite files.
    static constexpr qint32 ApplicationId = 0x56534B41;

    // An existing file is checked read-only before it is opened for writing; a missing one is
    // created with the schema. TRefused for a file that is not a site of this version.
    explicit TSiteStore(const QString& path);
    ~TSiteStore();
    TSiteStore(const TSiteStore&) = delete;
    TSiteStore& operator=(const TSiteStore&) = delete;

    const QString& Path() const { return m_path; }
    // No object and no account yet: a site that --init-demo may fill.
    bool IsEmpty();
    TDateTime Created();

    // Runs a statement with bound values; a failure raises Exception with the database's text,
    // or EVeskoraReplyError naming the constraint when a known constraint was violated.
    QSqlQuery Exec(const QString& sql, const QVariantList& values = {});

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

    QList<Link::TObjectRecord> LoadObjects();
    // The record's id is ignored; the new id is returned.
    qint32 InsertObject(const Link::TObjectRecord& record);
    void UpdateObject(const Link::TObjectRecord& record);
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

    qint64 AddEvent(TDateTime time, quint8 component, quint16 code, qint32 objectId, const QString& text,
                    const Variant& card);

private:
    static void CheckExisting(const QString& path);
    void CreateSchema();

    QString m_path;
    QString m_connection;
};

// Variants into SQL values and back: Unassigned and Null both become SQL NULL.
QVariant ToSql(const Variant& value);
Variant FromSql(const QVariant& value);
