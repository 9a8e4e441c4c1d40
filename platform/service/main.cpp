#include "Accounts.h"
#include "DemoSite.h"
#include "Exceptions.h"
#include "LinkServer.h"
#include "ServiceLog.h"
#include "SiteStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <cstdio>
#include <memory>

namespace {

bool ParseListen(const QString& text, QHostAddress& address, quint16& port) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok);
    if (!ok || value > 65535) return false;
    address = host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    port = quint16(value);
    return !address.isNull();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("access-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The simulated access service with its site file."));
    parser.addHelpOption();
    const QCommandLineOption site(QStringLiteral("site"), QStringLiteral("The site file (SQLite)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Where to listen; port 0 picks a free one, which is printed."),
        QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:%1").arg(Link::DefaultPort));
    const QCommandLineOption initDemo(
        QStringLiteral("init-demo"),
        QStringLiteral("Fill a new site with the demo network and accounts; their "
                       "passwords go to FILE.tokens."));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("How many times faster the simulated controllers work "
                                                  "(default: ACCESS_SERVICE_SPEED or 1)."),
                                   QStringLiteral("FACTOR"));
    parser.addOptions({site, listen, initDemo, speed});
    parser.process(app);

    if (!parser.isSet(site)) {
        qCCritical(lcService).noquote() << QStringLiteral("--site FILE is required");
        return 2;
    }
    QHostAddress address;
    quint16 port = 0;
    if (!ParseListen(parser.value(listen), address, port)) {
        qCCritical(lcService).noquote()
            << QStringLiteral("--listen wants HOST:PORT, not \"%1\"").arg(parser.value(listen));
        return 2;
    }
    const QString speedText =
        parser.isSet(speed) ? parser.value(speed) : qEnvironmentVariable("ACCESS_SERVICE_SPEED");
    double speedFactor = 1.0;
    if (!speedText.isEmpty()) {
        bool ok = false;
        speedFactor = speedText.toDouble(&ok);
        if (!ok || speedFactor <= 0) {
            qCCritical(lcService).noquote()
                << QStringLiteral("the speed must be a positive number, not \"%1\"").arg(speedText);
            return 2;
        }
    }

    const QString sitePath = parser.value(site);
    std::unique_ptr<TSiteStore> store;
    try {
        store = std::make_unique<TSiteStore>(sitePath);
        if (parser.isSet(initDemo)) {
            if (!store->IsEmpty()) {
                qCWarning(lcService).noquote()
                    << QStringLiteral("%1 is no new site; --init-demo leaves it as it is").arg(sitePath);
            } else {
                TSiteStore::TTransaction transaction(*store);
                const auto tokens = FillDemoSite(*store);
                const QString tokenPath = sitePath + QStringLiteral(".tokens");
                // Passwords of an earlier site of that name open nothing any more.
                QFile::remove(tokenPath);
                QString error;
                if (!WriteTokenFile(tokenPath, tokens, error)) {
                    qCCritical(lcService).noquote()
                        << QStringLiteral("cannot write %1: %2").arg(tokenPath, error);
                    return 1;
                }
                transaction.Commit();
            }
        }
    } catch (const TSiteStore::TRefused& e) {
        qCCritical(lcService).noquote() << e.Message();
        return 1;
    } catch (const Exception& e) {
        qCCritical(lcService).noquote() << QStringLiteral("%1: %2").arg(sitePath, e.Message());
        return 1;
    }

    // Whatever the site holds, the start ends in a served site or a refusal that says why.
    std::unique_ptr<TLinkServer> server;
    try {
        server = std::make_unique<TLinkServer>(*store, speedFactor);
    } catch (const Exception& e) {
        qCCritical(lcService).noquote()
            << QStringLiteral("%1 cannot be served: %2").arg(sitePath, e.Message());
        return 1;
    } catch (const std::exception& e) {
        qCCritical(lcService).noquote()
            << QStringLiteral("%1 cannot be served: %2").arg(sitePath, QString::fromLocal8Bit(e.what()));
        return 1;
    }
    QString error;
    if (!server->Listen(address, port, error)) {
        qCCritical(lcService).noquote()
            << QStringLiteral("cannot listen on %1: %2").arg(parser.value(listen), error);
        return 1;
    }
    std::printf("%u\n", unsigned(server->Port()));
    std::fflush(stdout);
    return app.exec();
}
