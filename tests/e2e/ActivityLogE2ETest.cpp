// The host's activity log against the service: the latest events come at the login, live ones
// after them, and a host that comes back shows each event once; the plug-in gives its events'
// texts and answers a click on their rows.
#include "ClientFixture.h"
#include "client/ActivityLogView.h"
#include "client/UserEditor.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "ui/ActivityLog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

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
    // The log's row of the record, waited for; -1 when it did not come.
    int RowOf(qint64 recordId) {
        const auto* grid = qobject_cast<const TActivityLogGrid*>(window->ActivityLog()->Grid());
        const auto find = [&] {
            for (int r = 0; r < window->ActivityLog()->RecordCount(); ++r)
                if (grid->Value(r, QStringLiteral("colID")).toLongLong() == recordId) return r;
            return -1;
        };
        WaitFor([&] { return find() >= 0; });
        return find();
    }
    // A click on the row's text in the log shown.
    void ClickRow(int row) {
        TActivityLogView* log = window->ActivityLog();
        window->show();
        window->findChild<QTabWidget*>(QStringLiteral("pcMain"))->setCurrentWidget(log);
        log->Table()->scrollTo(log->ShownIndex(row, TActivityLogView::ColText));
        const QRect cell = log->Table()->visualRect(log->ShownIndex(row, TActivityLogView::ColText));
        QTest::mouseClick(log->Table()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Runs trigger and each script on the next modal dialog that opens, one inside another or one
    // after another; a dialog still open after the time is rejected.
    void WithModals(const std::function<void()>& trigger,
                    const QList<std::function<void(QDialog*)>>& scripts) {
        int next = 0;
        QPointer<QDialog> last;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == last || next >= scripts.size()) return;
            last = dialog;
            scripts.at(next++)(dialog);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "dialog " << dialog->objectName().toStdString() << " left open";
                dialog->reject();
                QApplication::processEvents();
            }
        });
        poll.start();
        guard.start(20000);
        trigger();
        EXPECT_EQ(next, scripts.size()) << "not every dialog opened";
    }
    TUserEditor* Editor() const { return window->UserEditor(); }
    // The card numbers on the user editor's cards page, shown so that it loads.
    QStringList CardNumbers() const {
        QWidget* page = Editor()->Pages()->findChild<QWidget*>(QStringLiteral("tsAccess"));
        EXPECT_NE(page, nullptr);
        if (!page) return {};
        Editor()->Pages()->setCurrentWidget(page);
        auto* cards = page->findChild<QTableView*>(QStringLiteral("tvUserCards"));
        EXPECT_NE(cards, nullptr);
        QStringList numbers;
        for (int r = 0; cards && r < cards->model()->rowCount(); ++r)
            numbers << cards->model()->index(r, 0).data().toString();
        return numbers;
    }
    qint64 IdOfUser(const QString& name) const {
        QStringList columns;
        const TQueryResult rows = host->Link().LoadTable(WireNames::Table::Users, {}, columns);
        for (int r = 0; r < rows.Rows; ++r)
            if (rows.Value(r, int(columns.indexOf(QStringLiteral("FULLNAME")))).ToString() == name)
                return rows.Value(r, int(columns.indexOf(QStringLiteral("ID")))).ToInt64();
        return 0;
    }
    // The numbers stored for the user, as the editor shows them when it opens the user again.
    QStringList StoredCards(qint64 userId) {
        QStringList numbers;
        WithModal([&] { host->OpenUser(userId); },
                  [&](QDialog* dialog) {
                      numbers = CardNumbers();
                      dialog->reject();
                  });
        return numbers;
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
// which names the timezone, also once the timezone has been given its hours back.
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
    // The group's timezone is put back afterwards: the analysis tells the site as it was when the
    // card was presented, not as it is when the row is clicked.
    TStoredGroup restored;
    TBufferProtocol original(pattern.Params);
    restored.ReadParams(original);
    restored.SetObjectType(pattern.ObjectType);
    restored.SetObjectTypeName(pattern.TypeName);
    restored.SetComponentId(pattern.ComponentId);
    restored.SetId(pattern.Id);
    restored.SetName(pattern.Name);
    ASSERT_NE(restored.Door(0).Intervals, group.Door(0).Intervals);
    host->StoreSysObject(&restored, SysObjectAction::Changed);
    ASSERT_TRUE(WaitFor([&] {
        const auto* stored = dynamic_cast<const TCustomGroup*>(host->SysObjects().FindById(pattern.Id));
        return stored && stored->Door(0).Intervals == restored.Door(0).Intervals;
    }));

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

// A card no user holds, presented at the main door: a click on its row gives it to a new user,
// whose editor opens with the card on its cards page and stores both; the next such card goes
// to Mari Tamm beside the card she has.
TEST_F(TActivityLogE2ETest, AnUnknownCardClickedInTheLogGoesToANewUserOrBesideAnExistingUsersCards) {
    ConnectAs(QStringLiteral("engineer"));
    const qint32 door = DoorId(QStringLiteral("Peauks"));
    const TPresentCardReply first = Present(door, QStringLiteral("0105123"));
    ASSERT_EQ(first.EventCode, 206);
    const int firstRow = RowOf(first.RecordId);
    ASSERT_GE(firstRow, 0) << Texts().join(u'|').toStdString();

    QString shownNumber;
    QStringList offered;
    QStringList onPage;
    WithModals(
        [&] { ClickRow(firstRow); },
        {[&](QDialog* dialog) {
             EXPECT_EQ(dialog->objectName(), QStringLiteral("DLGNewCardFromLog"));
             if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblCardNumber")))
                 shownNumber = label->text();
             if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("cbxAddToUser")))
                 for (int i = 0; i < combo->count(); ++i)
                     offered << combo->itemText(i);
             dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
         },
         [&](QDialog* dialog) {
             EXPECT_EQ(dialog->objectName(), QStringLiteral("UserEditor"));
             EXPECT_EQ(Editor()->StoredId(), 0);
             onPage = CardNumbers();
             dialog->findChild<QLineEdit*>(QStringLiteral("edFIRST_NAME"))->setText(QStringLiteral("Uus"));
             dialog->findChild<QLineEdit*>(QStringLiteral("edLAST_NAME"))->setText(QStringLiteral("Töötaja"));
             dialog->accept();
             EXPECT_FALSE(dialog->isVisible()) << errors.join(u'|').toStdString();
         }});
    EXPECT_EQ(shownNumber, QStringLiteral("105123"));
    EXPECT_TRUE(offered.contains(QStringLiteral("Mari Tamm"))) << offered.join(u'|').toStdString();
    EXPECT_EQ(onPage, QStringList{QStringLiteral("105123")});
    const qint64 newUser = IdOfUser(QStringLiteral("Uus Töötaja"));
    ASSERT_NE(newUser, 0);
    EXPECT_EQ(StoredCards(newUser), QStringList{QStringLiteral("105123")});

    const qint64 mari = IdOfUser(QStringLiteral("Mari Tamm"));
    ASSERT_NE(mari, 0);
    const TPresentCardReply second = Present(door, QStringLiteral("105124"));
    ASSERT_EQ(second.EventCode, 206);
    const int secondRow = RowOf(second.RecordId);
    ASSERT_GE(secondRow, 0);
    qint64 opened = 0;
    WithModals([&] { ClickRow(secondRow); },
               {[&](QDialog* dialog) {
                    dialog->findChild<QRadioButton*>(QStringLiteral("rbtAddToUser"))->click();
                    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("cbxAddToUser"));
                    combo->setCurrentIndex(combo->findText(QStringLiteral("Mari Tamm")));
                    dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
                },
                [&](QDialog* dialog) {
                    opened = Editor()->StoredId();
                    onPage = CardNumbers();
                    dialog->accept();
                    EXPECT_FALSE(dialog->isVisible()) << errors.join(u'|').toStdString();
                }});
    EXPECT_EQ(opened, mari);
    EXPECT_EQ(onPage, (QStringList{QStringLiteral("101001"), QStringLiteral("105124")}));
    EXPECT_EQ(StoredCards(mari), (QStringList{QStringLiteral("101001"), QStringLiteral("105124")}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}
