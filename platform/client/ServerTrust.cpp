/*
 * Decides whether a server's certificate is accepted, by comparing its fingerprint with one given
 * by the operator or one kept in the settings. Check only builds the decision, which runs later,
 * when a connection presents its certificate. Reading, storing and forgetting share SettingsKey,
 * so they meet at the same entry.
 */
#include "ServerTrust.h"

#include "HostTexts.h"
#include "core/LinkTls.h"

#include <QSettings>

namespace {
const QString Group = QStringLiteral("TrustedServers");
} // namespace

QString TServerTrust::SettingsKey(const QString& server) {
    // A slash would open a group of the settings; the rest of the text the settings keep as typed.
    QString key = server;
    // "a/b:1" is kept as "TrustedServers/a_b:1".
    key.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return Group + QLatin1Char('/') + key;
}

QString TServerTrust::Trusted(const QString& server) const {
    return LinkTls::NormalFingerprint(m_settings.value(SettingsKey(server)).toString());
}

void TServerTrust::Trust(const QString& server, const QString& fingerprint) {
    m_settings.setValue(SettingsKey(server), LinkTls::NormalFingerprint(fingerprint));
    // Written out at once, so the decision outlasts a crash.
    m_settings.sync();
}

bool TServerTrust::Forget(const QString& server) {
    // Looked up before the removal, after which the answer would always be false.
    const bool kept = m_settings.contains(SettingsKey(server));
    m_settings.remove(SettingsKey(server));
    m_settings.sync();
    return kept;
}

TPeerCheck TServerTrust::Check(const QString& server, const QString& given, TAsk ask) {
    // The function holds this object, which must outlive it; the kept fingerprint is read at each
    // run, so a Forget in between counts.
    return [this, server, given = LinkTls::NormalFingerprint(given),
            ask = std::move(ask)](const QString&, const QString& presented, QString& refusal) {
        if (!given.isEmpty()) {
            if (presented != given) {
                refusal = HostTexts::UnexpectedCertificate(server, given, presented);
                return false;
            }
            // Replaces a different kept fingerprint, so no Forget is needed first.
            Trust(server, presented);
            return true;
        }
        const QString kept = Trusted(server);
        if (!kept.isEmpty()) {
            if (presented == kept) return true;
            refusal = HostTexts::CertificateChanged(server, kept, presented, SettingsKey(server));
            return false;
        }
        if (!ask) {
            refusal = HostTexts::UnknownServer(server, presented);
            return false;
        }
        if (!ask(server, presented)) {
            refusal = HostTexts::NotTrusted(server, presented);
            return false;
        }
        Trust(server, presented);
        return true;
    };
}
