#include "Accounts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

constexpr int SaltSize = 16;
constexpr int HashSize = 32;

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
    a.Iterations = Iterations;
    a.Hash = Derive(password, a.Salt, a.Iterations);
    return a;
}

std::optional<TSiteStore::TAccount> TAccounts::Verify(const QString& name, const QString& password) {
    std::optional<TSiteStore::TAccount> account = m_store.FindAccount(name);
    if (!account) {
        Derive(password, QByteArray(SaltSize, '\0'), Iterations);
        return std::nullopt;
    }
    if (!SameBytes(Derive(password, account->Salt, account->Iterations), account->Hash)) return std::nullopt;
    return account;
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
    if (file.write(text) != text.size() || !file.flush()) {
        error = file.errorString();
        return false;
    }
    return true;
}
