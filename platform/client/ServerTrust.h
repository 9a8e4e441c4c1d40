#pragma once

#include "ServiceLink.h"

#include <QString>
#include <functional>

class QSettings;

// The services this workstation trusts, each by the fingerprint of its certificate, kept in the
// settings by the server as the operator typed it (HOST:PORT). The first connection to a server
// not seen before asks; a later certificate that differs is refused until the old one is
// forgotten (--forget-server, or the settings entry).
class TServerTrust {
public:
    explicit TServerTrust(QSettings& settings) : m_settings(settings) {}

    // The settings entry of a server, as the refusal names it ("TrustedServers/...").
    static QString SettingsKey(const QString& server);
    // The fingerprint kept for the server; empty when there is none.
    QString Trusted(const QString& server) const;
    void Trust(const QString& server, const QString& fingerprint);
    // false when none was kept.
    bool Forget(const QString& server);

    // Asked about a server met for the first time; true trusts it from now on.
    using TAsk = std::function<bool(const QString& server, const QString& fingerprint)>;
    // The check of the server as typed. given: a fingerprint the operator gave (--fingerprint),
    // which must be the one presented and is then kept; else a kept one must match; else ask
    // decides, and without ask the server is refused with how to give its fingerprint.
    TPeerCheck Check(const QString& server, const QString& given, TAsk ask);

private:
    QSettings& m_settings;
};
