// The network search from the reference host's network tree against a service of its own, whose
// demo lines have controllers that are not configured yet.
#include "ClientFixture.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

namespace {

// Drives a channel's search wizard in the client window against a running service, then checks the
// result in the wizard's own widgets, in the network tree and in the host's object list. Open has
// to come first, since it connects the user and brings up the page whose menu SearchRange clicks.
// SearchRange hands the open dialog to a script, so checks of the wizard run while it is modal,
// and checks of the stored nodes run after the call returns.
class TSearchNetE2ETest : public TClientTest {
protected:
    void Open(const QString& user) {
        ConnectAs(user);
        ShowNetworkPage();
    }

    // The node as the service stored it, read through its own parameters.
    std::unique_ptr<TTypedNode> Stored(const QString& name) const {
        TCustomSysObject* object = host->SysObjects().FindByName(name, QStringLiteral("Node"));
        if (!object) return nullptr;
        TBufferProtocol params;
        object->WriteParams(params);
        // Writing and reading share one position in the buffer, so it goes back to 0; otherwise
        // ReadParams would start behind the data.
        params.SetPosition(0);
        auto node = std::make_unique<TTypedNode>();
        node->ReadParams(params);
        // The id is taken from the listed object, because the tests compare it with the MasterId
        // of the sub-nodes.
        node->SetId(object->Id());
        return node;
    }

    // A missing control, or one of another class, is reported by its object name. The check is an
    // EXPECT because an ASSERT cannot stand in a function that returns a value.
    template <class T> static T* Field(QDialog* d, const char* name) {
        T* field = d->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(field, nullptr) << name;
        return field;
    }

    // Pages count from 0: the tests meet page 1 while the search runs and page 2 once its results
    // are shown.
    static int Page(QDialog* d) { return Field<QStackedWidget>(d, "pcPages")->currentIndex(); }

    // Starts a range search from the channel's menu; script runs on the wizard while it is open.
    void SearchRange(const QString& channel, int first, int last,
                     const std::function<void(QDialog*)>& script) {
        // The ASSERTs below leave SearchRange and not the test that called it, which goes on with
        // its own checks.
        TBarItem* item = MenuItemOn(channel, QStringLiteral("bbSearch"));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        ASSERT_TRUE(item->isEnabled());
        WithModal([&] { item->Click(); },
                  [&](QDialog* d) {
                      Field<QRadioButton>(d, "rbSearchRange")->setChecked(true);
                      Field<QSpinBox>(d, "sedStart")->setValue(first);
                      Field<QSpinBox>(d, "sedFinish")->setValue(last);
                      // Next starts the search with the range as it stands in the two boxes, so it
                      // is clicked after both are set.
                      Field<QPushButton>(d, "btnNext")->click();
                      // An error reported on the click ends the lambda before script runs, so the
                      // test fails with that message and not on a wait that times out.
                      ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
                      script(d);
                  });
    }
};

TEST_F(TSearchNetE2ETest, ARangeSearchShowsItsProgressAndAddsTheNewNodesUnderTheirMasters) {
    Open(QStringLiteral("engineer"));
    const QString channel = QStringLiteral("Peamaja COM1");
    // SearchRange asserts that the menu item is enabled without waiting for it, so the channel's
    // working status is awaited first.
    ASSERT_TRUE(WaitFor([&] { return StatusText(channel) == QStringLiteral("Töötab"); }));
    SearchRange(channel, 1, 10, [&](QDialog* d) {
        ASSERT_EQ(Page(d), 1);
        auto* progress = Field<QProgressBar>(d, "pbSearch");
        // Status 6 with its counters, followed while the service probes address after address.
        QList<int> seen;
        // Latched: once the counters were seen at work it stays true, although the condition below
        // is evaluated again after the page has changed.
        bool searching = false;
        ASSERT_TRUE(WaitFor(
            [&] {
                // The wizard shows the counters only while the channel is in status 6.
                searching = searching || (Page(d) == 1 && progress->maximum() == 10 && progress->value() > 0);
                // A value is appended when it differs from the last one, so readings of 0, 0, 3,
                // 3, 7 would leave 0, 3, 7.
                if (Page(d) == 1 && (seen.isEmpty() || seen.last() != progress->value()))
                    seen.append(progress->value());
                return Page(d) == 2;
            },
            30000));
        EXPECT_TRUE(searching);
        EXPECT_EQ(progress->maximum(), 10);
        // Two different readings show that the bar moved while the search ran, and the sorted
        // order below shows that it did not go back.
        EXPECT_GE(seen.size(), 2);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        auto* results = Field<TVeskoraTreeList>(d, "cxTreeList1");
        QStringList names;
        for (TTreeRowIterator it(results); *it; ++it)
            names << (*it)->text(0);
        // The order counts as well as the names: a row listed in the wrong place fails this as a
        // missing one does.
        EXPECT_EQ(names, QStringList({"Peamaja kontroller", "Fuajee uks", "Trepikoja uks", "Uks 1-3",
                                      "Uks 1-9", "Peauks", "Peamaja IO moodul", "Uks 4", "Uks 5", "Uks 7",
                                      "Kontroller 8", "Uks 8-1", "Uks 8-9", "Uks 8-10"}));
        // The results are on show at this point, and the nodes are looked for in the network tree
        // after this click.
        Field<QPushButton>(d, "btnNext")->click();
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // The new nodes are in the network tree, each sub-node under its controller.
    ASSERT_TRUE(WaitFor([&] { return Row(QStringLiteral("Uks 8-10")) != nullptr; }));
    // The search found Kontroller 8 itself, while Peamaja kontroller was configured before it.
    // Both ids are needed, as new sub-nodes are expected under either.
    const std::unique_ptr<TTypedNode> controller = Stored(QStringLiteral("Kontroller 8"));
    const std::unique_ptr<TTypedNode> configured = Stored(QStringLiteral("Peamaja kontroller"));
    ASSERT_TRUE(controller && configured);
    EXPECT_EQ(controller->NodeType(), QStringLiteral("AR716E"));
    EXPECT_EQ(controller->Index(), 8);
    for (const char* name : {"Uks 8-1", "Uks 8-9", "Uks 8-10"}) {
        const std::unique_ptr<TTypedNode> sub = Stored(QString::fromLatin1(name));
        ASSERT_TRUE(sub) << name;
        // The master is checked twice: here by the id in the node's stored parameters, and below
        // by the parent of its row in the tree.
        EXPECT_EQ(sub->MasterId().ToInt(), controller->Id()) << name;
        EXPECT_EQ(Row(QString::fromLatin1(name))->parent(), Row(QStringLiteral("Kontroller 8"))) << name;
    }
    // This door is new but its controller is not, so its master has to be the id of the existing
    // controller.
    const std::unique_ptr<TTypedNode> door = Stored(QStringLiteral("Uks 1-9"));
    ASSERT_TRUE(door);
    EXPECT_EQ(door->MasterId().ToInt(), configured->Id());
    EXPECT_EQ(door->NodeType(), QStringLiteral("AR725H"));
    EXPECT_EQ(door->Index(), 9);
    for (const char* name : {"Uks 4", "Uks 5", "Uks 7"})
        EXPECT_NE(Row(QString::fromLatin1(name)), nullptr) << name;
    // Nothing was added twice.
    EXPECT_EQ(Stored(QStringLiteral("Uks 1-3"))->MasterId().ToInt(), configured->Id());
    // Counted over the whole list, because FindByName returns one object and would not show a
    // second of the same name. The comparison adds 1 for a match and 0 otherwise.
    int named = 0;
    for (int i = 0; i < host->SysObjects().Count(); ++i)
        named += host->SysObjects().Item(i)->Name() == QLatin1String("Fuajee uks");
    EXPECT_EQ(named, 1);
}

TEST_F(TSearchNetE2ETest, CancellingARunningSearchOnPageTwoPutsTheChannelBackToWorking) {
    Open(QStringLiteral("engineer"));
    const QString channel = QStringLiteral("Ladu");
    ASSERT_TRUE(WaitFor([&] { return StatusText(channel) == QStringLiteral("Töötab"); }));
    // A range of 254 addresses is still being searched when the first progress shows, which leaves
    // time to cancel.
    SearchRange(channel, 1, 254, [&](QDialog* d) {
        auto* progress = Field<QProgressBar>(d, "pbSearch");
        // The maximum of 254 ties the counters to this range, and a value above 0 shows that
        // probing has begun.
        ASSERT_TRUE(WaitFor([&] { return progress->maximum() == 254 && progress->value() > 0; }));
        ASSERT_EQ(Page(d), 1);
        EXPECT_FALSE(Field<QPushButton>(d, "btnNext")->isEnabled());
        Field<QPushButton>(d, "btnCancel")->click();
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(WaitFor([&] { return StatusText(channel) == QStringLiteral("Töötab"); }, 5000))
        << StatusText(channel).toStdString();
}

// The right is checked at both ends: the menu item is disabled, and the same command sent straight
// over the transport is refused by the service with its own message.
TEST_F(TSearchNetE2ETest, AViewerAndAnOperatorAreRefused) {
    for (const QString& user : {QStringLiteral("viewer"), QStringLiteral("operator")}) {
        SCOPED_TRACE(user.toStdString());
        Open(user);
        TBarItem* item = MenuItemOn(QStringLiteral("Kontor"), QStringLiteral("bbSearch"));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isEnabled());
        TBufferProtocol payload;
        TSearchNetCommand{host->SysObjects().FindByName(QStringLiteral("Kontor"))->Id(), true, 0, 0}.Write(
            payload);
        try {
            host->ServiceTransport()->ExecuteCommand(WireNames::Command::SearchNet, payload.Data());
            // Reached when the command returned without an exception, which means the service
            // accepted it.
            ADD_FAILURE() << "the search was not refused";
        } catch (const EVeskoraReplyError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Puudub õigus: võrgu otsing"));
        }
        // The next user connects from a fresh host, so nothing of this user's session carries over
        // into the next round.
        RestartHost();
    }
}

// A store of a new object gives the object the id the service stored it with, and the host's list
// holds it at once: a caller's next object can name it.
TEST_F(TSearchNetE2ETest, TheHostsStoreOfANewObjectGivesItTheStoredId) {
    Open(QStringLiteral("engineer"));
    const int before = host->SysObjects().Count();
    TCustomChannel line;
    line.SetName(QStringLiteral("Uus liin"));
    line.SetChannelType(1);
    line.SetAddress(QStringLiteral("203.0.113.7:1621"));
    // The service gives the id; whatever the object carried is not it.
    line.SetId(999999);
    host->StoreSysObject(&line, SysObjectAction::Added);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(line.Id(), 0);
    EXPECT_NE(line.Id(), 999999);
    // Looked up with no wait after the store, so the list has to hold the object by the time
    // StoreSysObject returns.
    TCustomSysObject* held = host->SysObjects().FindById(line.Id());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Name(), QStringLiteral("Uus liin"));
    EXPECT_EQ(host->SysObjects().Count(), before + 1);
    // The broadcast that follows finds it known and adds nothing.
    WaitFor([] { return false; }, 300);
    // The condition of the wait above never holds, so it just lets events run for 300 ms, time for
    // the broadcast to arrive.
    EXPECT_EQ(host->SysObjects().Count(), before + 1);
}

// The executable walks the search wizard of a channel to its results and draws them.
TEST_F(TSearchNetE2ETest, TheClientDrawsTheSearchResultsOfAChannel) {
    const QString png = folder.filePath(QStringLiteral("search.png"));
    QProcess client;
    // Standard error is merged into the output, so the failure messages below show whatever the
    // client printed.
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(VESKORA_CLIENT),
                 {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(service.Port()),
                  QStringLiteral("--site"), site, QStringLiteral("--screenshot"), png,
                  QStringLiteral("--dialog"), QStringLiteral("search:Peamaja COM1:")});
    ASSERT_TRUE(client.waitForFinished(60000));
    const QString output = QString::fromUtf8(client.readAll());
    EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
    const QImage image(png);
    // QImage is null when the file is missing or cannot be decoded, so this covers both a picture
    // not written and a broken one.
    ASSERT_FALSE(image.isNull()) << output.toStdString();
    EXPECT_GE(image.width(), 400);
}

} // namespace
