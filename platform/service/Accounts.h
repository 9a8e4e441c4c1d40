#pragma once

#include "SiteStore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <optional>

// Operator accounts: a name, an account class and a salted PBKDF2 hash of the password. The
// passwords themselves exist only in the token file written when the accounts are made.
class TAccounts {
public:
    static constexpr int Iterations = 20000;

    explicit TAccounts(TSiteStore& store) : m_store(store) {}

    // A random password of 20 letters and digits from the system's generator.
    static QString NewPassword();
    static TSiteStore::TAccount MakeAccount(const QString& name, quint8 accountClass,
                                            const QString& password);

    // The account when the password is right; an unknown name costs as much as a wrong password.
    std::optional<TSiteStore::TAccount> Verify(const QString& name, const QString& password);

    // What a password is checked against, read from the store on the service's thread; an unknown
    // name gets a stand-in that no password matches.
    struct TCandidate {
        std::optional<TSiteStore::TAccount> Account;
        QByteArray Salt;
        int Iterations = TAccounts::Iterations;
        QByteArray Hash;
    };
    TCandidate Candidate(const QString& name);
    // The costly half, safe on any thread.
    static bool Matches(const TCandidate& candidate, const QString& password);

private:
    TSiteStore& m_store;
};

// Failed logins, counted per source address across its connections and per address and name.
// A failure after the first few of an address is answered only after a delay that doubles with
// each further failure; the count is forgotten after a quiet while.
class TLoginThrottle {
public:
    struct TSettings {
        int FreeFailures = 3;
        int FirstDelayMs = 100;
        int MaxDelayMs = 5000;
        int ForgetAfterMs = 60000;
    };
    explicit TLoginThrottle(const TSettings& settings) : m_settings(settings) {}

    // The delay before the refusal is told, given now in milliseconds of a steady clock.
    int Failed(const QHostAddress& source, const QString& name, qint64 nowMs);
    void Succeeded(const QHostAddress& source, const QString& name);
    // Whether this name has failed from this address lately: its next attempts wait behind
    // the attempts of names that have not.
    bool Suspect(const QHostAddress& source, const QString& name, qint64 nowMs) const;

private:
    struct TCount {
        int Failures = 0;
        qint64 LastMs = 0;
    };
    bool Fresh(const TCount& count, qint64 nowMs) const {
        return nowMs - count.LastMs < m_settings.ForgetAfterMs;
    }
    void Forget(qint64 nowMs);

    TSettings m_settings;
    QHash<QString, TCount> m_byAddress;
    QHash<QString, TCount> m_byName; // address and name
    qint64 m_lastSweepMs = 0;
};

// Checks passwords on worker threads so that the event loop keeps serving every host, at most
// a few at a time, attempts of names that failed lately after the others; a refusal comes back
// after the throttle's delay. The answers come on the service's thread.
class TLoginGate : public QObject {
    Q_OBJECT
public:
    using TDone = std::function<void(std::optional<TSiteStore::TAccount>)>;

    TLoginGate(TAccounts& accounts, const TLoginThrottle::TSettings& settings, int workers,
               QObject* parent = nullptr);
    ~TLoginGate() override;

    // done is called on the context's thread unless the context is gone by then.
    void Verify(QObject* context, const QHostAddress& source, const QString& name, const QString& password,
                TDone done);

private:
    struct TJob {
        QPointer<QObject> Context;
        QHostAddress Source;
        QString Name;
        QString Password;
        TAccounts::TCandidate Candidate;
        TDone Done;
    };
    void Pump();
    void Finished(std::shared_ptr<TJob> job, bool matched);
    qint64 NowMs() const { return m_clock.elapsed(); }

    TAccounts& m_accounts;
    TLoginThrottle m_throttle;
    int m_workers;
    int m_running = 0;
    std::deque<std::shared_ptr<TJob>> m_fresh;
    std::deque<std::shared_ptr<TJob>> m_suspect;
    QElapsedTimer m_clock;
    // Last, so that it is gone (and its work done) before the rest.
    QThreadPool m_pool;
};

// Writes "name password" lines to a new file readable by its owner alone; false (and the reason)
// when the file exists already or cannot be written.
bool WriteTokenFile(const QString& path, const QList<std::pair<QString, QString>>& tokens, QString& error);
