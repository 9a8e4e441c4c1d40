#include "ClientHost.h"
#include "EmbeddedService.h"
#include "HostLanguage.h"
#include "HostLog.h"
#include "MainWindow.h"
#include "PageScreenshot.h"
#include "PluginLoader.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>
#include <QUrl>
#include <optional>

namespace {

void Say(const QString& text) {
    qCInfo(lcHost).noquote() << text;
}

void Fail(const QString& text) {
    qCCritical(lcHost).noquote() << text;
}

// HOST:PORT; none when it is not one.
std::optional<std::pair<QString, quint16>> ParseServer(const QString& text) {
    const int colon = int(text.lastIndexOf(QLatin1Char(':')));
    if (colon <= 0) return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) return std::nullopt;
    return std::pair{text.left(colon), quint16(port)};
}

} // namespace

int main(int argc, char** argv) {
    // The operator reads these on the console; QT_MESSAGE_PATTERN still wins.
    qSetMessagePattern(QStringLiteral("veskora-client: %{message}"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Say(QStringLiteral("no display found; running on Qt's offscreen platform, nothing will be shown"));
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veskora"));
    QApplication::setApplicationName(QStringLiteral("veskora-client"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The operator workstation of the access service."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("The access service to connect to; without it one is "
                                                   "started here on the site file."),
                                    QStringLiteral("HOST:PORT"));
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
        QStringLiteral("A dialog opened from a settings page, on one of its pages (\"node:Peauks:Ukse "
                       "seaded\"); KIND is node, channel, group, user, schedule, timezone or mappopup."),
        QStringLiteral("KIND:NAME:PAGE"));
    const QCommandLineOption map(QStringLiteral("map"), QStringLiteral("A map of the map list, by its name."),
                                 QStringLiteral("NAME"));
    const QCommandLineOption expand(QStringLiteral("expand"),
                                    QStringLiteral("With --page: every tree of the page expanded."));
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("The language of the texts (\"et\", \"en\"); it wins over "
                                                 "the setting Ui/Language. Estonian by default."),
                                  QStringLiteral("LANG"));
    parser.addOptions({server, user, site, plugins, screenshot, page, dialog, map, expand, lang});
    parser.process(app);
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

    // The libraries first: their catalogues register with them, and the windows are made in the
    // chosen language.
    const QString pluginFolder =
        parser.isSet(plugins) ? parser.value(plugins) : QCoreApplication::applicationDirPath();
    TPluginLoader loader;
    const std::vector<TPluginLibrary> libraries = loader.LoadFolder(pluginFolder);
    HostLanguage::Install(HostLanguage::Select(parser.value(lang), HostLanguage::Setting(QSettings())), &app);

    TClientHost host;
    TMainWindow window(host);
    int loaded = 0;
    for (const TPluginLibrary& library : libraries)
        if (host.AddPlugin(library)) ++loaded;
    if (loaded == 0) Say(QStringLiteral("no plug-in found in %1").arg(pluginFolder));
    host.LoadSettings();

    if (!parser.isSet(server)) {
        if (!service.AwaitPort()) {
            Fail(service.LastError());
            return 1;
        }
        serverHost = QStringLiteral("127.0.0.1");
        serverPort = service.Port();
        if (service.Attached())
            Say(QStringLiteral("%1 is served already on port %2; connecting to that service")
                    .arg(siteFile)
                    .arg(serverPort));
        else
            Say(QStringLiteral("access service started on port %1 with %2").arg(serverPort).arg(siteFile));
    }
    // The token file is the one place a password is kept, written by a new site's service; a
    // remote service's operator passes it in the environment instead.
    QString password = TEmbeddedService::ReadToken(siteFile, userName);
    if (password.isEmpty()) password = qEnvironmentVariable("VESKORA_PASSWORD");
    if (password.isEmpty()) {
        Fail(QStringLiteral("no password for \"%1\" in %2.tokens").arg(userName, siteFile));
        return 1;
    }
    host.SetServer(serverHost, serverPort, userName, password);
    if (!parser.isSet(server)) {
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
        host.SetErrorSink([](const QString& message) { Fail(message); });
        shot = std::make_unique<TPageScreenshot>(host, window, parser.value(screenshot), parser.value(page));
        if (parser.isSet(dialog)) shot->SetDialog(parser.value(dialog));
        if (parser.isSet(map)) shot->SetMap(parser.value(map));
        shot->SetExpand(parser.isSet(expand));
        QObject::connect(shot.get(), &TPageScreenshot::Finished, &app, [&](int code) {
            if (code != 0) Fail(shot->Error());
            QApplication::exit(code);
        });
    } else {
        window.show();
    }
    host.Start();
    exitCode = QApplication::exec();
    host.SaveSettings();
    host.Stop();
    shot.reset();
    return exitCode;
}
