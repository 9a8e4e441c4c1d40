#pragma once

#include "ServiceClient.h"
#include "service/DemoSite.h"
#include "service/SiteStore.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

// The demo site written into the store in one transaction, without a service; the number of
// objects the store then holds.
inline int CommitDemoSite(TSiteStore& store) {
    TSiteStore::TTransaction transaction(store);
    FillDemoSite(store);
    transaction.Commit();
    return int(store.LoadObjects().size());
}

// What version 10 added to the events table, taken out again: a file made now, set back to a version
// before.
inline QStringList UndoEventColumnsOfVersion10() {
    QStringList statements;
    for (const char* column : {"user_id", "direction", "text_template", "text_argument", "error_code",
                               "extra_data", "user_valid", "card_permission", "validity", "door_override",
                               "in_override_timezone", "group_permission", "group_timezone", "holiday"})
        statements.append(QStringLiteral("ALTER TABLE events DROP COLUMN %1").arg(QLatin1String(column)));
    return statements;
}

// Takes the marks of the card runs and of the imported cards out again, as before version 12.
inline QStringList UndoCardColumnsOfVersion12() {
    return {QStringLiteral("DROP INDEX IX_USERS_BATCH"),
            QStringLiteral("ALTER TABLE users DROP COLUMN batch"),
            QStringLiteral("ALTER TABLE cards DROP COLUMN sync_id")};
}

// Takes a site's users back to one name and a department text, as before they had first and last
// names and a department of the list; with the statements above, back to the version before the
// access events.
inline QStringList UndoUserColumnsOfVersion11() {
    return {
        QStringLiteral("PRAGMA foreign_keys = OFF"),
        QStringLiteral("CREATE TABLE users_10 (id INTEGER PRIMARY KEY, name TEXT NOT NULL, user_group_id"
                       " INTEGER REFERENCES user_groups(id), department TEXT, enabled INTEGER NOT NULL"
                       " DEFAULT 1, valid_from REAL, valid_to REAL, revision INTEGER NOT NULL DEFAULT 1)"),
        QStringLiteral("INSERT INTO users_10 SELECT id, trim(first_name || ' ' || last_name), user_group_id,"
                       " (SELECT d.name FROM departments d WHERE d.id = department_id), enabled, valid_from,"
                       " valid_to, revision FROM users"),
        QStringLiteral("DROP TABLE users"),
        QStringLiteral("ALTER TABLE users_10 RENAME TO users"),
        QStringLiteral("CREATE INDEX IX_USERS_GROUP ON users (user_group_id)"),
        QStringLiteral("DROP TABLE departments"),
        QStringLiteral("PRAGMA foreign_keys = ON")};
}

// Overwrites the head of the first page of the index of the objects' names. Reading the objects
// by id never comes to that page: only a check of every page finds the damage.
inline void DamageTheNameIndex(const QString& path) {
    const QString connection = QStringLiteral("damage-%1").arg(path);
    qint64 at = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(QStringLiteral(
                "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_sys_objects_1'")) &&
            q.next());
        const qint64 page = q.value(0).toLongLong();
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
        at = (page - 1) * q.value(0).toLongLong();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(at));
    ASSERT_EQ(file.write(QByteArray(64, char(0xFF))), 64);
}

// A service of its own on a new demo site, and logins with the demo accounts' tokens.
class TDemoSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_site = m_dir.filePath(QStringLiteral("site.db"));
        ASSERT_TRUE(m_service.Start(m_site, true)) << m_service.Errors().constData();
    }

    // A connection logged in with the account's token, its welcome read up to the EventsDone.
    std::unique_ptr<TServiceClient> LogIn(const QString& account) {
        auto client = std::make_unique<TServiceClient>();
        EXPECT_TRUE(client->Connect(m_service.Port()));
        const TServiceClient::TReply reply = client->Login(account, Token(m_site, account));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        EXPECT_TRUE(client->WaitFor([](Link::TFrame& f) { return f.FrameKind == Link::Kind::EventsDone; }));
        return client;
    }

    QTemporaryDir m_dir;
    QString m_site;
    TServiceProcess m_service;
};
