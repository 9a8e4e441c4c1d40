// The host's activity log against the service: the latest events come at the login, live ones
// after them, and a host that comes back shows each event once.
#include "ClientFixture.h"
#include "client/ActivityLogView.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"

#include <QTableWidget>

namespace {

class TActivityLogE2ETest : public TClientTest {
protected:
    qint32 DoorId(const QString& name) {
        TCustomSysObject* door = host->SysObjects().FindByName(name);
        EXPECT_NE(door, nullptr) << name.toStdString();
        return door ? door->Id() : 0;
    }
    TPresentCardReply Present(qint32 door, const QString& card) {
        TServiceCommander& commander = Plugin()->Commander();
        TServiceCommand* c = commander.StartCommand(WireNames::Command::PresentCard);
        TPresentCardReply reply;
        try {
            TPresentCardCommand{door, card}.Write(c->Payload());
            reply = TPresentCardReply::Read(commander.ExecuteCommand(c));
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        commander.FinishCommand(c);
        return reply;
    }
    // The texts of the log's rows, newest first.
    QStringList Texts() const {
        QStringList texts;
        QTableWidget* table = window->ActivityLog()->Table();
        for (int r = 0; r < table->rowCount(); ++r)
            texts.append(table->item(r, TActivityLogView::ColText)->text());
        return texts;
    }
};

} // namespace

TEST_F(TActivityLogE2ETest, TheLatestEventsComeAtLoginAndAgainOnceAfterAReconnect) {
    ConnectAs(QStringLiteral("engineer"));
    const qint32 door = DoorId(QStringLiteral("Peauks"));
    Present(door, QStringLiteral("777001"));
    const QString first = QStringLiteral("Kaart 777001: tundmatu kaart");
    ASSERT_TRUE(WaitFor([&] { return Texts().contains(first); })) << Texts().join(u'|').toStdString();

    // A host that starts later gets it with the login, before anything new happens.
    RestartHost();
    ConnectAs(QStringLiteral("engineer"));
    EXPECT_TRUE(WaitFor([&] { return Texts().contains(first); })) << Texts().join(u'|').toStdString();

    // The service goes and comes back: the log holds the events once each, the newest first.
    const quint16 port = service.Port();
    StopService();
    ASSERT_TRUE(WaitFor([&] { return host->State() == TClientHost::TState::Disconnected; }));
    StartService(port);
    ASSERT_TRUE(WaitFor([&] { return host->State() == TClientHost::TState::Connected; }, 20000));
    Present(door, QStringLiteral("777002"));
    const QString second = QStringLiteral("Kaart 777002: tundmatu kaart");
    ASSERT_TRUE(WaitFor([&] { return Texts().contains(second); })) << Texts().join(u'|').toStdString();
    const QStringList texts = Texts();
    EXPECT_EQ(texts.count(first), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.constFirst(), second);
    EXPECT_LT(texts.indexOf(second), texts.indexOf(first));
}
