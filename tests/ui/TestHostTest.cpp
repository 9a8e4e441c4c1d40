// The test host's plumbing, seen from a small plug-in: scripted answers, the recording service,
// the store, object creation through the plug-in and status delivery to the hooks.
#include "tests/support/TestHost.h"
#include "core/Exceptions.h"
#include "tests/support/QtPrinters.h"
#include "ui/Forms.h"

#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Shared by the probe object, the plug-in's registration record and ProbeRecord.
// HandleObjectCreate compares an object's component with the plug-in's own, so if these drift
// apart the host builds generic objects and Probe() returns null.
constexpr quint8 kProbeComponent = 7;

// A plug-in's object with one param and one status value; both go through the brackets.
class TProbeObject : public TCustomSysObject {
public:
    // Sets the same type name and component that HandleObjectCreate checks, so a probe built by
    // hand and then stored can be recreated as a TProbeObject in the host's list.
    TProbeObject() {
        SetObjectTypeName(QStringLiteral("TProbe"));
        SetComponentId(kProbeComponent);
    }
    // Gives a blank probe: no id, name or value is carried over, and the value stays 0 until
    // ReadParams or SetValue changes it.
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TProbeObject>();
    }
    QString ClassObjectType() const override { return QStringLiteral("Probe"); }
    bool HasParams() const override { return true; }
    // Writes the one int that ReadParams takes back. The tests compare this blob byte for byte
    // with IntBytes, so a further field has to be added in all three places.
    void WriteParams(TBufferProtocol& p) const override { p.WriteInt(m_value); }
    void ReadParams(TBufferProtocol& p) override {
        // Sampled inside the read because the flag is already false again on the object ReadObject
        // returns; a test could not see it later.
        pendingWhileRead = LoadPending();
        // Goes through the setter, so a read that changes the value is bracketed like an edit.
        // Reading 0 into a fresh probe changes nothing and fires no bracket.
        SetValue(p.ReadInt());
    }
    void ReadStatus(TBufferProtocol& p, int version) override {
        // Unlike SetValue, this bracket runs even when the same state arrives again. It has to
        // open before state is written, so that an observer of the first hook still finds the old
        // state.
        DoBeforeStatusChange();
        state = p.ReadInt();
        statusVersion = version;
        DoAfterStatusChange();
    }
    int Value() const { return m_value; }
    void SetValue(int value) {
        // An equal value leaves before the bracket opens, so observers hear only of real changes.
        if (m_value == value) return;
        DoBeforeChange();
        m_value = value;
        DoAfterChange();
    }

    bool pendingWhileRead = false;
    int state = 0;
    // Stays -1 until a status has been read, which keeps "no status yet" apart from version 0.
    int statusVersion = -1;

private:
    int m_value = 0;
};

// Writes every hook it gets, so a test sees what the host called and in which order.
class TProbePlugin : public TVeskoraClientServicePlugin {
public:
    // The transport comes from the client as well, which is how commands sent by this plug-in end
    // up in the host's recording service.
    TProbePlugin(TVeskoraClientPluginInfo* info, IVeskoraClient* client)
        : TVeskoraClientServicePlugin(info, client, client->ServiceTransport()) {}

    // One log for every hook, in call order. It is never emptied by the plug-in itself, so a test
    // that compares the whole list clears it after its own setup.
    QStringList hooks;

    void DoConnected() override { hooks << "DoConnected"; }
    void DoDisconnected() override { hooks << "DoDisconnected"; }
    void Notify(const QString& name, QObject*) override { hooks << "Notify " + name; }
    // Changes text only for the one constraint name it knows. For any other message text is left
    // as the caller passed it, and the user sees the service's wording.
    void HandleReplyError(const QString& className, const QString& message, QString& text) override {
        hooks << "HandleReplyError " + className;
        if (message.contains(QStringLiteral("UNQ_ACCESS_NODES_1")))
            text = QStringLiteral("Sõlme indeks on juba kasutusel");
    }
    // Both the component and the type name must match. Null means "not mine", and the host then
    // falls back to a generic object that just keeps the params blob.
    std::unique_ptr<TCustomSysObject> HandleObjectCreate(TCustomSysObject* object) override {
        if (object->ComponentId() == ComponentId() && object->ObjectTypeName() == QStringLiteral("TProbe"))
            return std::make_unique<TProbeObject>();
        return nullptr;
    }
    void HandleObjectStatusBeforeChange(TCustomSysObject* o) override { Log("StatusBefore", o); }
    void HandleObjectStatusAfterChange(TCustomSysObject* o) override { Log("StatusAfter", o); }
    void HandleObjectBeforeChange(TCustomSysObject* o) override { Log("BeforeChange", o); }
    void HandleObjectChanged(TCustomSysObject* o, int action) override {
        hooks << QStringLiteral("Changed %1 %2").arg(o->Id()).arg(action);
    }
    // Takes the count at the moment of the call, so "Loaded 2" also proves that the list was
    // already filled when the hook ran.
    void DoSysObjectsLoaded() override { hooks << QStringLiteral("Loaded %1").arg(SysObjects().Count()); }
    // The bool is formatted as a number: "UpdateCommands 1" is online, "UpdateCommands 0" offline.
    void UpdateCommands() override { hooks << QStringLiteral("UpdateCommands %1").arg(Online()); }
    void HandleServiceInfo() override {
        // Consumes an int from the service info, so a test that sets the info has to supply at
        // least one, as IntBytes does.
        hooks << QStringLiteral("ServiceInfo %1").arg(ServiceInfo().ReadInt());
    }

    // A command as the plug-in's command layer sends one: always finished.
    int Ping(int value) {
        TServiceCommand* command = Commander().StartCommand(QStringLiteral("Ping"));
        try {
            command->Payload().WriteInt(value);
            TBufferProtocol& reply = Commander().ExecuteCommand(command);
            // The reply is only a reference, so the answer is copied out before the command is
            // finished. An empty reply gives -1, which lets a test tell "no handler" from a
            // handler's answer.
            const int answer = reply.AtEnd() ? -1 : reply.ReadInt();
            Commander().FinishCommand(command);
            return answer;
        } catch (...) {
            // A refused command is finished too before the error travels on; otherwise it would
            // still be counted by OpenCommands.
            Commander().FinishCommand(command);
            throw;
        }
    }

private:
    void Log(const char* hook, TCustomSysObject* o) {
        hooks << QStringLiteral("%1 %2").arg(hook).arg(o->Id());
    }
};

void ProbeInfo(TVeskoraClientPluginInfo* info) {
    info->ComponentId = kProbeComponent;
    info->Name = QStringLiteral("Probe");
    // The factory yields the base pointer, and SetUp casts it back. That cast is valid only as
    // long as this creates a TProbePlugin.
    info->PluginClass = [](TVeskoraClientPluginInfo* i, IVeskoraClient* c) -> TVeskoraClientServicePlugin* {
        return new TProbePlugin(i, c);
    };
}

// Leaves PluginClass unset on purpose: this is the record that LoadPlugin has to refuse.
void NoClassInfo(TVeskoraClientPluginInfo* info) {
    info->Name = QStringLiteral("Broken");
}

// Encodes an int the way ReadInt decodes it. Params, status, service info and command replies in
// these tests are all built with it.
QByteArray IntBytes(int value) {
    TBufferProtocol b;
    b.WriteInt(value);
    return b.Data();
}

TObjectRecord ProbeRecord(int id, const QString& name, int value) {
    return {QStringLiteral("Probe"), QStringLiteral("TProbe"), kProbeComponent, id, name, true,
            IntBytes(value)};
}

class TestHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static cast checks nothing; it relies on ProbeInfo's factory. A null result is
        // caught by the assertion in SetUp, and googletest then skips the test body.
        plugin = static_cast<TProbePlugin*>(host.LoadPlugin(&ProbeInfo));
        ASSERT_NE(plugin, nullptr);
    }
    // Returns null both for an unknown id and for an object that is not a TProbeObject. It looks
    // the object up afresh each time, since a full load or a removal makes earlier pointers stale.
    TProbeObject* Probe(int id) { return dynamic_cast<TProbeObject*>(host.SysObjects().FindById(id)); }

    TTestHost host;
    TProbePlugin* plugin = nullptr;
};

// A dialog whose OK is refused while its name is empty.
class TNameDialog : public TDialogBase {
public:
    TNameDialog() {
        setObjectName(QStringLiteral("dlgName"));
        // The dialog is the parent, so it deletes the edit, and a modal script can reach it with
        // findChild under its object name.
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edtName"));
    }
    QLineEdit* edit;

protected:
    void CloseQuery() override {
        // Throwing is what refuses the close. The host shows the message and the dialog stays open
        // for another try.
        if (edit->text().isEmpty()) throw EDisplayError(QStringLiteral("Nimi puudub"));
    }
};

} // namespace

TEST_F(TestHostTest, IsTheHostClientWhileItLives) {
    EXPECT_EQ(HostClient(), &host);
    {
        // A newer host takes over as the current one, and its end must bring back the fixture's
        // host rather than leave none.
        TTestHost inner;
        EXPECT_EQ(HostClient(), &inner);
    }
    EXPECT_EQ(HostClient(), &host);
}

TEST_F(TestHostTest, AHostThatWentIsNeverTheHostClientWhateverTheOrderTheyGo) {
    auto older = std::make_unique<TTestHost>();
    auto newer = std::make_unique<TTestHost>();
    // The older host goes while it is not the current one. When the newer one follows, the client
    // must fall back past the dead host to the fixture's, so a host that merely restored its
    // predecessor would fail here.
    older.reset();
    EXPECT_EQ(HostClient(), newer.get());
    newer.reset();
    EXPECT_EQ(HostClient(), &host);
}

TEST_F(TestHostTest, RegistrationRecordWithoutClassFailsAndCreatesNothing) {
    TTestHost other;
    // A non-null marker that is never dereferenced. It shows that LoadPlugin really returned null,
    // and not that the assignment was skipped.
    TVeskoraClientServicePlugin* loaded = reinterpret_cast<TVeskoraClientServicePlugin*>(1);
    // The macro swallows the expected failure and passes only if exactly one non-fatal failure
    // with this text occurs. The statement may use local variables, which the fatal variant does
    // not allow.
    EXPECT_NONFATAL_FAILURE(loaded = other.LoadPlugin(&NoClassInfo), "no plug-in class");
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(other.Plugin(), nullptr);
}

TEST_F(TestHostTest, HostObjectsAreFoundByNameAndKind) {
    // Class names are compared with the exact meta-object name, so replacing one of these objects
    // by a subclass with its own Q_OBJECT breaks its row.
    const struct {
        const char* name;
        const char* className;
    } cases[] = {
        {"Toolbars.UsersPluginItems", "QToolBar"},
        {"Toolbars.Drawing", "QToolBar"},
        {"Toolbars.DrawingTools", "QToolBar"},
        {"Toolbars.PanelActions", "QToolBar"},
        {"Toolbars.Main", "QToolBar"},
        {"Menus.Main.Object", "QMenu"},
        {"Menus.Popup.MapControl", "QMenu"},
        {"User.Pages", "QTabWidget"},
        {"Data.cdUsers", "THostDataset"},
        {"Data.cdUserGroups", "THostDataset"},
        {"User.EditingUserGroup", "THostBoolean"},
        {"User.UserGroupsSelectionChanged", "THostBoolean"},
        {"User.UserGroupsSelectionList", "THostIdList"},
        {"Actions", "QObject"},
    };
    for (const auto& c : cases) {
        QObject* object = plugin->Client_GetObject(QString::fromLatin1(c.name));
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_STREQ(object->metaObject()->className(), c.className) << c.name;
    }
    // An unknown name is answered with null and does not itself fail the test, so callers have to
    // check the result.
    EXPECT_EQ(host.GetObject(QStringLiteral("No.Such")), nullptr);

    // Writes through the object found by name and reads through host.Users(): both have to be the
    // same table, or the 12 posted here would not be found.
    auto* users = qobject_cast<THostDataset*>(host.GetObject(QStringLiteral("Data.cdUsers")));
    users->Table.Append();
    users->Table.SetValue(QStringLiteral("ID"), 12);
    users->Table.Post();
    EXPECT_EQ(host.Users().FieldByName(QStringLiteral("ID")).ToInt(), 12);

    // Readable without the holder classes too.
    host.EditingUserGroup().SetValue(true);
    EXPECT_TRUE(host.GetObject(QStringLiteral("User.EditingUserGroup"))->property("Value").toBool());
    host.UserGroupsSelectionList().Ids = {3, 5};
    EXPECT_EQ(host.GetObject(QStringLiteral("User.UserGroupsSelectionList"))
                  ->property("Ids")
                  .value<QList<qint32>>(),
              (QList<qint32>{3, 5}));

    QObject extra;
    host.RegisterObject(QStringLiteral("Views.ActivityLog"), &extra);
    EXPECT_EQ(plugin->Client_GetObject(QStringLiteral("Views.ActivityLog")), &extra);
}

TEST_F(TestHostTest, ScriptedAnswersAreGivenInOrder) {
    // Each expectation pairs a piece of the prompt's text with an answer: "Kustutada" matches the
    // question about kanal "A" and later the one about sõlm "B", and is used up by one prompt each
    // time.
    host.ExpectTaskDialog(QStringLiteral("Kinnita"), TaskResult::YesToAll);
    host.ExpectConfirm(QStringLiteral("Kustutada"), true);
    host.ExpectInput(QStringLiteral("Nimi"), QStringLiteral("Uks 1"));
    // No value stands for a cancelled input box, as opposed to one confirmed with some text.
    host.ExpectInput(QStringLiteral("Nimi"), std::nullopt);
    host.ExpectOpenFile(QStringLiteral("CSV"), QStringLiteral("/tmp/cards.csv"));
    host.ExpectConfirm(QStringLiteral("Kustutada"), false);

    TTaskDialogParams task{TTaskDialogType::Confirmation, QStringLiteral("Kinnita"),
                           QStringLiteral("Lisada?"),
                           TaskButton::Yes | TaskButton::No | TaskButton::YesToAll};
    EXPECT_EQ(host.TaskDialog(task), TaskResult::YesToAll);
    EXPECT_TRUE(host.ShowConfirm(QStringLiteral("Kustutada kanal \"A\"?")));
    QString value = QStringLiteral("vana");
    EXPECT_TRUE(host.InputQuery(QStringLiteral("Uus"), QStringLiteral("Nimi:"), value));
    EXPECT_EQ(value, QStringLiteral("Uks 1"));
    EXPECT_FALSE(host.InputQuery(QStringLiteral("Uus"), QStringLiteral("Nimi:"), value));
    // The cancelled input returned false and left the variable alone, so it still holds the text
    // from the previous answer.
    EXPECT_EQ(value, QStringLiteral("Uks 1"));
    EXPECT_EQ(host.OpenFileName(QStringLiteral("Ava"), QStringLiteral("CSV (*.csv)")),
              QStringLiteral("/tmp/cards.csv"));
    EXPECT_FALSE(host.ShowConfirm(QStringLiteral("Kustutada sõlm \"B\"?")));
    EXPECT_EQ(host.PendingExpectations(), 0);
    ASSERT_EQ(host.TaskDialogs().size(), 1);
    EXPECT_EQ(host.TaskDialogs()[0].Buttons, task.Buttons);
    // All kinds of prompt share this record: one task dialog, two confirmations, two inputs and
    // one file choice.
    EXPECT_EQ(host.Prompts().size(), 6);
}

TEST_F(TestHostTest, UnexpectedPromptFailsNamingItAndIsAnsweredAsCancelled) {
    host.ExpectConfirm(QStringLiteral("Kustutada"), true);
    TTaskDialogParams task{TTaskDialogType::Warning, QStringLiteral("Määratud uus seadme tüüp"),
                           QStringLiteral("Kinnita?"), TaskButton::Yes | TaskButton::No};
    int answer = 0;
    // The prompt's title must be in the failure text, so that whoever reads a failed test knows
    // which question came unannounced.
    EXPECT_NONFATAL_FAILURE(answer = host.TaskDialog(task), "Määratud uus seadme tüüp");
    EXPECT_EQ(answer, TaskResult::Cancel);
    // The expectation that did not match is still there for what follows.
    EXPECT_TRUE(host.ShowConfirm(QStringLiteral("Kustutada?")));

    // Starts as true so that the false below can only come from the host's answer; entered further
    // down is set up the same way.
    bool confirmed = true;
    EXPECT_NONFATAL_FAILURE(confirmed = host.ShowConfirm(QStringLiteral("Kustutada grupp?")),
                            "Kustutada grupp?");
    EXPECT_FALSE(confirmed);

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dlgSurprise"));
    int result = -1;
    // A dialog nobody expected is rejected at once instead of being left open, where it would wait
    // for a user and hang the run.
    EXPECT_NONFATAL_FAILURE(result = host.ExecuteModal(&dialog), "dlgSurprise");
    EXPECT_EQ(result, QDialog::Rejected);

    QString value;
    bool entered = true;
    EXPECT_NONFATAL_FAILURE(entered = host.InputQuery(QStringLiteral("PIN"), QStringLiteral("Kood"), value),
                            "PIN");
    EXPECT_FALSE(entered);
}

TEST_F(TestHostTest, AnswerWithoutItsButtonAndUnusedExpectationFail) {
    host.ExpectTaskDialog(QString(), TaskResult::YesToAll);
    TTaskDialogParams task{TTaskDialogType::Confirmation, QStringLiteral("Küsimus"),
                           QStringLiteral("Lisada?"), TaskButton::Yes | TaskButton::No};
    // The script answers YesToAll, but the dialog offers only Yes and No. The host reports this
    // because a real user could not have given that answer.
    EXPECT_NONFATAL_FAILURE(host.TaskDialog(task), "no button for the answer 10");

    // The inner host has to be destroyed within the checked statement, because its destruction is
    // what reports the expectation left unused.
    EXPECT_NONFATAL_FAILURE(
        {
            TTestHost other;
            other.ExpectModal(QStringLiteral("dlgNever"), nullptr);
        },
        "dlgNever");
}

TEST_F(TestHostTest, ModalScriptWorksTheDialogsWidgets) {
    // First OK is refused by the dialog's check, which the host shows; the second closes it.
    host.ExpectModal(QStringLiteral("dlgName"), [this](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"));
        EXPECT_NE(edit, nullptr);
        // The edit is still empty, so CloseQuery throws. The error must end up in the host's list
        // and must not escape into the script.
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Nimi puudub")});
        edit->setText(QStringLiteral("Uks"));
        // With text in the edit the check passes and the dialog closes as accepted. That result
        // stands, so first.Execute() is true although the script returns Rejected.
        dialog->accept();
        return QDialog::Rejected; // not used: the dialog closed itself
    });
    // By class name, closed by the result alone.
    host.ExpectModal(QStringLiteral("TDialogBase"), [](QDialog*) { return int(QDialog::Accepted); });
    // The reverse case: the dialog has already rejected itself, so the Accepted returned by the
    // script must not turn Execute into a success.
    host.ExpectModal(QStringLiteral("dlgName"), [](QDialog* dialog) {
        dialog->reject();
        return int(QDialog::Accepted);
    });

    TNameDialog first;
    EXPECT_TRUE(first.Execute());
    EXPECT_EQ(first.edit->text(), QStringLiteral("Uks"));
    EXPECT_FALSE(first.isVisible());
    // TNameDialog declares no Q_OBJECT, so its meta-object is the one it inherits from
    // TDialogBase, the name the second script asks for. Nobody types a name here, yet the script's
    // Accepted closes the dialog without a refusal.
    TNameDialog second;
    EXPECT_TRUE(second.Execute());
    EXPECT_FALSE(second.isVisible());
    TNameDialog third;
    EXPECT_FALSE(third.Execute());
}

TEST_F(TestHostTest, CommandsAreRecordedAndAnsweredByTheirHandlers) {
    // The handler doubles the int it gets, so 5 gives 10 and 7 gives 14. A constant answer would
    // not show that the payload had arrived.
    host.Service().OnCommand(QStringLiteral("Ping"), [](const QByteArray& payload) {
        TBufferProtocol in(payload);
        return IntBytes(in.ReadInt() * 2);
    });
    EXPECT_EQ(plugin->Ping(5), 10);
    EXPECT_EQ(plugin->Ping(7), 14);
    EXPECT_EQ(host.Service().Count(QStringLiteral("Ping")), 2);
    // The index is zero-based among the calls of this name, so 1 is the call that sent 7. AtEnd
    // then proves that nothing else was written.
    TBufferProtocol second = host.Service().Payload(QStringLiteral("Ping"), 1);
    EXPECT_EQ(second.ReadInt(), 7);
    EXPECT_TRUE(second.AtEnd());

    // Refused: the plug-in sees the service's error and the call is still in the record.
    host.Service().OnCommand(QStringLiteral("Ping"), [](const QByteArray&) -> QByteArray {
        // Registering the same name again replaces the doubling handler. An exception thrown by a
        // handler plays the service's refusal.
        throw EVeskoraReplyError(QStringLiteral("refused"));
    });
    EXPECT_THROW(plugin->Ping(1), EVeskoraReplyError);
    EXPECT_EQ(host.Service().Count(QStringLiteral("Ping")), 3);
    // Holds because Ping finishes its command in the catch branch as well.
    EXPECT_EQ(plugin->Commander().OpenCommands(), 0);

    // Without a handler: an empty reply.
    host.Service().ClearHandlers();
    EXPECT_EQ(plugin->Ping(1), -1);
    host.Service().Clear();
    EXPECT_EQ(host.Service().Count(QStringLiteral("Ping")), 0);
}

TEST_F(TestHostTest, QueriesAnswerFromHandlersOrWithNoRows) {
    host.Service().OnQuery(QStringLiteral("Find user by card"), [](const QList<Variant>& params) {
        TQueryResult r;
        r.Rows = 1;
        r.Columns = 2;
        // A flat list with one entry per cell, here 1 x 2. The second cell echoes the query's
        // first parameter, and value(0) would give a default Variant if there were none.
        r.Values = {Variant(42), params.value(0)};
        return r;
    });
    TBufferProtocol reply =
        plugin->Commander().Query(QStringLiteral("Find user by card"), {Variant("123:456")});
    const TQueryResult found = TQueryResult::Read(reply);
    ASSERT_EQ(found.Rows, 1);
    EXPECT_EQ(found.Value(0, 0).ToInt(), 42);
    EXPECT_EQ(found.Value(0, 1).ToString(), QStringLiteral("123:456"));

    TBufferProtocol none =
        plugin->Commander().Query(QStringLiteral("Get network error"), {Variant(1), Variant(2)});
    // A query without a handler still gets a well-formed reply: it can be read as a result and
    // simply has no rows.
    EXPECT_EQ(TQueryResult::Read(none).Rows, 0);

    EXPECT_EQ(host.Service().Names(), (QStringList{"Find user by card", "Get network error"}));
    // This index counts all calls, whatever their name: 0 is the card search, 1 the network error
    // query with its two parameters.
    EXPECT_EQ(host.Service().Params(1).size(), 2);
    EXPECT_EQ(host.Service().Calls()[1].Kind, TRecordedCall::TKind::Query);
    // Only two calls were made, so asking for number 5 fails the test with a message and does not
    // read past the record.
    EXPECT_NONFATAL_FAILURE(host.Service().Payload(5), "No service call #5");
}

TEST_F(TestHostTest, TableCallsAreRecordedAndAnswered) {
    host.Service().OnLoadTable(QStringLiteral("Schedule"), [](const QList<Variant>&, QStringList& columns) {
        columns = {QStringLiteral("ID")};
        TQueryResult r;
        r.Rows = 1;
        r.Columns = 1;
        r.Values = {Variant(9)};
        return r;
    });
    // The calls are made through the transport interface, the view that table code has of the
    // recording service.
    ITableTransport& tables = host.Service();
    QStringList columns;
    EXPECT_EQ(tables.LoadTable(QStringLiteral("Schedule"), {Variant(3)}, columns).Rows, 1);
    EXPECT_EQ(columns, QStringList{QStringLiteral("ID")});
    // columns still holds "ID" from the load before. Without a handler the service must empty it,
    // or the caller would pair old column names with a result that has no rows.
    EXPECT_EQ(tables.LoadTable(QStringLiteral("IOLinks"), {}, columns).Rows, 0);
    EXPECT_TRUE(columns.isEmpty());
    host.Service().OnApplyTable(QStringLiteral("IOLinks"),
                                [](const QByteArray&) { throw EVeskoraReplyError(QStringLiteral("no")); });
    EXPECT_THROW(tables.ApplyTable(QStringLiteral("IOLinks"), QByteArray("\x01", 1)), EVeskoraReplyError);
    // Loads and applies of one table are numbered together: the load of IOLinks was 0, so the
    // apply is 1. It is on record with its single byte although the handler refused it.
    EXPECT_EQ(host.Service().Payload(QStringLiteral("IOLinks"), 1).Size(), 1);
}

TEST_F(TestHostTest, ShownFailuresAreRecordedAsTheUserSeesThem) {
    // Only service errors are offered to the plug-in for rewording. The EDisplayError row holds
    // the same constraint name and must still be shown as it is, and EAbort must show nothing at
    // all.
    const struct {
        std::function<void(TTestHost&)> show;
        QStringList expected;
    } cases[] = {
        {[](TTestHost& h) {
             h.ShowException(EVeskoraReplyError(QStringLiteral("violation UNQ_ACCESS_NODES_1 x")));
         },
         {QStringLiteral("Sõlme indeks on juba kasutusel")}},
        {[](TTestHost& h) { h.ShowException(EVeskoraReplyError(QStringLiteral("something else"))); },
         {QStringLiteral("something else")}},
        {[](TTestHost& h) { h.ShowException(EDisplayError(QStringLiteral("UNQ_ACCESS_NODES_1 as is"))); },
         {QStringLiteral("UNQ_ACCESS_NODES_1 as is")}},
        {[](TTestHost& h) { h.ShowException(EAbort(QStringLiteral("silent"))); }, {}},
        {[](TTestHost& h) { h.ShowError(QStringLiteral("Viga")); }, {QStringLiteral("Viga")}},
    };
    for (const auto& c : cases) {
        // Empties the host's errors so that each row is compared with its own message only. The
        // plug-in's hooks are not touched, which is why they can be counted after the loop.
        host.ClearLog();
        c.show(host);
        EXPECT_EQ(host.Errors(), c.expected);
    }
    // Two of the five rows are reply errors, including the one whose text the plug-in did not
    // change.
    EXPECT_EQ(plugin->hooks.count(QStringLiteral("HandleReplyError EVeskoraReplyError")), 2);
}

TEST_F(TestHostTest, ObjectsAreCreatedThroughThePlugin) {
    const struct {
        quint8 component;
        const char* typeName;
        bool probe;
    } cases[] = {{kProbeComponent, "TProbe", true}, {0, "TProbe", false}, {kProbeComponent, "TOther", false}};
    for (const auto& c : cases) {
        auto object = host.ReadObject(QStringLiteral("Probe"), QString::fromLatin1(c.typeName), c.component,
                                      3, QStringLiteral("A"), false, IntBytes(17));
        EXPECT_EQ(object->Id(), 3);
        EXPECT_EQ(object->Name(), QStringLiteral("A"));
        EXPECT_FALSE(object->Enabled());
        EXPECT_EQ(object->ComponentId(), c.component);
        EXPECT_FALSE(object->LoadPending());
        auto* probe = dynamic_cast<TProbeObject*>(object.get());
        // Has to be fatal, because the branch below picks its checks by whether the cast
        // succeeded.
        ASSERT_EQ(probe != nullptr, c.probe) << c.typeName << " " << int(c.component);
        if (probe) {
            EXPECT_EQ(probe->Value(), 17);
            EXPECT_TRUE(probe->pendingWhileRead);
        } else {
            // The generic object carries the blob as it came.
            TBufferProtocol params;
            // Writing the params out again must give the same bytes, so an object whose plug-in
            // does not know its type loses nothing on a round trip.
            object->WriteParams(params);
            EXPECT_EQ(params.Data(), IntBytes(17));
        }
    }
}

TEST_F(TestHostTest, FullLoadIsBracketedByTheClearingNotifications) {
    // Both values differ from the initial 0, so ReadParams does go through the change bracket, yet
    // the plug-in must see no change entries for a full load, only the three below.
    host.LoadObjects({ProbeRecord(1, "A", 1), ProbeRecord(2, "B", 2)});
    EXPECT_EQ(plugin->hooks,
              (QStringList{"Notify SysObjectsBeginClearing", "Loaded 2", "Notify SysObjectsEndClearing"}));
    ASSERT_NE(Probe(2), nullptr);
    EXPECT_EQ(Probe(2)->Value(), 2);

    plugin->hooks.clear();
    // A full load replaces the list and does not merge into it: object 5 is the only one left, and
    // ids 1 and 2 are gone.
    host.LoadObjects({ProbeRecord(5, "C", 3)});
    EXPECT_EQ(host.SysObjects().Count(), 1);
    EXPECT_EQ(Probe(1), nullptr);

    host.AddObject(ProbeRecord(6, "D", 4));
    EXPECT_EQ(plugin->hooks.last(), QStringLiteral("Changed 6 4"));
    // The hook still gets the id of the removed object, while a lookup afterwards finds nothing.
    host.RemoveObject(6);
    EXPECT_EQ(plugin->hooks.last(), QStringLiteral("Changed 6 6"));
    EXPECT_EQ(Probe(6), nullptr);
}

TEST_F(TestHostTest, StoredWorkingCopyUpdatesTheOriginal) {
    host.LoadObjects({ProbeRecord(1, "A", 1)});
    plugin->hooks.clear();
    // This pointer is used to the end of the test: storing the copy must update the listed object
    // in place, not put another in its stead.
    TProbeObject* original = Probe(1);

    // The copy gets the host as the place to store to, so EndChanges leads back into the host's
    // store and its record.
    auto copy = original->CreateWorkingCopy(&host);
    auto* probeCopy = static_cast<TProbeObject*>(copy.get());
    probeCopy->BeginChanges();
    probeCopy->SetName(QStringLiteral("Uus nimi"));
    probeCopy->SetValue(42);
    // Edits stay in the copy until EndChanges; the original has to keep its 1 up to then.
    EXPECT_EQ(original->Value(), 1);
    probeCopy->EndChanges();

    EXPECT_EQ(original->Name(), QStringLiteral("Uus nimi"));
    EXPECT_EQ(original->Value(), 42);
    ASSERT_EQ(host.Stored().size(), 1);
    EXPECT_EQ(host.Stored()[0].Id, 1);
    EXPECT_EQ(host.Stored()[0].Action, SysObjectAction::Changed);
    EXPECT_EQ(host.Stored()[0].ObjectType, QStringLiteral("Probe"));
    EXPECT_EQ(host.Stored()[0].Params, IntBytes(42));
    // One change of the original, seen through the list's observer.
    EXPECT_EQ(plugin->hooks, (QStringList{"BeforeChange 1", "Changed 1 1"}));
}

TEST_F(TestHostTest, RefusedStoreLeavesTheOriginal) {
    host.LoadObjects({ProbeRecord(1, "A", 1)});
    // Runs for each store and refuses it by throwing, in the place of the service.
    host.OnStore([](TCustomSysObject*, int) {
        throw EVeskoraReplyError(QStringLiteral("violates UNQ_ACCESS_NODES_1"));
    });
    auto copy = Probe(1)->CreateWorkingCopy(&host);
    auto* probeCopy = static_cast<TProbeObject*>(copy.get());
    probeCopy->BeginChanges();
    probeCopy->SetValue(9);
    EXPECT_THROW(probeCopy->EndChanges(), EVeskoraReplyError);
    // After a refused store the copy still holds the 9. Cancelling takes it back to the 1 it had
    // when BeginChanges was called.
    probeCopy->CancelChanges();
    EXPECT_EQ(probeCopy->Value(), 1);
    EXPECT_EQ(Probe(1)->Value(), 1);
    // The attempt is recorded even though it was refused, so this count tells what was sent and
    // not what was accepted.
    EXPECT_EQ(host.Stored().size(), 1);
}

TEST_F(TestHostTest, StoreAddsAndDeletesObjects) {
    host.LoadObjects({ProbeRecord(1, "A", 1)});
    TProbeObject fresh;
    // Id 1 is taken by the loaded object, so the next one is 2, which the lookup below relies on.
    fresh.SetId(host.SysObjects().GenId());
    fresh.SetName(QStringLiteral("Uus"));
    fresh.SetValue(5);
    host.StoreSysObject(&fresh, SysObjectAction::Added);

    TProbeObject* added = Probe(2);
    ASSERT_NE(added, nullptr);
    // The list must hold an object of its own: fresh lives on the stack and would leave a dangling
    // pointer behind.
    EXPECT_NE(added, &fresh);
    EXPECT_EQ(added->Name(), QStringLiteral("Uus"));
    EXPECT_EQ(added->Value(), 5);
    EXPECT_EQ(plugin->hooks.last(), QStringLiteral("Changed 2 4"));
    // The service refuses an id that is taken.
    EXPECT_THROW(host.StoreSysObject(&fresh, SysObjectAction::Added), EVeskoraReplyError);

    struct TListener : ISysObjectListener {
        int last = 0;
        void SysObjectNotify(TCustomSysObject*, int action) override { last = action; }
    } listener;
    // The listener is attached to the listed object itself, so it shows that the object's own
    // listeners hear of the deletion, not just the plug-in.
    added->AddListener(&listener);
    // From here on the test goes by id and by the listener and no longer touches added, whose
    // object has left the list.
    host.StoreSysObject(added, SysObjectAction::Deleting);
    EXPECT_EQ(Probe(2), nullptr);
    EXPECT_EQ(listener.last, SysObjectAction::Deleting);
    EXPECT_EQ(host.SysObjects().Count(), 1);
}

TEST_F(TestHostTest, StatusReachesTheObjectAndTheObserverHooks) {
    host.LoadObjects({ProbeRecord(1, "A", 1)});
    plugin->hooks.clear();
    // The last argument is the version handed on to ReadStatus. The two status hooks expected
    // below come from the bracket in that method.
    host.DeliverStatus(1, IntBytes(3), 2);
    EXPECT_EQ(Probe(1)->state, 3);
    EXPECT_EQ(Probe(1)->statusVersion, 2);
    host.EventsDone();
    EXPECT_EQ(plugin->hooks, (QStringList{"StatusBefore 1", "StatusAfter 1", "Notify EventsDone"}));
    // Status for an id that is not in the list fails the test, so a mistyped id cannot pass
    // unnoticed.
    EXPECT_NONFATAL_FAILURE(host.DeliverStatus(99, IntBytes(1)), "No object 99");
}

TEST_F(TestHostTest, ServiceStateReachesThePlugin) {
    host.Connect();
    TAccessInfo access;
    access.SetClass(TAccessInfo::Kind::Command, kProbeComponent, QStringLiteral("Ping"), 2);
    access.SetClass(TAccessInfo::Kind::Command, kProbeComponent, QStringLiteral("Admin"), 5);
    // Both commands are in the list of offered names, so the access numbers decide: with 3 given
    // here, Ping at 2 is available and Admin at 5 is not.
    host.SetServiceStatus(true, {QStringLiteral("Ping"), QStringLiteral("Admin")}, {}, 3, access);
    EXPECT_TRUE(plugin->Online());
    EXPECT_TRUE(plugin->CommandAvailable(QStringLiteral("Ping")));
    EXPECT_FALSE(plugin->CommandAvailable(QStringLiteral("Admin")));
    host.SetServiceInfo(IntBytes(11));
    host.Disconnect();
    // Offline before disconnected, as the workstation goes when its service is gone.
    EXPECT_EQ(plugin->hooks, (QStringList{"DoConnected", "UpdateCommands 1", "UpdateCommands 1",
                                          "ServiceInfo 11", "UpdateCommands 0", "DoDisconnected"}));
}

TEST_F(TestHostTest, HostCallsAreLogged) {
    QObject door;
    door.setObjectName(QStringLiteral("door1"));
    host.SetMapObject(4, &door);
    // Calls go through the interface the plug-in has; the setup call SetMapObject is made on the
    // host and leaves no entry in the log.
    IVeskoraClient& client = host;
    // The inner call is evaluated first, so MapObjectOf is logged before ShowMapObject. The object
    // appears under its object name, and the true as "flashing".
    client.ShowMapObject(client.MapObjectOf(4), true);
    client.OpenUser(8);
    client.StartDrawing(QStringLiteral("TAccessDoor"));
    int runs = 0;
    client.RegisterHolidayAction(QStringLiteral("Lae pühad"), 1, QStringLiteral("holidays"),
                                 [&runs] { ++runs; });
    ASSERT_TRUE(host.HolidayActions().contains(QStringLiteral("holidays")));
    // Registering only keeps the handler. The test runs it by hand, as choosing the action would,
    // and the counter shows it was called once.
    host.HolidayActions().value(QStringLiteral("holidays")).Handler();
    EXPECT_EQ(runs, 1);
    // A null handler takes the action under that key away again. The call is logged all the same,
    // so the expected list ends with two registrations.
    client.RegisterHolidayAction(QString(), 1, QStringLiteral("holidays"), nullptr);
    EXPECT_TRUE(host.HolidayActions().isEmpty());
    EXPECT_EQ(host.Calls(),
              (QStringList{"MapObjectOf(4)", "ShowMapObject(door1, flashing)", "OpenUser(8)",
                           "StartDrawing(TAccessDoor)", "RegisterHolidayAction(\"Lae pühad\", 1)",
                           "RegisterHolidayAction(\"\", 1)"}));
}
