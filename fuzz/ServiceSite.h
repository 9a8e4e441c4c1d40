#pragma once

#include <limits>

// The service's side for the fuzz targets: a demo site in a temporary file, made once per process
// and served by a link server that listens on no port, and an in-memory socket for its sessions.

#include "core/LinkProtocol.h"
#include "service/Accounts.h"
#include "service/DemoSite.h"
#include "service/LinkServer.h"
#include "service/SiteStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPasswordDigestor>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

// Accounts of every class whose password costs one round, so that a login is cheap enough to be
// fuzzed on every input: "fuzz1" to "fuzz4", password FuzzPassword.
inline const QString FuzzPassword = QStringLiteral("fuzz");
inline QString FuzzAccount(int accountClass) {
    return QStringLiteral("fuzz%1").arg(accountClass);
}

class TFuzzSite {
public:
    // The inputs after which the site is made again from its first state, so that a long run does
    // not end on a site emptied or filled by what it stored.
    static constexpr int InputsPerSite = 5000;

    static TFuzzSite& Instance() {
        static TFuzzSite site;
        return site;
    }

    // Call once per input: the server, made again from the first state now and then.
    TLinkServer& Server() {
        if (++m_inputs > InputsPerSite) Reset();
        return *m_server;
    }
    const QString& Folder() const { return m_folderPath; }

private:
    TFuzzSite() {
        // In memory where the system has it: the store syncs every commit.
        const QString base =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        m_folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/soyal-fuzz-XXXXXX"));
        if (!m_folder->isValid()) std::abort();
        m_folderPath = m_folder->path();
        m_pristine = m_folderPath + QStringLiteral("/pristine.site");
        {
            TSiteStore store(m_pristine);
            FillDemoSite(store);
            for (int accountClass = 1; accountClass <= 4; ++accountClass) {
                TSiteStore::TAccount a;
                a.Name = FuzzAccount(accountClass);
                a.AccountClass = quint8(accountClass);
                a.Salt = QByteArray(16, 's');
                a.Iterations = 1;
                a.Hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, FuzzPassword.toUtf8(),
                                                            a.Salt, a.Iterations, 32);
                store.AddAccount(a);
            }
        }
        Reset();
    }

    void Reset() {
        m_server.reset();
        m_store.reset();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(m_current + suffix);
        m_current = m_folderPath + QStringLiteral("/site%1.site").arg(++m_generation);
        if (!QFile::copy(m_pristine, m_current)) std::abort();
        m_store = std::make_unique<TSiteStore>(m_current);
        m_server = std::make_unique<TLinkServer>(*m_store, 1.0);
        // Every input comes from the same address: slowing its wrong passwords would only slow
        // the fuzzing, and the throttle has tests of its own.
        TLinkLimits limits;
        limits.Throttle.FreeFailures = std::numeric_limits<int>::max();
        limits.Throttle.FirstDelayMs = 0;
        limits.Throttle.MaxDelayMs = 0;
        m_server->SetLimits(limits);
        m_inputs = 0;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_folderPath;
    QString m_pristine;
    QString m_current;
    int m_generation = 0;
    int m_inputs = 0;
    std::unique_ptr<TSiteStore> m_store;
    std::unique_ptr<TLinkServer> m_server;
};

// The Qt application the service's objects need, made from libFuzzer's arguments.
inline void FuzzApplication(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // A refused request is logged; a run of millions of them would only fill the fuzzer's output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
}

// A socket with no network under it: a session reads what Deliver hands it, and what it writes
// collects in Written.
class TMemorySocket : public QTcpSocket {
public:
    TMemorySocket() { setOpenMode(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    void Deliver(const QByteArray& bytes) {
        m_in = bytes;
        m_at = 0;
        emit readyRead();
    }
    QByteArray Written;

    qint64 bytesAvailable() const override { return m_in.size() - m_at; }
    qint64 bytesToWrite() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min(max, qint64(m_in.size()) - m_at);
        if (n <= 0) return 0;
        std::memcpy(data, m_in.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override {
        Written.append(data, qsizetype(size));
        return size;
    }

private:
    QByteArray m_in;
    qint64 m_at = 0;
};
