/*
 * Starts the operator program: it checks the options, gets an access service and a password, loads
 * the plug-ins, and then either runs the window, draws one screenshot or asks for one backup.
 * Without --server a service is launched early and waited for only after the plug-ins and windows
 * are made; with it, the given address is used. Both ways meet at SetServer, after which the check
 * of the service's identity is chosen before the link is used. Much of the order matters, above
 * all the language before the windows and the service's port before its token file is read.
 */
#include "ClientHost.h"
#include "EmbeddedService.h"
#include "HostLanguage.h"
#include "HostLog.h"
#include "HostTexts.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "PageScreenshot.h"
#include "PluginLoader.h"
#include "ServerTrust.h"
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"
#include "core/LinkTls.h"
#include "core/WireNames.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>
#include <QSettings>
#include <QUrl>
#include <cstdio>
#include <optional>

namespace {

// Without noquote, QDebug would put quotes round a QString and escape its special characters.
void Say(const QString& text) {
    qCInfo(lcHost).noquote() << text;
}

// Only logs; the caller still has to return or exit with its own code.
void Fail(const QString& text) {
    qCCritical(lcHost).noquote() << text;
}

// HOST:PORT; none when it is not one.
std::optional<std::pair<QString, quint16>> ParseServer(const QString& text) {
    // The last colon splits the text, so a host may contain colons: "::1:4000" gives "::1" and
    // 4000. A colon at position 0 means an empty host and is refused like a missing one.
    const int colon = int(text.lastIndexOf(QLatin1Char(':')));
    if (colon <= 0) return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    // The range is checked before narrowing to 16 bits, where 70000 would silently turn into 4464.
    if (!ok || port == 0 || port > 65535) return std::nullopt;
    return std::pair{text.left(colon), quint16(port)};
}

} // namespace

// Returns 2 when the checks here refuse an option's form or combination, 1 when a password, the
// service or a backup fails, and otherwise 0 or the event loop's code.
int main(int argc, char** argv) {
    // The operator reads these on the console; QT_MESSAGE_PATTERN still wins.
    qSetMessagePattern(QStringLiteral("veskora-client: %{message}"));
    // Has to come before QApplication is constructed, since that is when Qt picks its platform. A
    // platform set by the caller is left alone.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Say(QStringLiteral("no display found; running on Qt's offscreen platform, nothing will be shown"));
    }
    QApplication app(argc, argv);
    // Both names decide where a default-constructed QSettings reads and writes, so they are set
    // before the first one is made below.
    QApplication::setOrganizationName(QStringLiteral("Veskora"));
    QApplication::setApplicationName(QStringLiteral("veskora-client"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The operator workstation of the access service."));
    parser.addHelpOption();
    // Whether this option is set divides the whole start-up: the host and port, the source of the
    // password, the identity check and the service starter all depend on it.
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("The access service to connect to; without it one is "
                                                   "started here on the site file."),
                                    QStringLiteral("HOST:PORT"));
    // The default makes parser.value(user) give "admin" when the option is absent.
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The account to log in with."),
                                  QStringLiteral("NAME"), QStringLiteral("admin"));
    const QCommandLineOption site(QStringLiteral("site"),
                                  QStringLiteral("The site file; its token file gives the password."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption plugins(QStringLiteral("plugins"),
                                     QStringLiteral("The folder of the plug-in libraries (default: the "
                                                    "program's own)."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Draw the settings page given by --page, the dialog given by --dialog, "
                       "or the map given by --map, into this PNG file and exit."),
        QStringLiteral("FILE"));
    const QCommandLineOption page(QStringLiteral("page"),
                                  QStringLiteral("A settings page path (\"Soyal/Võrk\") or the name of its "
                                                 "page (\"tsAccessNetwork\")."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption dialog(
        QStringLiteral("dialog"),
        QStringLiteral(
            "A dialog opened from a settings page, on one of its pages (\"node:Peauks:Ukse seaded\"); "
            "KIND is node, channel, group, user, schedule, timezone, mappopup, desfire, passcode, log "
            "(the activity log), analysis (a click on its newest refused card) or paste (a users' bar "
            "item's dialog with a file pasted into it)."),
        QStringLiteral("KIND:NAME:PAGE"));
    const QCommandLineOption map(QStringLiteral("map"), QStringLiteral("A map of the map list, by its name."),
                                 QStringLiteral("NAME"));
    const QCommandLineOption expand(QStringLiteral("expand"),
                                    QStringLiteral("With --page: every tree of the page expanded."));
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("The language of the texts (\"et\", \"en\"); it wins over "
                                                 "the setting Ui/Language. Estonian by default."),
                                  QStringLiteral("LANG"));
    const QCommandLineOption fingerprint(
        QStringLiteral("fingerprint"),
        QStringLiteral("With --server: the SHA-256 fingerprint of the service's certificate, as "
                       "\"access-service --site FILE --fingerprint\" prints it; it is trusted from now on."),
        QStringLiteral("HEX"));
    const QCommandLineOption forgetServer(
        QStringLiteral("forget-server"),
        QStringLiteral("Forget the certificate trusted for a service, so that the next connection asks "
                       "again, and exit."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption backup(
        QStringLiteral("backup"),
        QStringLiteral("Ask the service for an online backup of the site (an administrator's command), print "
                       "the new backup's folder within the service's backup folder, and exit."));
    parser.addOptions({server, user, site, plugins, screenshot, page, dialog, map, expand, lang, fingerprint,
                       forgetServer, backup});
    // Ends the program itself after --help or an unknown option, so the code below sees only
    // options that are known.
    parser.process(app);
    // Handled before the other options are checked and before any service is launched, because it
    // needs only the settings. Having nothing to forget still counts as success.
    if (parser.isSet(forgetServer)) {
        QSettings settings;
        TServerTrust trust(settings);
        const QString forgotten = parser.value(forgetServer);
        Say(trust.Forget(forgotten)
                ? QStringLiteral("the certificate trusted for %1 is forgotten").arg(forgotten)
                : QStringLiteral("no certificate was trusted for %1 (%2 in %3)")
                      .arg(forgotten, TServerTrust::SettingsKey(forgotten), settings.fileName()));
        return 0;
    }
    // Checked before anything is launched. An empty result from NormalFingerprint marks text that
    // cannot be used as a fingerprint.
    if (parser.isSet(fingerprint) &&
        (!parser.isSet(server) || LinkTls::NormalFingerprint(parser.value(fingerprint)).isEmpty())) {
        Fail(QStringLiteral("--fingerprint goes with --server and wants 64 hex digits, not \"%1\"")
                 .arg(parser.value(fingerprint)));
        return 2;
    }
    // Counts the kinds of picture asked for. The test below refuses --screenshot alone (0 kinds),
    // --page without --screenshot, and --page together with --map (2 kinds).
    const int shotKinds = int(parser.isSet(page)) + int(parser.isSet(dialog)) + int(parser.isSet(map));
    if (parser.isSet(screenshot) != (shotKinds > 0) || shotKinds > 1) {
        Fail(QStringLiteral("--screenshot goes with one of --page, --dialog or --map"));
        return 2;
    }
    if (parser.isSet(expand) && !parser.isSet(page)) {
        Fail(QStringLiteral("--expand goes with --page"));
        return 2;
    }

    const QString userName = parser.value(user);
    const QString siteFile = parser.isSet(site) ? parser.value(site) : TEmbeddedService::DefaultSite();
    // Declared before the host, so it is destroyed after it; the starter given to the host further
    // down keeps a reference to this object.
    TEmbeddedService service;
    QString serverHost;
    quint16 serverPort = 0;
    if (parser.isSet(server)) {
        const auto address = ParseServer(parser.value(server));
        if (!address) {
            Fail(QStringLiteral("--server wants HOST:PORT, not \"%1\"").arg(parser.value(server)));
            return 2;
        }
        std::tie(serverHost, serverPort) = *address;
    } else {
        // Started first: the service reads its site while this host loads its plug-ins and makes
        // its windows.
        service.Launch(TEmbeddedService::DefaultProgram(), siteFile);
    }
    // Offscreen nobody sees a question: a server met for the first time is refused with how to
    // give its fingerprint, and a missing password is told.
    const bool canAsk =
        QGuiApplication::platformName() != QLatin1String("offscreen") && !parser.isSet(screenshot);
    // The token file is the one place a password is kept, written by a new site's service (so read
    // once that service is up); a remote service's operator passes it in the environment, or types it.
    QString password;
    // The language is normally installed once the plug-in libraries are loaded. The login dialog
    // needs it sooner, and this flag then keeps it from being installed twice.
    bool languageInstalled = false;
    if (parser.isSet(server)) {
        // The sources are tried in order, each only if the one before gave nothing: the token
        // file, the environment variable, then the dialog.
        password = TEmbeddedService::ReadToken(siteFile, userName);
        if (password.isEmpty()) password = qEnvironmentVariable("VESKORA_PASSWORD");
        if (password.isEmpty() && canAsk) {
            // The dialog speaks the operator's language; the catalogues are all in the program's folder.
            HostLanguage::Install(
                HostLanguage::Select(parser.value(lang), HostLanguage::Setting(QSettings())), &app);
            languageInstalled = true;
            // A dismissed dialog gives no value and ends the program. An empty password that was
            // confirmed passes here and is refused by the common check further down.
            if (const std::optional<QString> typed = TLoginDialog(parser.value(server), userName).Ask())
                password = *typed;
            else
                return 1;
        }
    }

    // The libraries first: their catalogues register with them, and the windows are made in the
    // chosen language.
    const QString pluginFolder =
        parser.isSet(plugins) ? parser.value(plugins) : QCoreApplication::applicationDirPath();
    // Declared before the host and the window, so it is destroyed after both of them.
    TPluginLoader loader;
    const std::vector<TPluginLibrary> libraries = loader.LoadFolder(pluginFolder);
    if (!languageInstalled)
        HostLanguage::Install(HostLanguage::Select(parser.value(lang), HostLanguage::Setting(QSettings())),
                              &app);

    TClientHost host;
    TMainWindow window(host);
    int loaded = 0;
    // Only plug-ins the host accepts are counted. Having none is reported but does not stop the
    // start.
    for (const TPluginLibrary& library : libraries)
        if (host.AddPlugin(library)) ++loaded;
    if (loaded == 0) Say(QStringLiteral("no plug-in found in %1").arg(pluginFolder));
    host.LoadSettings();

    if (!parser.isSet(server)) {
        // Collects the result of the earlier Launch. The port is not known before this succeeds,
        // so neither the address nor the token file is read sooner.
        if (!service.AwaitPort()) {
            Fail(service.LastError());
            return 1;
        }
        serverHost = QStringLiteral("127.0.0.1");
        serverPort = service.Port();
        // Attached means that a service already running for this site file is used, so the message
        // must not claim one was started.
        if (service.Attached())
            Say(QStringLiteral("%1 is served already on port %2; connecting to that service")
                    .arg(siteFile)
                    .arg(serverPort));
        else
            Say(QStringLiteral("access service started on port %1 with %2").arg(serverPort).arg(siteFile));
        password = TEmbeddedService::ReadToken(siteFile, userName);
        if (password.isEmpty()) password = qEnvironmentVariable("VESKORA_PASSWORD");
    }
    // The common check for both ways of connecting. It also catches the case where no question
    // could be asked because the program runs offscreen or for a screenshot.
    if (password.isEmpty()) {
        Fail(QStringLiteral("no password for \"%1\" in %2.tokens").arg(userName, siteFile));
        return 1;
    }
    host.SetServer(serverHost, serverPort, userName, password);
    // Whom the password goes to: the service started here, or the one of --server as it was
    // trusted, given or is trusted now.
    QSettings trustSettings;
    TServerTrust trust(trustSettings);
    // Three cases. A service launched here is checked against its site file. So is a --server on
    // this machine whose port is the one this site file is served on, but only without
    // --fingerprint and without a certificate trusted earlier, as those take precedence. All else
    // goes through the stored trust. For example, localhost:4000 takes the second way if the site
    // is served on 4000, and the third if it is served on 4001. The name localhost is compared
    // separately because QHostAddress parses only numeric addresses.
    if (!parser.isSet(server)) {
        host.Link().SetPeerCheck(TEmbeddedService::ServedBy(siteFile));
    } else if (!parser.isSet(fingerprint) && trust.Trusted(parser.value(server)).isEmpty() &&
               (QHostAddress(serverHost).isLoopback() || serverHost == QLatin1String("localhost")) &&
               TEmbeddedService::ServedPort(siteFile) == serverPort &&
               !TEmbeddedService::ServedFingerprint(siteFile).isEmpty()) {
        // The site file is on this machine, as its token file is: its service needs no question.
        host.Link().SetPeerCheck(TEmbeddedService::ServedBy(siteFile));
    } else {
        // Stays empty when nobody can be asked, which is how the check learns that it has no
        // question to put.
        TServerTrust::TAsk ask;
        if (canAsk)
            ask = [&window](const QString& address, const QString& presented) {
                return TMessageBoxes::Confirm(HostTexts::TrustQuestion(address, presented), &window);
            };
        host.Link().SetPeerCheck(trust.Check(parser.value(server), parser.value(fingerprint), ask));
    }
    // A run of its own: it connects, logs in, sends one command and returns, without showing the
    // window or starting the host.
    if (parser.isSet(backup)) {
        // Through the host's own link, checked as its connections are.
        TServiceLink& link = host.Link();
        if (!link.ConnectTo(serverHost, serverPort)) {
            Fail(link.LastError());
            return 1;
        }
        // ConnectTo reports failure by its result, while the login, the command and the reading of
        // the reply may raise; an Exception from these is told and gives exit code 1.
        try {
            link.Login(userName, password);
            TBufferProtocol reply(link.ExecuteCommand(WireNames::Command::BackupSite, {}));
            const Link::TBackupSiteReply made = Link::TBackupSiteReply::Read(reply);
            Say(QStringLiteral("backup %1 made (%2 bytes of site)").arg(made.Folder).arg(made.Bytes));
            // Printed to standard output without the message pattern's prefix, so a script can
            // take the folder name as it stands.
            std::printf("%s\n", qPrintable(made.Folder));
            return 0;
        } catch (const Exception& e) {
            Fail(e.Message());
            return 1;
        }
    }
    // Given only when this program runs the service itself; one named by --server is not started
    // from here.
    if (!parser.isSet(server)) {
        // Returns the port to connect to, or 0 after logging why the service did not start. The
        // site file is captured by copy, the service by reference.
        host.SetServiceStarter([&service, siteFile]() -> quint16 {
            if (service.Start(TEmbeddedService::DefaultProgram(), siteFile)) {
                if (!service.Attached())
                    Say(QStringLiteral("access service started on port %1 with %2")
                            .arg(service.Port())
                            .arg(siteFile));
                return service.Port();
            }
            Fail(service.LastError());
            return 0;
        });
    }

    int exitCode = 0;
    std::unique_ptr<TPageScreenshot> shot;
    if (parser.isSet(screenshot)) {
        // Sends the host's errors to the log, since nobody is there to answer a message in a
        // screenshot run. It is set before Start so that errors during the start go there too.
        host.SetErrorSink([](const QString& message) { Fail(message); });
        shot = std::make_unique<TPageScreenshot>(host, window, parser.value(screenshot), parser.value(page));
        if (parser.isSet(dialog)) shot->SetDialog(parser.value(dialog));
        if (parser.isSet(map)) shot->SetMap(parser.value(map));
        shot->SetExpand(parser.isSet(expand));
        // The code given here becomes the result of exec below and so the program's exit code.
        // QApplication::exit works only on a running event loop, so Finished has to arrive after
        // exec has begun.
        QObject::connect(shot.get(), &TPageScreenshot::Finished, &app, [&](int code) {
            if (code != 0) Fail(shot->Error());
            QApplication::exit(code);
        });
    } else {
        window.show();
    }
    // The screenshot's options and its connection are complete by now, so nothing the host does
    // from here on can come before them.
    host.Start();
    exitCode = QApplication::exec();
    // Reached only after the event loop ends, in a screenshot run too. The earlier returns, such
    // as a failed start or a backup, do not pass here.
    host.SaveSettings();
    host.Stop();
    shot.reset();
    return exitCode;
}
