#pragma once

#include "SiteStore.h"

#include <QString>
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

private:
    TSiteStore& m_store;
};

// Writes "name password" lines to a new file readable by its owner alone; false (and the reason)
// when the file exists already or cannot be written.
bool WriteTokenFile(const QString& path, const QList<std::pair<QString, QString>>& tokens, QString& error);
