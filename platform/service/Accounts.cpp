/*
 * Makes operator accounts, checks passwords against them and slows down repeated failures. A login
 * enters through TLoginGate::Verify, which reads the account, queues a job and calls Pump; a pool
 * thread then runs only the costly TAccounts::Matches and posts the result back to Finished.
 * Finished updates the throttle, answers now or after a delay, and pumps again. The queues, the
 * running count and the throttle have no lock, so Verify must be called on the gate's own thread.
 */
#include "Accounts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int SaltSize = 16;
constexpr int HashSize = 32;

// Stored hashes depend on the digest, the iteration count and HashSize. Changing the digest or
// HashSize here would make existing accounts fail, whereas the salt and iterations are kept with
// each account.
QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              HashSize);
}

QByteArray RandomBytes(int size) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Compares every byte, so the time taken tells nothing about where a guess went wrong.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString TAccounts::NewPassword() {
    // Leaves out l, I, O, 0 and 1, which are easily misread. The 57 characters left give about 116
    // bits over 20 draws; the size subtracts the terminating zero.
    static const char Alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    constexpr int AlphabetSize = int(sizeof(Alphabet)) - 1;
    QString password;
    for (int i = 0; i < 20; ++i)
        password.append(QLatin1Char(Alphabet[QRandomGenerator::system()->bounded(AlphabetSize)]));
    return password;
}

TSiteStore::TAccount TAccounts::MakeAccount(const QString& name, quint8 accountClass,
                                            const QString& password) {
    TSiteStore::TAccount a;
    a.Name = name;
    a.AccountClass = accountClass;
    a.Salt = RandomBytes(SaltSize);
    // Stored with the account, so raising the constant later affects new accounts only: Candidate
    // takes the count from the account.
    a.Iterations = Iterations;
    a.Hash = Derive(password, a.Salt, a.Iterations);
    return a;
}

// Runs both halves on the calling thread, without queue or throttle; TLoginGate runs them apart.
std::optional<TSiteStore::TAccount> TAccounts::Verify(const QString& name, const QString& password) {
    TCandidate candidate = Candidate(name);
    if (!Matches(candidate, password)) return std::nullopt;
    return candidate.Account;
}

TAccounts::TCandidate TAccounts::Candidate(const QString& name) {
    TCandidate c;
    c.Account = m_store.FindAccount(name);
    if (c.Account) {
        c.Salt = c.Account->Salt;
        c.Iterations = c.Account->Iterations;
        c.Hash = c.Account->Hash;
    } else {
        c.Salt = QByteArray(SaltSize, '\0');
    }
    return c;
}

bool TAccounts::Matches(const TCandidate& candidate, const QString& password) {
    // An unknown name costs as much as a wrong password and matches nothing.
    const QByteArray derived = Derive(password, candidate.Salt, candidate.Iterations);
    return candidate.Account && SameBytes(derived, candidate.Hash);
}

// --- failed logins ---------------------------------------------------------------------------------

namespace {

// An address text has no line break, so the first one ends the address and two different pairs
// cannot share a key.
QString NameKey(const QHostAddress& source, const QString& name) {
    return source.toString() + QLatin1Char('\n') + name;
}

} // namespace

void TLoginThrottle::Forget(qint64 nowMs) {
    // Swept now and then, so that a stream of addresses and names cannot grow the tables for ever.
    if (nowMs - m_lastSweepMs < m_settings.ForgetAfterMs) return;
    m_lastSweepMs = nowMs;
    for (QHash<QString, TCount>* table : {&m_byAddress, &m_byName})
        for (auto it = table->begin(); it != table->end();)
            it = Fresh(*it, nowMs) ? std::next(it) : table->erase(it);
}

int TLoginThrottle::Failed(const QHostAddress& source, const QString& name, qint64 nowMs) {
    Forget(nowMs);
    TCount& byName = m_byName[NameKey(source, name)];
    // A sweep may be up to ForgetAfterMs away, so a stale count can still be in the table and has
    // to restart here.
    if (!Fresh(byName, nowMs)) byName.Failures = 0;
    ++byName.Failures;
    byName.LastMs = nowMs;
    TCount& byAddress = m_byAddress[source.toString()];
    if (!Fresh(byAddress, nowMs)) byAddress.Failures = 0;
    ++byAddress.Failures;
    byAddress.LastMs = nowMs;
    const int beyond = byAddress.Failures - m_settings.FreeFailures;
    if (beyond <= 0) return 0;
    // With the default settings failures 1 to 3 cost nothing, the 4th 100 ms, the 5th 200 ms, the
    // 9th 3200 ms, and from the 10th on the 5000 ms limit holds. Capping the shift at 20 keeps the
    // 64-bit value from overflowing before the limit is applied.
    const qint64 delay = qint64(m_settings.FirstDelayMs) << std::min(beyond - 1, 20);
    return int(std::min<qint64>(delay, m_settings.MaxDelayMs));
}

void TLoginThrottle::Succeeded(const QHostAddress& source, const QString& name) {
    // The address count stays, so a login that succeeds under one name does not cancel the delay
    // earned by failures under others.
    m_byName.remove(NameKey(source, name));
}

bool TLoginThrottle::Suspect(const QHostAddress& source, const QString& name, qint64 nowMs) const {
    const auto it = m_byName.constFind(NameKey(source, name));
    return it != m_byName.cend() && Fresh(*it, nowMs);
}

TLoginGate::TLoginGate(TAccounts& accounts, const TLoginThrottle::TSettings& settings, int workers,
                       QObject* parent)
    : QObject(parent), m_accounts(accounts), m_throttle(settings), m_workers(std::max(1, workers)) {
    m_pool.setMaxThreadCount(m_workers);
    m_clock.start();
}

TLoginGate::~TLoginGate() {
    // Running workers use this object to post their result, so it waits for them. Results posted
    // but not yet delivered are dropped with the object, and their done is not called.
    m_pool.clear();
    m_pool.waitForDone();
}

void TLoginGate::Verify(QObject* context, const QHostAddress& source, const QString& name,
                        const QString& password, TDone done) {
    auto job = std::make_shared<TJob>();
    job->Context = context;
    job->Source = source;
    job->Name = name;
    job->Password = password;
    // Read here because the store belongs to the service's thread; the worker gets this copy and
    // never touches the store.
    job->Candidate = m_accounts.Candidate(name);
    job->Done = std::move(done);
    (m_throttle.Suspect(source, name, NowMs()) ? m_suspect : m_fresh).push_back(std::move(job));
    Pump();
}

void TLoginGate::Pump() {
    // Jobs wait in these queues and not in the pool, so they can still be dropped or moved.
    // Suspect jobs are not checked again, so a job moves at most once and the loop ends.
    while (m_running < m_workers && (!m_fresh.empty() || !m_suspect.empty())) {
        const bool fresh = !m_fresh.empty();
        std::deque<std::shared_ptr<TJob>>& queue = fresh ? m_fresh : m_suspect;
        std::shared_ptr<TJob> job = std::move(queue.front());
        queue.pop_front();
        // A connection that went while it waited costs no hash.
        if (!job->Context) continue;
        // Its name may have failed since it came: then it waits behind the others after all.
        if (fresh && m_throttle.Suspect(job->Source, job->Name, NowMs())) {
            m_suspect.push_back(std::move(job));
            continue;
        }
        // Counted before the start, so the loop condition already sees this job as running.
        ++m_running;
        m_pool.start([this, job] {
            const bool matched = TAccounts::Matches(job->Candidate, job->Password);
            QMetaObject::invokeMethod(
                this, [this, job, matched] { Finished(job, matched); }, Qt::QueuedConnection);
        });
    }
}

void TLoginGate::Finished(std::shared_ptr<TJob> job, bool matched) {
    // Frees the slot first so that Pump at the end can fill it. A delayed refusal waits on a timer
    // and holds no worker.
    --m_running;
    job->Password.fill(QLatin1Char('\0'));
    std::optional<TSiteStore::TAccount> account = matched ? job->Candidate.Account : std::nullopt;
    if (account) {
        m_throttle.Succeeded(job->Source, job->Name);
        if (job->Context) job->Done(std::move(account));
    } else {
        const int delay = m_throttle.Failed(job->Source, job->Name, NowMs());
        if (job->Context) {
            if (delay == 0)
                job->Done(std::nullopt);
            else
                QTimer::singleShot(delay, job->Context.data(), [job] { job->Done(std::nullopt); });
        }
    }
    Pump();
}

bool WriteTokenFile(const QString& path, const QList<std::pair<QString, QString>>& tokens, QString& error) {
    QFile file(path);
    // Created with owner-only rights, so the passwords are never readable by others, not even briefly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text,
                   QFile::ReadOwner | QFile::WriteOwner)) {
        error = file.errorString();
        return false;
    }
    QByteArray text;
    for (const auto& [name, password] : tokens)
        text += name.toUtf8() + ' ' + password.toUtf8() + '\n';
    // Writes are buffered, so a full disk may show only at the flush; both results are needed
    // before reporting success.
    if (file.write(text) != text.size() || !file.flush()) {
        error = file.errorString();
        return false;
    }
    return true;
}
