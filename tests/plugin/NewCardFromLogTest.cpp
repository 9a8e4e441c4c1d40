// The card no user holds, from its log record to a new or an existing user: what the dialog shows,
// when OK may be pressed, what the host is asked to open, and what stops the dialog from showing.
#include "users/NewCardFromLog.h"
#include "PluginFixture.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "plugin/Editors.h"
#include "ui/ActivityLog.h"
#include "users/CardsPage.h"
#include "users/MergeObjects.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The fixture puts a scripted service and host behind the plugin. Tests build the dialog directly
// or reach it through a click on a log row, then read its widgets and the calls the host and
// service recorded. They vary the service's answer through the rows field and the users through
// SetAllUsers.
class TNewCardFromLogTest : public TPluginTest {
protected:
    // The handler in SetUp answers with rows for this id alone, so any other id, such as RecordId
    // + 1, stands for a record that is gone.
    static constexpr qint64 RecordId = 9100;

    void SetUp() override {
        TPluginTest::SetUp();
        GoOnline({QString(WireNames::Command::SetUserInfo)});
        plugin->SetServiceQueries({QString(WireNames::Query::GetUnknownUserCard)});
        // The handler captures this and reads rows and cardNumber when the query runs, so a test
        // can change them between two dialogs without registering it again.
        host.Service().OnQuery(QString(WireNames::Query::GetUnknownUserCard),
                               [this](const QList<Variant>& params) {
                                   TQueryResult r;
                                   r.Columns = 1;
                                   if (params.value(0).ToInt64() == RecordId) {
                                       r.Rows = rows;
                                       // With one column, Values needs one entry per row. Two rows
                                       // carry the same number twice, so a refusal then comes from
                                       // the row count and not from differing cards.
                                       for (int i = 0; i < rows; ++i)
                                           r.Values << Variant(cardNumber);
                                   }
                                   return r;
                               });
        // The order is neither by id nor by name: sorting either way would put Jaan Kask first.
        // Index 0 is therefore user 31 and index 1 is user 7, which the tests below rely on.
        host.SetAllUsers({{31, QStringLiteral("Mari Maasikas")}, {7, QStringLiteral("Jaan Kask")}});
    }

    // The message of the user error the dialog raises for the record, or "<none>".
    QString Refusal(qint64 recordId) {
        try {
            // Building the dialog is enough, because the record is looked up in the constructor;
            // it is never shown and is destroyed at once. An exception that is not an
            // EDisplayError passes through to the test.
            TDLGNewCardFromLog dialog(recordId);
        } catch (const EDisplayError& e) {
            return e.Message();
        }
        return QStringLiteral("<none>");
    }
    // Looks for either way of opening a user, whatever the id, among all the host calls recorded
    // since the log was last cleared.
    bool Opened() const {
        for (const QString& call : host.Calls())
            if (call.startsWith(QLatin1String("OpenUser(")) || call == QLatin1String("NewUserRecord()"))
                return true;
        return false;
    }

    // Rows returned for RecordId. The dialog accepts exactly one; none or two make it refuse.
    int rows = 1;
    // As the service gives it: the cards page checks it when the record is saved, not here.
    QString cardNumber = QStringLiteral(" 0101777");
};

// Finds a widget by type and object name, at any depth. The check is EXPECT because ASSERT can
// only be used in a function returning void; the name in the message tells which widget is
// missing.
template <typename T> T* Child(QDialog* dialog, const char* name) {
    T* child = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

} // namespace

TEST_F(TNewCardFromLogTest, ShowsTheCardAndTheHostsUsersInItsOrderWithTheNewUserChosen) {
    TDLGNewCardFromLog dialog(RecordId);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Uue kaardi lisamine"));
    EXPECT_EQ(Child<QLabel>(&dialog, "lblCardNumber")->text(), cardNumber);
    EXPECT_EQ(dialog.CardNumber(), cardNumber);
    auto* combo = Child<QComboBox>(&dialog, "cbxAddToUser");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Mari Maasikas"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Jaan Kask"));
    // A combo box selects its first item by itself when filled, so -1 has to be brought about by
    // the dialog. Otherwise switching to an existing user would offer Mari Maasikas without anyone
    // having picked her.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(combo->isEditable());
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "rbtCreaNewUser")->isChecked());
    EXPECT_EQ(Child<QRadioButton>(&dialog, "rbtAddToUser")->text(),
              QStringLiteral("Lisa kaart olemasolevale kasutajale"));
    auto* ok = Child<QPushButton>(&dialog, "btnOk");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_NE(dialog.findChild<QPushButton*>(QStringLiteral("btnCancel")), nullptr);
    // One dialog costs one service query. The ASSERT also guards the call to first() below, which
    // needs a non-empty list.
    ASSERT_EQ(host.Service().Calls().size(), 1);
    EXPECT_EQ(host.Service().Calls().first().Params, TLogRecordQuery{RecordId}.Params());
    EXPECT_EQ(host.Calls().count(QStringLiteral("FetchAllUsers()")), 1);
}

// OK is open for a new user, or for an existing one once one is picked, after every step the
// operator takes.
TEST_F(TNewCardFromLogTest, OkIsEnabledForANewUserOrAPickedOne) {
    // Pick0 and Pick1 are positions in the combo box, not user ids.
    enum TStep { New, Existing, Pick0, Pick1, Unpick };
    // The steps run in order and the state is checked once after the last, so each intermediate
    // state worth checking has a case of its own.
    struct TCase {
        const char* Name;
        bool WithUsers;
        QList<TStep> Steps;
        bool ComboEnabled;
        bool Ok;
        // Empty both for a new user and for an existing one not yet picked; Ok is what tells the
        // two apart.
        std::optional<qint64> Chosen;
    };
    const TCase cases[] = {
        {"at start", true, {}, false, true, std::nullopt},
        {"an existing user, none picked", true, {Existing}, true, false, std::nullopt},
        {"an existing user picked", true, {Existing, Pick1}, true, true, 7},
        {"picked, then another", true, {Existing, Pick1, Pick0}, true, true, 31},
        {"picked, then the pick cleared", true, {Existing, Pick0, Unpick}, true, false, std::nullopt},
        {"back to a new user, nobody picked", true, {Existing, New}, false, true, std::nullopt},
        {"back to a new user whatever was picked", true, {Existing, Pick0, New}, false, true, std::nullopt},
        {"no users in the system: only a new user", false, {Existing}, true, false, std::nullopt},
        {"no users, back to a new user", false, {Existing, New}, false, true, std::nullopt},
    };
    for (const TCase& c : cases) {
        // The users must be set before the dialog is built, since its constructor fetches them.
        // Both branches spell out the list type because a bare braced list cannot be an operand of
        // the conditional operator.
        host.SetAllUsers(c.WithUsers
                             ? QList<std::pair<qint64, QString>>{{31, QStringLiteral("Mari Maasikas")},
                                                                 {7, QStringLiteral("Jaan Kask")}}
                             : QList<std::pair<qint64, QString>>{});
        TDLGNewCardFromLog dialog(RecordId);
        auto* combo = Child<QComboBox>(&dialog, "cbxAddToUser");
        for (const TStep step : c.Steps) {
            switch (step) {
            case New:
                Child<QRadioButton>(&dialog, "rbtCreaNewUser")->click();
                break;
            case Existing:
                Child<QRadioButton>(&dialog, "rbtAddToUser")->click();
                break;
            case Pick0:
            case Pick1:
                combo->setCurrentIndex(step == Pick0 ? 0 : 1);
                break;
            case Unpick:
                combo->setCurrentIndex(-1);
                break;
            }
        }
        // With no users the combo box is still enabled by the second radio button, but it has
        // nothing to pick, so OK stays closed until the operator goes back to a new user.
        EXPECT_EQ(combo->isEnabled(), c.ComboEnabled) << c.Name;
        EXPECT_EQ(Child<QPushButton>(&dialog, "btnOk")->isEnabled(), c.Ok) << c.Name;
        EXPECT_EQ(dialog.ChosenUser(), c.Chosen) << c.Name;
    }
}

// From a click on the log row: OK gives the card to the user chosen, Cancel to nobody.
TEST_F(TNewCardFromLogTest, AClickOnTheRowOpensTheNewOrTheChosenUserAndCancelOpensNone) {
    ASSERT_TRUE(SoyalEditors().NewCardFromLog);
    TAccessInfo access;
    access.SetClass(TAccessInfo::Kind::Command, 1, QString(WireNames::Command::SetUserInfo), 1);
    access.SetClass(TAccessInfo::Kind::TableRead, 0, QStringLiteral("Users"), 1);
    host.SetCurrentUser({1, QStringLiteral("operaator"), 2});
    host.SetServiceStatus(true, {QString(WireNames::Command::SetUserInfo)}, {}, 2, access);
    const auto click = [this] {
        // The grid lives only for the duration of the click. Its focused row carries RecordId in
        // colID, the one id the scripted service has a card for.
        TActivityLogRows grid({QStringLiteral("colUSER_ID"), QStringLiteral("colEVENT_CODE"),
                               QStringLiteral("colID"), QStringLiteral("colCOMPONENT_ID")});
        grid.SetFocusedRecord(grid.Append({{QStringLiteral("colUSER_ID"), qint64(-1)},
                                           {QStringLiteral("colEVENT_CODE"), 206},
                                           {QStringLiteral("colID"), RecordId},
                                           {QStringLiteral("colCOMPONENT_ID"), 1}}));
        host.ActivityLogClicked(&grid);
    };
    struct TCase {
        const char* Name;
        // Plays the operator on the open dialog and returns its result, read after the button
        // click has set it.
        std::function<int(QDialog*)> Script;
        QString Opened;
    };
    const TCase cases[] = {
        {"a new user",
         [](QDialog* dialog) {
             Child<QPushButton>(dialog, "btnOk")->click();
             return dialog->result();
         },
         QStringLiteral("NewUserRecord()")},
        {"an existing user",
         [](QDialog* dialog) {
             Child<QRadioButton>(dialog, "rbtAddToUser")->click();
             // Index 1 is Jaan Kask, hence the expected OpenUser(7).
             Child<QComboBox>(dialog, "cbxAddToUser")->setCurrentIndex(1);
             Child<QPushButton>(dialog, "btnOk")->click();
             return dialog->result();
         },
         QStringLiteral("OpenUser(7)")},
        {"cancelled after picking",
         [](QDialog* dialog) {
             // A valid user is picked first, so the case shows that Cancel drops a choice OK would
             // have accepted.
             Child<QRadioButton>(dialog, "rbtAddToUser")->click();
             Child<QComboBox>(dialog, "cbxAddToUser")->setCurrentIndex(0);
             Child<QPushButton>(dialog, "btnCancel")->click();
             return dialog->result();
         },
         QString()},
    };
    for (const TCase& c : cases) {
        // Each case starts with an empty call log, or Opened() would still see the user opened by
        // the case before.
        host.ClearLog();
        // The script has to be in place before the click, because the modal dialog runs inside it.
        host.ExpectModal(QStringLiteral("DLGNewCardFromLog"), c.Script);
        click();
        host.VerifyExpectations();
        EXPECT_EQ(Opened(), !c.Opened.isEmpty()) << c.Name << ": " << host.Calls().join(u'|').toStdString();
        if (!c.Opened.isEmpty()) {
            // Opened() is satisfied by any user, so the exact call is checked as well.
            EXPECT_TRUE(host.Calls().contains(c.Opened)) << c.Name;
        }
        // The number waits on the cards page only while the host opens the user.
        EXPECT_TRUE(MergeObjects()->Cards()->PendingCardNumber().isEmpty()) << c.Name;
        EXPECT_TRUE(host.Errors().isEmpty()) << c.Name;
    }
}

// Offline, a record without exactly one card, or a failing user fetch: nothing is shown and no
// user opened; the fetch's own failure reaches the host unchanged.
TEST_F(TNewCardFromLogTest, OfflineAGoneRecordOrAFailingFetchShowsNothing) {
    EXPECT_EQ(Refusal(RecordId + 1), QStringLiteral("Logi kirjet ei leitud!"));
    rows = 2;
    EXPECT_EQ(Refusal(RecordId), QStringLiteral("Logi kirjet ei leitud!"));
    rows = 1;
    // The same record is accepted again with one row, which shows that the row count alone caused
    // the refusal before it.
    EXPECT_EQ(Refusal(RecordId), QStringLiteral("<none>"));

    // Refusal() is not used here, because the test is about the exception's type as well as its
    // message: the host's own error must arrive unwrapped.
    host.SetAllUsersFailure([] { throw EVeskoraReplyError(QStringLiteral("Puudub õigus: kasutajad")); });
    try {
        TDLGNewCardFromLog dialog(RecordId);
        ADD_FAILURE() << "shown without the users";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Puudub õigus: kasutajad"));
    }
    // The failure is removed so that the offline refusal below cannot be mistaken for a failed
    // fetch.
    host.SetAllUsersFailure({});

    // Forgets the queries of the dialogs above, so that the check for no calls covers the offline
    // attempt alone.
    host.Service().Clear();
    plugin->SetPluginOnline(false);
    EXPECT_EQ(Refusal(RecordId), QStringLiteral("Läbipääsu teenus ei tööta!"));
    // The dialog refuses before it asks the service anything.
    EXPECT_TRUE(host.Service().Calls().isEmpty());
    EXPECT_TRUE(host.Prompts().isEmpty());
    // The host's log is not cleared in this test, so this covers every attempt above and not just
    // the offline one.
    EXPECT_FALSE(Opened());
}
