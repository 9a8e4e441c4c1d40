#pragma once

#include "SiteStore.h"
#include "core/LinkProtocol.h"

#include <QDateTime>
#include <QString>

// Online backups of the site: a consistent copy of the site file while it is served, with its
// certificate and token file beside it, each backup in a new folder of its own inside the backup
// folder. That folder is the service's setting (--backup-dir); a host only asks for a backup.
class TSiteBackup {
public:
    // Beside the site unless the service is told otherwise: "<site>.backups".
    static QString DefaultFolder(const QString& site);

    TSiteBackup(TSiteStore& store, QString folder) : m_store(store), m_folder(std::move(folder)) {}
    const QString& Folder() const { return m_folder; }
    // The backup of now, in "<site name>-<UTC time>"; raises Exception when it cannot be made,
    // leaving no half of it behind.
    Link::TBackupSiteReply Make(const QDateTime& now = QDateTime::currentDateTimeUtc());

private:
    TSiteStore& m_store;
    QString m_folder;
};
