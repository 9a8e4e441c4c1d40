// Two workstations in one process, as the benchmarks and the deployment test make them: the
// plug-in serves one host at a time, a second is refused it with a reason while the first holds
// it, and a host made beside the first takes it once the first has gone.
#include "ClientFixture.h"

#include "client/PluginLoader.h"
#include "client/SettingsWindow.h"

#include <QStringList>

namespace {

QStringList g_warnings;

void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) g_warnings << text;
}

// The warnings of the process while it lives.
struct TWarnings {
    QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
    TWarnings() { g_warnings.clear(); }
    ~TWarnings() { qInstallMessageHandler(previous); }
    QString Text() const { return g_warnings.join(QLatin1Char('\n')); }
};

} // namespace

class TTwoHostsTest : public TClientTest {
protected:
    // A second workstation with its own settings and window, the plug-in offered to it.
    bool MakeSecond() {
        second = std::make_unique<TClientHost>();
        second->SetSettingsFile(folder.filePath(QStringLiteral("second.ini")));
        second->SetErrorSink([this](const QString& message) { errors << message; });
        QObject::connect(second.get(), &TClientHost::EventsDone, second.get(), [this] { ++eventsDone; });
        secondWindow = std::make_unique<TMainWindow>(*second);
        TPluginLoader loader;
        TPluginLibrary library;
        EXPECT_TRUE(loader.LoadFile(QStringLiteral(SOYAL_PLUGIN), library));
        return second->AddPlugin(library);
    }
    bool UploadSettingsEnds(const QString& channel) {
        TBarItem* upload = MenuItemOn(channel, QStringLiteral("bbUploadSettings"));
        if (!upload || !upload->isEnabled()) return false;
        upload->Click();
        bool left = false;
        return WaitFor(
            [&] {
                left = left || StatusText(channel) != QStringLiteral("Töötab");
                return left && StatusText(channel) == QStringLiteral("Töötab");
            },
            30000);
    }
    void TearDown() override {
        secondWindow.reset();
        second.reset();
        TClientTest::TearDown();
    }
    std::unique_ptr<TClientHost> second;
    std::unique_ptr<TMainWindow> secondWindow;
};

TEST_F(TTwoHostsTest, ASecondHostIsRefusedThePluginWhileTheFirstHoldsItAndTheFirstWorksOn) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const QString channel = Tree()->topLevelItem(0)->text(0);
    {
        TWarnings warnings;
        EXPECT_FALSE(MakeSecond());
        EXPECT_TRUE(second->Plugins().empty());
        EXPECT_TRUE(warnings.Text().contains(QLatin1String("one host of a process")))
            << warnings.Text().toStdString();
    }
    secondWindow.reset();
    second.reset();

    // The first host's plug-in keeps its parts: its tree, its menu, its commands.
    EXPECT_EQ(HostClient(), host.get());
    ASSERT_NE(Row(channel), nullptr);
    EXPECT_TRUE(UploadSettingsEnds(channel)) << StatusText(channel).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TTwoHostsTest, AHostMadeBesideTheFirstTakesThePluginOnceTheFirstHasGone) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    EXPECT_FALSE(MakeSecond());
    // The first goes before the one made after it.
    StopHost();
    EXPECT_EQ(HostClient(), second.get());
    TPluginLoader loader;
    TPluginLibrary library;
    ASSERT_TRUE(loader.LoadFile(QStringLiteral(SOYAL_PLUGIN), library));
    ASSERT_TRUE(second->AddPlugin(library));
    host = std::move(second);
    window = std::move(secondWindow);
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const QString channel = Tree()->topLevelItem(0)->text(0);
    EXPECT_TRUE(UploadSettingsEnds(channel)) << StatusText(channel).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    StopHost();
    // No host is left to reach, and none that went is handed out.
    EXPECT_EQ(HostClient(), nullptr);
}
