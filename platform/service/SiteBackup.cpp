/*
 * Copies the served site into a new folder of its own. The store makes the copy of the site file,
 * since it is in use; the certificate and token file follow as plain file copies. A failure after
 * the folder is made removes it again before the error goes on.
 */
#include "SiteBackup.h"

#include "SiteCertificate.h"
#include "core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr QFile::Permissions OwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions OwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

// Copied into the backup's folder under the same name, owner-only; a file that is not there is
// no fault (a site without a token file).
void CopyBeside(const QString& from, const QString& folder) {
    if (!QFileInfo::exists(from)) return;
    const QString to = QDir(folder).filePath(QFileInfo(from).fileName());
    // A copy takes on its source's permissions, so they are narrowed afterwards; until then the
    // owner-only folder keeps others out.
    if (!QFile::copy(from, to) || !QFile::setPermissions(to, OwnerOnlyFile))
        throw Exception(QStringLiteral("cannot copy %1 into the backup %2").arg(from, folder));
}
} // namespace

QString TSiteBackup::DefaultFolder(const QString& site) {
    return site + QStringLiteral(".backups");
}

Link::TBackupSiteReply TSiteBackup::Make(const QDateTime& now) {
    if (!TSiteStore::MakeFolderOf(QDir(m_folder).filePath(QStringLiteral("x"))))
        throw Exception(QStringLiteral("cannot make the backup folder %1").arg(m_folder));
    const QFileInfo site(m_store.Path());
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = QStringLiteral("%1-%2").arg(site.fileName(), stamp);
    // Two in one second get folders of their own.
    for (int n = 2; QFileInfo::exists(QDir(m_folder).filePath(name)); ++n)
        name = QStringLiteral("%1-%2-%3").arg(site.fileName(), stamp).arg(n);
    const QString folder = QDir(m_folder).filePath(name);
    // mkdir fails on a folder that already exists, so a name taken since the loop looked raises an
    // error instead of mixing two backups.
    if (!QDir().mkdir(folder, OwnerOnlyFolder))
        throw Exception(QStringLiteral("cannot make the backup folder %1").arg(folder));
    try {
        Link::TBackupSiteReply reply{name, m_store.CopyTo(QDir(folder).filePath(site.fileName()))};
        CopyBeside(TSiteCertificate::PathFor(m_store.Path()), folder);
        CopyBeside(m_store.Path() + QStringLiteral(".tokens"), folder);
        return reply;
    } catch (...) {
        // Reached on a fault in any of the three copies; the folder was made by this call, so
        // nothing older goes with it.
        QDir(folder).removeRecursively();
        throw;
    }
}
