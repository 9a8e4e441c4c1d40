// The workstation as an operator uses it: the reference host with the plug-in library, against a
// service of its own on a demo site.
#include "ClientFixture.h"

#include "client/SettingsWindow.h"
#include "client/UsersView.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace {

// Runs the client host, its plug-in and a live service together and checks what an operator sees:
// tree rows, status texts, editors, the users view and pictures drawn by the client executable. A
// typical test logs in, shows the network page, acts through the widgets and then polls with
// WaitFor, because the answers arrive through the event loop. Other tests start more services or
// client processes, on the fixture's site or on a file of their own. Refusals gather in the shared
// errors list, so their number matters as much as their text.
QStringList NamesOf(TSysObjectList& list, const QString& type) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i)->ObjectType() == type) names << list.Item(i)->Name();
    return names;
}

// Searches by the exact header text, so the caption must be in the language the tree is shown in;
// the first match wins and -1 means that no header carries it.
int ColumnOf(TVeskoraTreeList* tree, const QString& caption) {
    for (int c = 0; c < tree->columnCount(); ++c)
        if (tree->HeaderText(c) == caption) return c;
    return -1;
}

} // namespace

class TEndToEndTest : public TClientTest {
protected:
    // Two nodes under the same parent row (same channel and master): the first and the second.
    std::pair<QString, QString> SiblingNodes() const {
        TSysObjectList& list = host->SysObjects();
        // Each row is tried as a parent, and a child counts when the object list has a Node with
        // the text of its column 0. Children A (Node), B (something else) and C (Node) give {A,
        // C}. The first parent with two such children ends the search; if there is none, both
        // names come back empty.
        for (TTreeRowIterator it(Tree()); *it; ++it) {
            QStringList nodes;
            for (int c = 0; c < (*it)->childCount(); ++c)
                if (list.FindByName((*it)->child(c)->text(0), QStringLiteral("Node")))
                    nodes << (*it)->child(c)->text(0);
            if (nodes.size() >= 2) return {nodes.at(0), nodes.at(1)};
        }
        return {};
    }
};

TEST_F(TEndToEndTest, TheTreeShowsTheDemoNetworkWithItsStates) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    TSysObjectList& list = host->SysObjects();
    const QStringList channels = NamesOf(list, QStringLiteral("Channel"));
    const QStringList nodes = NamesOf(list, QStringLiteral("Node"));
    ASSERT_EQ(channels.size(), 3) << channels.join(QLatin1Char(',')).toStdString();
    ASSERT_GE(nodes.size(), 4);
    // Together with the null parent checked for each channel below, this count says that the
    // channels are the roots of the tree and that nothing else stands beside them.
    EXPECT_EQ(Tree()->topLevelItemCount(), 3);
    for (const QString& name : channels) {
        SCOPED_TRACE(name.toStdString());
        TLinkedTreeNode* row = Row(name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->parent(), nullptr);
        EXPECT_FALSE(StatusText(name).isEmpty());
    }
    // Nodes may be in different states on the demo site, so the test asks for a text on each row
    // but for Töötab on at least one.
    int working = 0;
    for (const QString& name : nodes) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(Row(name), nullptr);
        EXPECT_FALSE(StatusText(name).isEmpty());
        if (StatusText(name) == QStringLiteral("Töötab")) ++working;
    }
    // The service's status records have reached the rows.
    EXPECT_GT(working, 0);
    EXPECT_TRUE(Plugin()->Online());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(window->ConnectionLabel()->text().startsWith(QStringLiteral("Ühendatud")));
}

TEST_F(TEndToEndTest, UploadingSettingsShowsProgressThenWorking) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    // value(0) gives an empty string when there is no channel, where an index would read past the
    // end of the list.
    const QString channel = NamesOf(host->SysObjects(), QStringLiteral("Channel")).value(0);
    ASSERT_TRUE(WaitFor([&] { return StatusText(channel) == QStringLiteral("Töötab"); }))
        << StatusText(channel).toStdString();
    TBarItem* upload = MenuItemOn(channel, QStringLiteral("bbUploadSettings"));
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(upload->isEnabled());
    upload->Click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    QStringList seen;
    const bool finished = WaitFor(
        [&] {
            const QString text = StatusText(channel);
            if (seen.isEmpty() || seen.last() != text) seen << text;
            // The click comes from a channel already at Töötab, so the text alone proves nothing.
            // Seen as Töötab, 10 %, 60 %, Töötab, the wait ends at the fourth entry; a lone Töötab
            // keeps it going until the 30 seconds are up.
            return seen.size() > 1 && text == QStringLiteral("Töötab");
        },
        30000);
    ASSERT_TRUE(finished) << seen.join(QStringLiteral(" | ")).toStdString();
    // Progress in per cent while status 5 lasts, then working again.
    QStringList progress = seen.filter(QStringLiteral(" %"));
    EXPECT_FALSE(progress.isEmpty()) << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(seen.last(), QStringLiteral("Töötab"));
}

TEST_F(TEndToEndTest, ANodeRenamedInItsEditorIsStoredAndShown) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const QString node = SiblingNodes().first;
    ASSERT_FALSE(node.isEmpty());
    const QString renamed = node + QStringLiteral(" (uus)");
    EditRow(node, [&](QDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"));
        // An ASSERT inside a lambda returns from the lambda, not from the test. The failure is
        // recorded, but the code after EditRow still runs.
        ASSERT_NE(name, nullptr);
        name->setText(renamed);
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
    });
    ASSERT_TRUE(WaitFor([&] { return Row(renamed) != nullptr; }));
    // The old name must be gone as well, which tells a rename from a second node stored beside the
    // first.
    EXPECT_EQ(Row(node), nullptr);
    EXPECT_NE(host->SysObjects().FindByName(renamed, QStringLiteral("Node")), nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TEndToEndTest, AnIndexInUseIsRefusedAndTheEditorStaysOpen) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    // The nodes come from under one parent, so they share channel and master, the case in which
    // the index of one must be refused to the other.
    const std::pair<QString, QString> siblings = SiblingNodes();
    const QString node = siblings.first;
    const QString other = siblings.second;
    // Both names are filled or both are empty, so checking the second covers the first.
    ASSERT_FALSE(other.isEmpty());
    const int indexColumn = ColumnOf(Tree(), QStringLiteral("Nr"));
    const int otherIndex = Row(other)->text(indexColumn).toInt();
    // Kept as text from before the edit, to be compared with the cell after the refusal.
    const QString ownIndex = Row(node)->text(indexColumn);
    ASSERT_GT(otherIndex, 0);
    EditRow(node, [&](QDialog* dialog) {
        auto* index = dialog->findChild<QSpinBox*>(QStringLiteral("sedIndex"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"));
        ASSERT_TRUE(index && name);
        index->setValue(otherIndex);
        // The name is changed along with the index, so the checks after OK show that a field that
        // caused no complaint keeps its input too.
        name->setText(node + QStringLiteral(" 2"));
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(index->value(), otherIndex);
        EXPECT_EQ(name->text(), node + QStringLiteral(" 2"));
        // The refused OK left the editor open, so the test has to close it itself.
        dialog->reject();
    });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), QStringLiteral("Sõlme indeks on juba kasutusel"));
    // Nothing was stored.
    QApplication::processEvents();
    EXPECT_NE(Row(node), nullptr);
    EXPECT_EQ(Row(node)->text(indexColumn), ownIndex);
}

TEST_F(TEndToEndTest, ASaveOfWhatAnotherChangedMeanwhileIsRefusedAndTheEditorKeepsTheInput) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const QString node = SiblingNodes().first;
    ASSERT_FALSE(node.isEmpty());
    const QString theirs = node + QStringLiteral(" (teine)");
    const QString mine = node + QStringLiteral(" (mina)");
    EditRow(node, [&](QDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"));
        ASSERT_TRUE(name);
        name->setText(mine);
        // Another workstation stores the node while this editor is open.
        TServiceLink other;
        other.SetPeerCheck(TEmbeddedService::ServedBy(site));
        ASSERT_TRUE(other.ConnectTo(QStringLiteral("127.0.0.1"), service.Port()))
            << other.LastError().toStdString();
        other.Login(QStringLiteral("engineer"),
                    TEmbeddedService::ReadToken(site, QStringLiteral("engineer")));
        // The record is a copy: its name is replaced and the rest goes back as loaded, so the name
        // is the one thing this store changes.
        for (Link::TObjectRecord r : other.LoadObjects())
            if (r.Name == node) {
                r.Name = theirs;
                other.StoreObject(SysObjectAction::Changed, r);
            }
        // OK must wait until this host knows the new name. From then on the open editor is surely
        // based on an older state, and the refusal doesn't hang on which message arrives first.
        ASSERT_TRUE(WaitFor([&] { return host->SysObjects().FindByName(theirs) != nullptr; }));
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        EXPECT_TRUE(dialog->isVisible());
        // The other's change has reached the host by now, and it must not have overwritten what
        // was typed here.
        EXPECT_EQ(name->text(), mine);
        dialog->reject();
    });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Objekti on vahepeal muudetud")))
        << errors.first().toStdString();
    QApplication::processEvents();
    EXPECT_EQ(host->SysObjects().FindByName(mine), nullptr);
    ASSERT_NE(host->SysObjects().FindByName(theirs), nullptr);

    // Opened anew, the editor works on what the other stored, and its save goes through.
    EditRow(theirs, [&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("edtName"))->setText(mine);
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    // Still the one message from the first attempt: the second save added none.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(WaitFor([&] { return host->SysObjects().FindByName(mine) != nullptr; }));
}

namespace {

bool ProcessGone(qint64 pid) {
    // Signal 0 delivers nothing and just asks whether the process can be signalled. Any failure
    // counts as gone, a lack of rights included, while a process that has ended but wasn't yet
    // reaped by its parent still counts as present.
    return ::kill(pid_t(pid), 0) != 0;
}

// The process that holds the site's lock, once it serves the site; 0 when none does in time.
qint64 ServingProcess(const QString& site, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLockFile lock(site + QStringLiteral(".lock"));
        qint64 pid = 0;
        QString hostName, application;
        // The port file must be there as well as the lock, since a held lock alone doesn't say
        // that the service can be reached. getLockInfo reads the lock file without taking the
        // lock, and the check of the process skips a lock file left by one that has ended.
        if (QFileInfo::exists(site + QStringLiteral(".port")) &&
            lock.getLockInfo(&pid, &hostName, &application) && pid > 0 && !ProcessGone(pid))
            return pid;
        // Waits at most 50 ms a round and keeps this process's own events moving meanwhile.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return 0;
}

} // namespace

TEST_F(TEndToEndTest, AHostOnAServedSiteUsesThatServiceAndLeavesItRunning) {
    TEmbeddedService second;
    // The fixture's service already serves this site, so Start succeeds by joining it; the equal
    // port below shows that both objects speak of the same service.
    ASSERT_TRUE(second.Start(QStringLiteral(ACCESS_SERVICE), site)) << second.LastError().toStdString();
    EXPECT_TRUE(second.Attached());
    EXPECT_EQ(second.Port(), service.Port());
    // Stopping an attached object must just let go of the service. The login that follows shows
    // that it still answers, beyond what Running reports.
    second.Stop();
    EXPECT_TRUE(service.Running());
    ConnectAs(QStringLiteral("admin"));
    EXPECT_GT(host->SysObjects().Count(), 0);
}

// The host starts its service, makes itself ready, then waits for the port: the two steps end
// as one Start would, for a served site, a program that does not start, and a new site.
TEST_F(TEndToEndTest, AStartInTwoStepsEndsAsAStartInOne) {
    TEmbeddedService attached;
    // Launch gives no result to check here; success or failure is learnt from AwaitPort.
    attached.Launch(QStringLiteral(ACCESS_SERVICE), site);
    ASSERT_TRUE(attached.AwaitPort()) << attached.LastError().toStdString();
    EXPECT_TRUE(attached.Attached());
    EXPECT_EQ(attached.Port(), service.Port());

    TEmbeddedService missing;
    // A program path that doesn't exist: the failure has to come out of AwaitPort as false with a
    // text, and leave nothing running.
    missing.Launch(folder.filePath(QStringLiteral("no-such-service")),
                   folder.filePath(QStringLiteral("none.db")));
    EXPECT_FALSE(missing.AwaitPort());
    EXPECT_TRUE(missing.LastError().contains(QLatin1String("did not start")))
        << missing.LastError().toStdString();
    EXPECT_FALSE(missing.Running());

    // A site file of its own, which nobody serves yet, so this Launch has to start a child and not
    // attach to the fixture's service.
    const QString own = folder.filePath(QStringLiteral("two-steps.db"));
    TEmbeddedService child;
    child.Launch(QStringLiteral(ACCESS_SERVICE), own);
    ASSERT_TRUE(child.AwaitPort(30000)) << child.LastError().toStdString();
    EXPECT_FALSE(child.Attached());
    EXPECT_TRUE(child.Running());
    // The port that others would find for the site must be the one the child reports.
    EXPECT_EQ(TEmbeddedService::ServedPort(own), child.Port());
    child.Stop();
}

TEST_F(TEndToEndTest, TheServiceEndsWithTheHostThatStartedItAndAnotherHostTakesOver) {
    const QString own = folder.filePath(QStringLiteral("own.db"));
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    // Started with a site and no server address, so the client has to bring up the service itself;
    // that makes it the host whose end is tested.
    client.start(QStringLiteral(VESKORA_CLIENT),
                 {QStringLiteral("--site"), own, QStringLiteral("--lang"), QStringLiteral("et")});
    ASSERT_TRUE(client.waitForStarted(10000));
    // The service is a child of the client, not of this test, so its process id has to be read
    // from the site's lock.
    const qint64 servicePid = ServingProcess(own, 30000);
    ASSERT_GT(servicePid, 0) << "the host started no service";

    // This host uses that service, and may start one of its own when it is gone.
    TEmbeddedService mine;
    ASSERT_TRUE(mine.Start(QStringLiteral(ACCESS_SERVICE), own)) << mine.LastError().toStdString();
    // Attached now and not attached later is what tells the takeover from the first connection, so
    // the starting state has to be certain.
    ASSERT_TRUE(mine.Attached());
    const quint16 firstPort = mine.Port();
    host->SetServer(QStringLiteral("127.0.0.1"), firstPort, QStringLiteral("admin"),
                    TEmbeddedService::ReadToken(own, QStringLiteral("admin")));
    host->Link().SetPeerCheck(TEmbeddedService::ServedBy(own));
    // The starter refers to local variables of this test and answers 0 when no service could be
    // started. It must not be called once the test has returned.
    host->SetServiceStarter([&]() -> quint16 {
        return mine.Start(QStringLiteral(ACCESS_SERVICE), own) ? mine.Port() : quint16(0);
    });
    host->Start();
    ASSERT_TRUE(WaitFor([&] { return host->State() == TClientHost::TState::Connected; }, 20000))
        << host->StateText().toStdString();

    // On Unix this is SIGKILL, so the client gets no chance to stop its service on the way out.
    // The service has to end by noticing that its host is gone.
    client.kill();
    ASSERT_TRUE(client.waitForFinished(10000));
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(servicePid); }, 10000)) << "the service outlived its host";

    ASSERT_TRUE(
        WaitFor([&] { return host->State() == TClientHost::TState::Connected && !mine.Attached(); }, 30000))
        << host->StateText().toStdString();
    EXPECT_TRUE(mine.Running());
    EXPECT_GT(host->SysObjects().Count(), 0);
    // The host stops first: were the service to go while the host still ran, the starter could be
    // asked for a new one. The host is also a fixture member and outlives the locals that the
    // starter refers to.
    host->Stop();
    mine.Stop();
}

TEST_F(TEndToEndTest, ACommandWithoutTheRightIsRefused) {
    ConnectAs(QStringLiteral("viewer"));
    ShowNetworkPage();
    const QString channel = NamesOf(host->SysObjects(), QStringLiteral("Channel")).value(0);
    TBarItem* upload = MenuItemOn(channel, QStringLiteral("bbUploadSettings"));
    ASSERT_NE(upload, nullptr);
    // The plug-in offers what the account may do; the service checks every request anyway.
    EXPECT_FALSE(upload->isEnabled());
    TBufferProtocol payload;
    TUploadSettingsCommand{-1, host->SysObjects().FindByName(channel)->Id()}.Write(payload);
    try {
        // Sent straight through the transport, past the disabled menu item, so it is the service
        // that has to refuse.
        host->ServiceTransport()->ExecuteCommand(QStringLiteral("UploadSettings"), payload.Data());
        // Reached when no exception came. Just the reply error is caught below, so a failure of
        // another kind doesn't pass for a refusal.
        FAIL() << "the command was accepted";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Puudub õigus: seadete saatmine"));
    }
    // A refusal is no reason to drop the link.
    EXPECT_EQ(host->State(), TClientHost::TState::Connected);
    EXPECT_TRUE(Plugin()->Online());
    // Nor does the users view offer to change the department list.
    for (const char* button : {"btnAddDepartment", "btnRenameDepartment"}) {
        auto* item = window->UsersView()->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(item, nullptr) << button;
        EXPECT_FALSE(item->isEnabled()) << button;
    }
}

TEST_F(TEndToEndTest, StoppingTheServiceTakesThePluginOfflineAndStartingItBringsTheTreeBack) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const int rows = RowCount();
    // The service comes back on the same port because the host still has that address; it has to
    // reconnect without being started again by the test.
    const quint16 port = service.Port();
    StopService();
    ASSERT_TRUE(WaitFor([&] { return !Plugin()->Online(); }));
    // Offline means an empty tree, not old rows left standing with their last states.
    EXPECT_EQ(RowCount(), 0);
    EXPECT_EQ(host->State(), TClientHost::TState::Disconnected);
    EXPECT_TRUE(window->ConnectionLabel()->text().startsWith(QStringLiteral("Ühendus puudub")));

    StartService(port);
    // Online by itself wouldn't show that the tree was filled again, so the row count from before
    // the stop must be reached too.
    ASSERT_TRUE(WaitFor([&] { return Plugin()->Online() && RowCount() == rows; }, 20000))
        << RowCount() << " of " << rows << " rows; " << host->StateText().toStdString();
    EXPECT_EQ(host->State(), TClientHost::TState::Connected);
    EXPECT_NE(Row(NamesOf(host->SysObjects(), QStringLiteral("Channel")).value(0)), nullptr);
}

TEST_F(TEndToEndTest, AWrongPasswordIsRefusedAndTheHostStaysOffline) {
    host->SetServer(QStringLiteral("127.0.0.1"), service.Port(), QStringLiteral("admin"),
                    QStringLiteral("wrong"));
    host->Link().SetPeerCheck(TEmbeddedService::ServedBy(site));
    host->Start();
    ASSERT_TRUE(WaitFor([&] {
        // The host may be Disconnected before the login was even tried, so the state isn't enough.
        // The text has to be something other than one ending in puudub, which is how the wait
        // tells a refused login from a plain lack of connection.
        return host->State() == TClientHost::TState::Disconnected &&
               !host->StateText().endsWith(QStringLiteral("puudub"));
    }));
    EXPECT_FALSE(Plugin()->Online());
    EXPECT_EQ(host->SysObjects().Count(), 0);
    // The attempt with the wrong password ends here, before ConnectAs uses the same host with the
    // right one.
    host->Stop();
    // The service serves the right password all the same.
    ConnectAs(QStringLiteral("admin"));
    EXPECT_GT(host->SysObjects().Count(), 0);
}

// The executable as the README runs it: it loads the plug-in from its own folder and draws the
// network page of the live tree.
TEST_F(TEndToEndTest, TheClientDrawsASettingsPageAndExits) {
    const struct {
        const char* page;
        int exitCode;
    } cases[] = {{"Soyal/Võrk", 0}, {"Soyal/Puudub", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const QString png = folder.filePath(QStringLiteral("page.png"));
        // Both cases write to the same path. Without the removal, the picture of the first would
        // still be there when the second checks that none was drawn.
        QFile::remove(png);
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(VESKORA_CLIENT),
                     {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(service.Port()),
                      QStringLiteral("--site"), site, QStringLiteral("--screenshot"), png,
                      QStringLiteral("--page"), QString::fromUtf8(c.page), QStringLiteral("--lang"),
                      QStringLiteral("et")});
        ASSERT_TRUE(client.waitForFinished(60000));
        const QString output = QString::fromUtf8(client.readAll());
        EXPECT_EQ(client.exitCode(), c.exitCode) << output.toStdString();
        if (c.exitCode == 0) {
            const QImage image(png);
            ASSERT_FALSE(image.isNull()) << output.toStdString();
            EXPECT_GE(image.width(), 400);
            EXPECT_GE(image.height(), 300);
        } else {
            EXPECT_FALSE(QFileInfo::exists(png));
            // For an unknown page the client has to list a page that does exist, so the one from
            // the first case is looked for in its output.
            EXPECT_TRUE(output.contains(QStringLiteral("Soyal/Võrk"))) << output.toStdString();
        }
    }
}

// Asked for it, the screenshot mode tells when the page's first paint reached the screen, on the
// clock this process reads too, between the start and the end. Not asked, it says nothing of it.
TEST_F(TEndToEndTest, TheClientTellsThePagesFirstPaintWhenAsked) {
    const QRegularExpression painted(QStringLiteral("page painted at (\\d+) ns"));
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        const QString png = folder.filePath(QStringLiteral("painted.png"));
        QFile::remove(png);
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed first, since the variable may be set in the environment the tests run in; the
        // case that doesn't ask would then print the line after all.
        env.remove(QStringLiteral("VESKORA_REPORT_PAINT"));
        if (asked) env.insert(QStringLiteral("VESKORA_REPORT_PAINT"), QStringLiteral("1"));
        client.setProcessEnvironment(env);
        // Read before the process starts, and again after it has ended, so the reported paint time
        // must fall strictly between the two.
        const qint64 startNs = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
        client.start(QStringLiteral(VESKORA_CLIENT),
                     {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(service.Port()),
                      QStringLiteral("--site"), site, QStringLiteral("--screenshot"), png,
                      QStringLiteral("--page"), QStringLiteral("Soyal/Võrk"), QStringLiteral("--lang"),
                      QStringLiteral("et")});
        ASSERT_TRUE(client.waitForFinished(60000));
        const qint64 endNs = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
        ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
        const QString said = QString::fromLatin1(client.readAllStandardOutput());
        const QRegularExpressionMatch m = painted.match(said);
        // One check for both cases: the line must be there when asked for and absent when not.
        ASSERT_EQ(m.hasMatch(), asked) << said.toStdString();
        if (!asked) continue;
        const qint64 paintNs = m.captured(1).toLongLong();
        EXPECT_GT(paintNs, startNs);
        EXPECT_LT(paintNs, endNs);
        EXPECT_TRUE(QFileInfo::exists(png));
    }
}

// Every kind of the screenshot mode in both languages: a dialog found from its page whatever the
// page is called in the language, the map opened from the list in the window at its size, the
// tree of a page expanded; an unknown row fails and names it.
TEST_F(TEndToEndTest, TheClientDrawsEveryKindOfDialogAndTheMapInEitherLanguage) {
    // Runs the client once and returns its picture. Passing output also says that the run is meant
    // to fail: exit code 1 is then expected in place of 0. The lambda returns a value, so it has
    // to use EXPECT, as ASSERT needs a void function. A run that drew nothing gives a null image,
    // whose width and height are 0, and so fails the size checks of the callers.
    const auto draw = [&](const QString& language, const QStringList& what, QString* output = nullptr) {
        const QString png = folder.filePath(QStringLiteral("shot.png"));
        QFile::remove(png);
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(VESKORA_CLIENT),
                     QStringList{QStringLiteral("--server"),
                                 QStringLiteral("127.0.0.1:%1").arg(service.Port()), QStringLiteral("--site"),
                                 site, QStringLiteral("--lang"), language, QStringLiteral("--screenshot"),
                                 png} +
                         what);
        EXPECT_TRUE(client.waitForFinished(60000));
        const QString said = QString::fromUtf8(client.readAll());
        if (output) *output = said;
        EXPECT_EQ(client.exitCode(), output ? 1 : 0) << said.toStdString();
        return QImage(png);
    };
    // Each entry is the kind, the row's name and a page caption, parted by colons; the last part
    // may be empty. The same door is asked for with its caption in English and in Estonian.
    const struct {
        const char* language;
        const char* dialog;
    } dialogs[] = {
        {"en", "node:Peauks:Door settings"},
        {"et", "node:Peauks:Ukse seaded"},
        {"et", "channel:Peamaja COM1:"},
        {"en", "channel:Peamaja COM1:"},
        {"et", "timezone:Peauks:"},
        {"en", "timezone:Peauks:"},
        {"en", "group:Tööaeg, kontor:"},
        {"en", "schedule:Peauks:"},
        // The user editor asks the service for the users list again as it closes, while the
        // client is already quitting.
        {"et", "user:Mari Tamm:Soyal"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(std::string(d.language) + " " + d.dialog);
        const QImage image =
            draw(QString::fromLatin1(d.language), {QStringLiteral("--dialog"), QString::fromUtf8(d.dialog)});
        EXPECT_GE(image.width(), 200);
        EXPECT_GE(image.height(), 150);
    }
    for (const char* language : {"et", "en"}) {
        SCOPED_TRACE(language);
        // The main window as it opens, with the map page on.
        const QImage map =
            draw(QString::fromLatin1(language), {QStringLiteral("--map"), QStringLiteral("Peamaja")});
        EXPECT_EQ(map.size(), QSize(1100, 720));
        const QImage closed = draw(QString::fromLatin1(language),
                                   {QStringLiteral("--page"), QStringLiteral("tsAccessNetwork")});
        const QImage open =
            draw(QString::fromLatin1(language),
                 {QStringLiteral("--page"), QStringLiteral("tsAccessNetwork"), QStringLiteral("--expand")});
        // Two failed runs would give two null images of equal size, so the picture must be known
        // to exist before it is compared.
        ASSERT_FALSE(open.isNull());
        // With equal sizes, the difference demanded next must lie in what was drawn.
        EXPECT_EQ(open.size(), closed.size());
        EXPECT_NE(open, closed) << "the tree was not expanded";
    }
    QString said;
    EXPECT_TRUE(
        draw(QStringLiteral("en"), {QStringLiteral("--dialog"), QStringLiteral("channel:Puudub:")}, &said)
            .isNull());
    EXPECT_TRUE(said.contains(QStringLiteral("no channel \"Puudub\""))) << said.toStdString();
}

TEST_F(TEndToEndTest, TheUsersListSpeaksEstonianNotFieldNames) {
    ConnectAs(QStringLiteral("admin"));
    const struct {
        QTableWidget* table;
        QStringList captions;
    } lists[] = {
        {window->UsersView()->UsersTable(),
         {QStringLiteral("ID"), QStringLiteral("Eesnimi"), QStringLiteral("Perenimi"),
          QStringLiteral("Kasutajagrupp"), QStringLiteral("Osakond"), QStringLiteral("E-post"),
          QStringLiteral("Telefon"), QStringLiteral("Amet"), QStringLiteral("Töötaja number"),
          QStringLiteral("Kehtib")}},
        {window->UsersView()->DepartmentsTable(), {QStringLiteral("Osakond")}},
        {window->UsersView()->GroupsTable(),
         {QStringLiteral("ID"), QStringLiteral("Nimi"), QStringLiteral("Kirjeldus")}},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.table->objectName().toStdString());
        // Waits for rows in this very table, as the lists needn't all be filled at the same
        // moment.
        ASSERT_TRUE(WaitFor([&] { return list.table->rowCount() > 0; }));
        QStringList headers;
        for (int c = 0; c < list.table->columnCount(); ++c)
            headers << list.table->horizontalHeaderItem(c)->text();
        EXPECT_EQ(headers, list.captions);
    }
    QTableWidget* users = window->UsersView()->UsersTable();
    // Position 9 in the expected captions; it holds for the table because the loop above compared
    // its headers in the same order.
    const int enabled = int(QStringList(lists[0].captions).indexOf(QStringLiteral("Kehtib")));
    for (int r = 0; r < users->rowCount(); ++r) {
        const QString cell = users->item(r, enabled)->text();
        EXPECT_TRUE(cell == QStringLiteral("Jah") || cell == QStringLiteral("Ei")) << cell.toStdString();
    }
}

// Watches the status changes the host applies, and passes every change on to the host.
class TStatusProbe : public ISysObjectObserver {
public:
    TStatusProbe(TClientHost& host, std::function<void(TCustomSysObject*)> seen)
        : m_host(host), m_seen(seen) {}
    void ObjectBeforeChange(TCustomSysObject* o) override { m_host.ObjectBeforeChange(o); }
    void ObjectChanged(TCustomSysObject* o, int action) override { m_host.ObjectChanged(o, action); }
    void ObjectStatusBeforeChange(TCustomSysObject* o) override { m_host.ObjectStatusBeforeChange(o); }
    void ObjectStatusAfterChange(TCustomSysObject* o) override {
        // The host goes first and the callback runs in the same call, so what the callback reads
        // is the state right after the host applied this change.
        m_host.ObjectStatusAfterChange(o);
        m_seen(o);
    }

private:
    // Not owned: the host must outlive the probe, and the probe must be replaced as observer
    // before it is destroyed.
    TClientHost& m_host;
    std::function<void(TCustomSysObject*)> m_seen;
};

TEST_F(TEndToEndTest, TheStatusOfOneCommandIsAppliedInsideOneBracketOfTheTree) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    // Starts from a closed bracket, so that a depth above 0 later on comes from the batch.
    ASSERT_EQ(Tree()->UpdateCount(), 0);
    // The bracket's depth and the number of batches ended, at every status change.
    QList<std::pair<int, int>> atChange;
    TStatusProbe probe(*host, [&](TCustomSysObject*) {
        // Takes the depth and the batch counter at the moment of the change; after the batch both
        // would look different.
        atChange.append({Tree()->UpdateCount(), eventsDone});
    });
    host->SysObjects().SetObserver(&probe);
    const int before = eventsDone;
    // Every door armed: one status record per door that answers.
    TServiceCommand* c = Plugin()->Commander().StartCommand(WireNames::Command::SetAllDoorsState);
    TSetAllDoorsStateCommand{4, Variant(0), false}.Write(c->Payload());
    Plugin()->Commander().ExecuteCommand(c);
    Plugin()->Commander().FinishCommand(c);
    const bool ended = WaitFor([&] { return eventsDone > before; });
    // Gives a further batch the chance to arrive, so that the exact count of one checked at the
    // end means something.
    QCoreApplication::processEvents();
    // The host is put back before the assertions: a failed ASSERT returns at once, and the list
    // would keep a pointer to the destroyed probe.
    host->SysObjects().SetObserver(host.get());
    ASSERT_TRUE(ended);
    // A single change couldn't show that several share one bracket.
    ASSERT_GE(atChange.size(), 2);
    for (const auto& [depth, batches] : atChange) {
        EXPECT_GT(depth, 0) << "a status applied outside the tree's bracket";
        // The counter moves when a batch ends. With 3 before the command, changes in the first
        // batch record 3, and one in a second batch would record 4.
        EXPECT_EQ(batches, before) << "the command's status came in more than one batch";
    }
    EXPECT_EQ(eventsDone, before + 1);
    EXPECT_EQ(Tree()->UpdateCount(), 0) << "the bracket stayed open after the batch";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}
