// The host's activity log against the service: the latest events come at the login, live ones
// after them, and a host that comes back shows each event once; the plug-in gives its events'
// texts and answers a click on their rows.
#include "ClientFixture.h"
#include "client/ActivityLogView.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "ui/ActivityLog.h"

#include <QListWidget>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

class TActivityLogE2ETest : public TClientTest {
protected:
    qint32 DoorId(const QString& name) {
        TCustomSysObject* door = host->SysObjects().FindByName(name);
        EXPECT_NE(door, nullptr) << name.toStdString();
        return door ? door->Id() : 0;
    }
    TPresentCardReply Present(qint32 door, const QString& card, quint8 direction = CardDirection::In) {
        TServiceCommander& commander = Plugin()->Commander();
        TServiceCommand* c = commander.StartCommand(WireNames::Command::PresentCard);
        TPresentCardReply reply;
        try {
            TPresentCardCommand{door, card, direction}.Write(c->Payload());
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
        const TActivityLogView* log = window->ActivityLog();
        for (int r = 0; r < log->RecordCount(); ++r)
            texts.append(log->Text(r, TActivityLogView::ColText));
        return texts;
    }
};

// A group typed like the site's, as the group editor stores one.
struct TStoredGroup : TCustomGroup {
    using TCustomSysObject::SetObjectType;
    using TCustomSysObject::SetObjectTypeName;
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

// Jaan Kask's card at the main door while his user group's timezone holds no hour: the operator's
// log shows the plug-in's text and direction for it, and a click on the row opens the analysis,
// which names the timezone.
TEST_F(TActivityLogE2ETest, ACardRefusedByItsGroupsTimezoneShowsThePluginsTextAndItsAnalysisOnAClick) {
    ConnectAs(QStringLiteral("engineer"));
    const qint32 door = DoorId(QStringLiteral("Peauks"));
    TCustomSysObject* model = host->SysObjects().FindByName(QStringLiteral("Tööaeg, peamaja"));
    ASSERT_NE(model, nullptr);
    const Link::TObjectRecord pattern = TClientHost::RecordOf(*model);
    TStoredGroup group;
    TBufferProtocol params(pattern.Params);
    group.ReadParams(params);
    group.SetObjectType(pattern.ObjectType);
    group.SetObjectTypeName(pattern.TypeName);
    group.SetComponentId(pattern.ComponentId);
    group.SetId(pattern.Id);
    group.SetName(pattern.Name);
    ASSERT_GT(group.DoorCount(), 0);
    for (int i = 0; i < group.DoorCount(); ++i) {
        TGroupDoor entry = group.Door(i);
        entry.EntryId = -1;
        entry.ValidOnHolidays = true;
        for (auto& bound : entry.Intervals)
            bound = 0;
        group.UpdateDoor(entry);
    }
    host->StoreSysObject(&group, SysObjectAction::Changed);
    ASSERT_TRUE(WaitFor([&] {
        const auto* stored = dynamic_cast<const TCustomGroup*>(host->SysObjects().FindById(pattern.Id));
        return stored && stored->Door(0).Intervals == group.Door(0).Intervals;
    }));
    const TPresentCardReply refused = Present(door, QStringLiteral(" 0101002"), CardDirection::Out);
    constexpr quint16 RefusedByTime = 202;
    ASSERT_EQ(refused.EventCode, RefusedByTime);

    // The operator's host gets it with the latest events at the login.
    RestartHost();
    ConnectAs(QStringLiteral("operator"));
    TActivityLogView* log = window->ActivityLog();
    QTableView* table = log->Table();
    const auto* grid = qobject_cast<const TActivityLogGrid*>(log->Grid());
    ASSERT_NE(grid, nullptr);
    const auto rowOf = [&] {
        for (int r = 0; r < log->RecordCount(); ++r)
            if (grid->Value(r, QStringLiteral("colID")).toLongLong() == refused.RecordId) return r;
        return -1;
    };
    ASSERT_TRUE(WaitFor([&] { return rowOf() >= 0; })) << Texts().join(u'|').toStdString();
    const int row = rowOf();
    EXPECT_EQ(log->Text(row, TActivityLogView::ColText),
              QStringLiteral("Kaart 101002: läbipääs keelatud, väljaspool lubatud aega"));
    // The service's event has no direction of its own: only the plug-in gives it.
    EXPECT_EQ(log->Text(row, TActivityLogView::ColDirection), QStringLiteral("Välja"));

    window->show();
    window->findChild<QTabWidget*>(QStringLiteral("pcMain"))->setCurrentWidget(log);
    table->scrollTo(log->ShownIndex(row, TActivityLogView::ColText));
    const QRect cell = table->visualRect(log->ShownIndex(row, TActivityLogView::ColText));
    QStringList lines;
    QString dialogName;
    WithModal([&] { QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center()); },
              [&](QDialog* dialog) {
                  dialogName = dialog->objectName();
                  if (auto* results = dialog->findChild<QListWidget*>(QStringLiteral("clbResults")))
                      for (int i = 0; i < results->count(); ++i)
                          lines << results->item(i)->text();
                  dialog->reject();
              });
    EXPECT_EQ(dialogName, QStringLiteral("DLGAccessEventInfo"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sündmuse aeg väljaspool ukse grupi ajatsooni")))
        << lines.join(u'|').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("Sündmuse aeg ukse grupi ajatsoonis")));

    // Enter on the focused row does what a click does.
    dialogName.clear();
    WithModal([&] { QTest::keyClick(table, Qt::Key_Return); },
              [&](QDialog* dialog) {
                  dialogName = dialog->objectName();
                  dialog->reject();
              });
    EXPECT_EQ(dialogName, QStringLiteral("DLGAccessEventInfo"));

    // The host's own record view, as the plug-in asks for it on its own events, shows the row's
    // fields.
    QString shown;
    WithModal([&] { host->ShowLogRecord(refused.RecordId); },
              [&](QDialog* dialog) {
                  if (auto* box = qobject_cast<QMessageBox*>(dialog)) shown = box->text();
                  dialog->reject();
              });
    EXPECT_TRUE(shown.contains(QStringLiteral("Kaart 101002: läbipääs keelatud, väljaspool lubatud aega")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Välja"))) << shown.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}
