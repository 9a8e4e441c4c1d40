// The workstation as an operator uses it: the reference host with the plug-in library, against a
// service of its own on a demo site.
#include "ClientFixture.h"

#include "Exceptions.h"
#include "SettingsWindow.h"
#include "UsersView.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

QStringList NamesOf(TSysObjectList& list, const QString& type) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i)->ObjectType() == type) names << list.Item(i)->Name();
    return names;
}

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
    EXPECT_EQ(Tree()->topLevelItemCount(), 3);
    for (const QString& name : channels) {
        SCOPED_TRACE(name.toStdString());
        TLinkedTreeNode* row = Row(name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->parent(), nullptr);
        EXPECT_FALSE(StatusText(name).isEmpty());
    }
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
        ASSERT_NE(name, nullptr);
        name->setText(renamed);
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
    });
    ASSERT_TRUE(WaitFor([&] { return Row(renamed) != nullptr; }));
    EXPECT_EQ(Row(node), nullptr);
    EXPECT_NE(host->SysObjects().FindByName(renamed, QStringLiteral("Node")), nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TEndToEndTest, AnIndexInUseIsRefusedAndTheEditorStaysOpen) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const std::pair<QString, QString> siblings = SiblingNodes();
    const QString node = siblings.first;
    const QString other = siblings.second;
    ASSERT_FALSE(other.isEmpty());
    const int indexColumn = ColumnOf(Tree(), QStringLiteral("Nr"));
    const int otherIndex = Row(other)->text(indexColumn).toInt();
    const QString ownIndex = Row(node)->text(indexColumn);
    ASSERT_GT(otherIndex, 0);
    EditRow(node, [&](QDialog* dialog) {
        auto* index = dialog->findChild<QSpinBox*>(QStringLiteral("sedIndex"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"));
        ASSERT_TRUE(index && name);
        index->setValue(otherIndex);
        name->setText(node + QStringLiteral(" 2"));
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(index->value(), otherIndex);
        EXPECT_EQ(name->text(), node + QStringLiteral(" 2"));
        dialog->reject();
    });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), QStringLiteral("Sõlme indeks on juba kasutusel"));
    // Nothing was stored.
    QApplication::processEvents();
    EXPECT_NE(Row(node), nullptr);
    EXPECT_EQ(Row(node)->text(indexColumn), ownIndex);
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
    payload.WriteInt(-1);
    payload.WriteInt(host->SysObjects().FindByName(channel)->Id());
    try {
        host->ServiceTransport()->ExecuteCommand(QStringLiteral("UploadSettings"), payload.Data());
        FAIL() << "the command was accepted";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Puudub õigus: seadete saatmine"));
    }
    // A refusal is no reason to drop the link.
    EXPECT_EQ(host->State(), TClientHost::TState::Connected);
    EXPECT_TRUE(Plugin()->Online());
}

TEST_F(TEndToEndTest, StoppingTheServiceTakesThePluginOfflineAndStartingItBringsTheTreeBack) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const int rows = RowCount();
    const quint16 port = service.Port();
    StopService();
    ASSERT_TRUE(WaitFor([&] { return !Plugin()->Online(); }));
    EXPECT_EQ(RowCount(), 0);
    EXPECT_EQ(host->State(), TClientHost::TState::Disconnected);
    EXPECT_TRUE(window->ConnectionLabel()->text().startsWith(QStringLiteral("Ühendus puudub")));

    StartService(port);
    ASSERT_TRUE(WaitFor([&] { return Plugin()->Online() && RowCount() == rows; }, 20000))
        << RowCount() << " of " << rows << " rows; " << host->StateText().toStdString();
    EXPECT_EQ(host->State(), TClientHost::TState::Connected);
    EXPECT_NE(Row(NamesOf(host->SysObjects(), QStringLiteral("Channel")).value(0)), nullptr);
}

TEST_F(TEndToEndTest, AWrongPasswordIsRefusedAndTheHostStaysOffline) {
    host->SetServer(QStringLiteral("127.0.0.1"), service.Port(), QStringLiteral("admin"),
                    QStringLiteral("wrong"));
    host->Start();
    ASSERT_TRUE(WaitFor([&] {
        return host->State() == TClientHost::TState::Disconnected &&
               !host->StateText().endsWith(QStringLiteral("puudub"));
    }));
    EXPECT_FALSE(Plugin()->Online());
    EXPECT_EQ(host->SysObjects().Count(), 0);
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
            EXPECT_TRUE(output.contains(QStringLiteral("Soyal/Võrk"))) << output.toStdString();
        }
    }
}

TEST_F(TEndToEndTest, TheUsersListSpeaksEstonianNotFieldNames) {
    ConnectAs(QStringLiteral("admin"));
    const struct {
        QTableWidget* table;
        QStringList captions;
    } lists[] = {
        {window->UsersView()->UsersTable(),
         {QStringLiteral("ID"), QStringLiteral("Nimi"), QStringLiteral("Kasutajagrupp"),
          QStringLiteral("Osakond"), QStringLiteral("Kehtib")}},
        {window->UsersView()->GroupsTable(),
         {QStringLiteral("ID"), QStringLiteral("Nimi"), QStringLiteral("Kirjeldus")}},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.table->objectName().toStdString());
        ASSERT_TRUE(WaitFor([&] { return list.table->rowCount() > 0; }));
        QStringList headers;
        for (int c = 0; c < list.table->columnCount(); ++c)
            headers << list.table->horizontalHeaderItem(c)->text();
        EXPECT_EQ(headers, list.captions);
    }
    QTableWidget* users = window->UsersView()->UsersTable();
    const int enabled = int(QStringList(lists[0].captions).indexOf(QStringLiteral("Kehtib")));
    for (int r = 0; r < users->rowCount(); ++r) {
        const QString cell = users->item(r, enabled)->text();
        EXPECT_TRUE(cell == QStringLiteral("Jah") || cell == QStringLiteral("Ei")) << cell.toStdString();
    }
}
