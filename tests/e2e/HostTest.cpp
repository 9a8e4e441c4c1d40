// The reference host's own parts, without a service: the plug-ins' hooks, the message boxes, the
// settings window, the activity log's filter and the choice of language.
#include "client/ActivityLogView.h"
#include "client/ClientHost.h"
#include "client/HostLanguage.h"
#include "client/MainWindow.h"
#include "client/MessageBoxes.h"
#include "client/PluginLoader.h"
#include "client/SettingsWindow.h"
#include "client/UserEditor.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// What the host's categories log while a test runs.
class TLogCapture {
public:
    // Qt takes a plain function as handler, so the lambda can capture nothing and reaches the
    // lines through the static pointer. Two captures therefore must not overlap. While one lives,
    // messages are collected and not passed on to the previous handler.
    TLogCapture() {
        s_lines = &m_lines;
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                // The category goes in front, giving lines such as "veskora.client.plugins: ...",
                // so that a test can pick out one category with a plain text filter.
                if (s_lines) *s_lines << QStringLiteral("%1: %2").arg(QLatin1String(context.category), text);
            });
    }
    ~TLogCapture() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList& Lines() const { return m_lines; }

private:
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

// A plug-in that fails in every hook with the failure it is given, or hears every hook.
class TProbePlugin : public TVeskoraClientServicePlugin {
public:
    TProbePlugin(TVeskoraClientPluginInfo* info, IVeskoraClient* client)
        : TVeskoraClientServicePlugin(info, client, client->ServiceTransport()) {}

    // Empty for a plug-in that works; otherwise it is called in whichever hook the host enters,
    // and is expected to throw.
    std::function<void()> Fail;
    QStringList Heard;

    void Hook(const char* name) {
        // Noted before failing, so Heard shows that the call arrived even when the hook then
        // throws.
        Heard << QLatin1String(name);
        if (Fail) Fail();
    }
    void Notify(const QString& name, QObject*) override {
        // A notification is noted under its own name, not as "Notify", so the tests look for
        // "EventsDone" or "PostUserRecord".
        Heard << name;
        if (Fail) Fail();
    }
    void HandleSettings(TRegistry&, const QString&, bool) override { Hook("HandleSettings"); }
    void HandleReplyError(const QString&, const QString&, QString&) override { Hook("HandleReplyError"); }
    void HandleObjectChanged(TCustomSysObject*, int) override { Hook("HandleObjectChanged"); }
    void HandleObjectStatusAfterChange(TCustomSysObject*) override { Hook("HandleObjectStatusAfterChange"); }
};

// A plug-in that registers an event filter of two codes when it is made, as plug-ins do.
class TFilterPlugin : public TProbePlugin {
public:
    TFilterPlugin(TVeskoraClientPluginInfo* info, IVeskoraClient* client) : TProbePlugin(info, client) {
        RegisterEventLogFilter(QStringLiteral("Uksed"), QStringLiteral("Proovi sündmused"),
                               QStringLiteral("colEVENT_CODE"), {229, 201});
    }
    void DoActifityLogFilter() override { Hook("DoActifityLogFilter"); }
};

void FilterProbeInfo(TVeskoraClientPluginInfo* info) {
    info->Name = QStringLiteral("Filtrid");
    info->ComponentId = 9;
    info->PluginClass = [](TVeskoraClientPluginInfo* i, IVeskoraClient* c) -> TVeskoraClientServicePlugin* {
        return new TFilterPlugin(i, c);
    };
}

// The host is handed a bare function that receives nothing but the info to fill in, so the name
// has to be part of the function itself. Each name used as template argument makes a separate
// function, and thereby a separate plug-in.
template <const char* Name> void ProbeInfo(TVeskoraClientPluginInfo* info) {
    info->Name = QString::fromLatin1(Name);
    info->ComponentId = 9;
    // Since this makes a TProbePlugin, AddProbe may cast the host's plug-in back to that type.
    info->PluginClass = [](TVeskoraClientPluginInfo* i, IVeskoraClient* c) -> TVeskoraClientServicePlugin* {
        return new TProbePlugin(i, c);
    };
}
// Neither name is contained in the other, so a search in a log line tells the two plug-ins apart.
constexpr char Broken[] = "Rikkis";
constexpr char Sound[] = "Terve";

class THostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // A settings file in a folder of the test's own: settings neither leak between tests nor
        // touch those of whoever runs them.
        host.SetSettingsFile(folder.filePath(QStringLiteral("settings.ini")));
        // What the host tells the operator is gathered in shown, where the tests count and compare
        // it.
        host.SetErrorSink([this](const QString& message) { shown << message; });
    }
    TProbePlugin* AddProbe(TGetPluginInfo info) {
        TPluginLibrary library;
        library.FileName = QStringLiteral("probe");
        library.GetPluginInfo = info;
        // Null when the host does not take the plug-in, so callers assert the result before use.
        // Otherwise the new plug-in is the last in the host's list. The pointer is for looking and
        // for setting Fail; the tests do not delete it.
        if (!host.AddPlugin(library)) return nullptr;
        return static_cast<TProbePlugin*>(host.Plugins().back());
    }

    // Declared before the host and so destroyed after it: the settings file's folder is there for
    // as long as the host is.
    QTemporaryDir folder;
    TClientHost host;
    QStringList shown;
};

// Runs trigger, which opens a message box, and presses key on the box.
void PressOnBox(int key, const std::function<void()>& trigger) {
    bool pressed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer keeps running after the key is sent, so pressed is what limits it to one key
        // press.
        if (!box || pressed) return;
        pressed = true;
        // Sent to the box itself and handled before sendEvent returns, so it does not matter which
        // window has the keyboard focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        // A box a key did not close must not hang the test.
        QTimer::singleShot(500, box, [box] {
            // The box is the context of this single shot: if the key closes and destroys it in
            // time, the call is dropped and no dead pointer is used.
            ADD_FAILURE() << "the key left the box open";
            box->done(QMessageBox::Abort);
        });
    });
    // Started before trigger, which returns only when the box has closed.
    poll.start();
    trigger();
    EXPECT_TRUE(pressed) << "no message box opened";
}

} // namespace

TEST_F(THostTest, APluginFailingInAHookIsNamedAndTheOthersAreCalledAllTheSame) {
    // Broken stands before sound in the host's list, so a host that stopped at the first failure
    // would leave sound without its call.
    TProbePlugin* broken = AddProbe(&ProbeInfo<Broken>);
    TProbePlugin* sound = AddProbe(&ProbeInfo<Sound>);
    ASSERT_TRUE(broken && sound);
    TGenericSysObject object(QStringLiteral("Node"), QStringLiteral("Sõlm"), 9);

    // Three kinds of failure against five ways in make fifteen rounds. Two are the program's own
    // exceptions and one comes from the standard library, so a catch for a single family would not
    // be enough.
    const struct {
        const char* failure;
        std::function<void()> raise;
    } failures[] = {
        {"display error", [] { throw EDisplayError(QStringLiteral("Kuvatav viga")); }},
        {"internal error", [] { throw EBugCheckError(QStringLiteral("internal state lost")); }},
        {"std::exception", [] { throw std::runtime_error("vector too long"); }},
    };
    // The host's ways into the plug-ins: a notification, the settings, a refusal to put in words,
    // an object change and a status change.
    const struct {
        // Serves twice: it is the name the probe notes in Heard and the name that the report in
        // the log must mention.
        const char* hook;
        std::function<void()> call;
    } hooks[] = {
        {"EventsDone", [&] { host.NotifyPlugins(QStringLiteral("EventsDone")); }},
        {"HandleSettings", [&] { host.LoadSettings(); }},
        {"HandleReplyError", [&] { host.ShowException(EVeskoraReplyError(QStringLiteral("Keelatud"))); }},
        {"HandleObjectChanged", [&] { host.ObjectChanged(&object, SysObjectAction::Added); }},
        {"HandleObjectStatusAfterChange", [&] { host.ObjectStatusAfterChange(&object); }},
    };
    for (const auto& f : failures) {
        broken->Fail = f.raise;
        for (const auto& h : hooks) {
            SCOPED_TRACE(std::string(f.failure) + " in " + h.hook);
            broken->Heard.clear();
            sound->Heard.clear();
            // Made anew for each round, after the lists are cleared, so the count below covers
            // this one call.
            TLogCapture log;
            ASSERT_NO_THROW(h.call());
            // The whole list is compared, so a hook called twice, or a second hook called along
            // the way, fails as well.
            EXPECT_EQ(broken->Heard, QStringList{QLatin1String(h.hook)});
            EXPECT_EQ(sound->Heard, QStringList{QLatin1String(h.hook)});
            const QStringList reports = log.Lines().filter(QStringLiteral("veskora.client.plugins"));
            // One report exactly: the failing plug-in is not reported twice, and the working one
            // does not appear in the log on its own account.
            ASSERT_EQ(reports.size(), 1) << log.Lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(reports.first().contains(QLatin1String(Broken)) &&
                        reports.first().contains(QLatin1String(h.hook)))
                << reports.first().toStdString();
            EXPECT_FALSE(reports.first().contains(QLatin1String(Sound)));
        }
    }
}

TEST_F(THostTest, AHookFailureOfTheOperatorsDoingIsShownAndReportedFalse) {
    TProbePlugin* broken = AddProbe(&ProbeInfo<Broken>);
    TProbePlugin* sound = AddProbe(&ProbeInfo<Sound>);
    ASSERT_TRUE(broken && sound);
    // With no hook failing the answer is true and nothing is shown; this is also the first of the
    // two calls counted below.
    EXPECT_TRUE(
        host.NotifyPlugins(QStringLiteral("PostUserRecord"), nullptr, TClientHost::THookFailure::Show));
    EXPECT_TRUE(shown.isEmpty());

    broken->Fail = [] { throw EDisplayError(QStringLiteral("Kaardi number on juba kasutusel")); };
    EXPECT_FALSE(
        host.NotifyPlugins(QStringLiteral("PostUserRecord"), nullptr, TClientHost::THookFailure::Show));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Kaardi number on juba kasutusel")});
    // One call from the good round and one from the failing round: the failure of broken did not
    // keep the notification from sound.
    EXPECT_EQ(sound->Heard.size(), 2);

    // A silent abort refuses without a word.
    shown.clear();
    // Abort throws too, but as an exception that carries no message for the operator. The answer
    // must still be false, or the caller would go on as if nothing had been refused.
    broken->Fail = [] { Abort(); };
    EXPECT_FALSE(
        host.NotifyPlugins(QStringLiteral("PostUserRecord"), nullptr, TClientHost::THookFailure::Show));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(THostTest, AUserRecordTheHostCannotStoreKeepsTheEditorOpenAndThePluginsUntold) {
    TProbePlugin* sound = AddProbe(&ProbeInfo<Sound>);
    ASSERT_TRUE(sound);
    TMainWindow window(host);
    TUserEditor* editor = window.UserEditor();
    // Without a service the users table is not there to store in.
    ASSERT_TRUE(editor->Load(false, -1));
    // Shown with open, which returns at once, so the test can call accept and reject itself
    // without a timer.
    editor->open();
    editor->accept();
    EXPECT_TRUE(editor->isVisible());
    // The failed store gives the one message, and it comes before the plug-ins are told: they must
    // not hear of a record that was never stored.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(sound->Heard.contains(QStringLiteral("PostUserRecord")));
    // Nothing was entered, so cancelling asks nothing and closes whatever a plug-in says.
    sound->Fail = [] { throw EDisplayError(QStringLiteral("Ei saa")); };
    // The other way round from a store: the plug-in is told of the cancelling and fails, yet the
    // editor closes.
    editor->reject();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(sound->Heard.contains(QStringLiteral("CancelUserRecord")));
}

TEST_F(THostTest, AUsersDateIsShownAsADayAndADateTypedWronglyIsRefusedBeforeStoring) {
    TMemTable& users = host.Users().Table;
    // The table is filled by hand in place of one from a service. The fields have to be there
    // before Open, and the values count as a record once Post is called.
    users.AddField(QStringLiteral("ID"), TFieldType::Integer);
    users.AddField(QStringLiteral("NAME"), TFieldType::String);
    users.AddField(QStringLiteral("VALID_TO"), TFieldType::DateTime);
    users.Open();
    users.Append();
    users.SetValue(QStringLiteral("ID"), Variant(5));
    users.SetValue(QStringLiteral("NAME"), Variant(QStringLiteral("Mari Tamm")));
    users.SetValue(QStringLiteral("VALID_TO"), Variant::FromDateTime(DateTimeUtil::EncodeDate(2027, 12, 31)));
    users.Post();
    TMainWindow window(host);
    TUserEditor* editor = window.UserEditor();
    // The 1 passed here is not the user's ID, which is 5.
    ASSERT_TRUE(editor->Load(false, 1));
    auto* date = qobject_cast<QLineEdit*>(editor->FieldEditor(QStringLiteral("VALID_TO")));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), QStringLiteral("31.12.2027"));
    // Putting the record into the fields must not itself count as a change, or closing an
    // untouched editor would ask or store.
    EXPECT_FALSE(editor->Modified());
    // The two flags give three outcomes. "31.12.2027" equals what was loaded, so the editor closes
    // without a message. "1.2.2028" and the empty text are acceptable dates and fail later, at the
    // store. "32.13.2028" and "homme" are refused as dates, before the store is tried.
    const struct {
        const char* text;
        bool modified;
        bool refusedAsDate;
    } cases[] = {
        {"31.12.2027", false, false},      {"1.2.2028", true, false},
        {"01.02.2028 07:30", true, false}, {"", true, false},
        {"32.13.2028", true, true},        {"homme", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        shown.clear();
        date->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(editor->Modified(), c.modified);
        editor->open();
        editor->accept();
        // Without a service nothing can be stored: only the reason differs. Nothing changed, the
        // editor has nothing to store and closes.
        EXPECT_EQ(editor->isVisible(), c.modified);
        // One message and no more: after a wrong date the editor stops, and does not go on to
        // report the failed store too.
        EXPECT_EQ(shown.size(), c.modified ? 1 : 0);
        EXPECT_EQ(!shown.isEmpty() && shown.first().contains(QStringLiteral("ei ole kuupäev")),
                  c.refusedAsDate)
            << shown.join(QLatin1Char('\n')).toStdString();
        editor->hide(); // without the question
    }
}

TEST(MessageBoxesTest, ButtonsAreEstonianAndADestructiveQuestionDefaultsToDoingNothing) {
    using TB = QMessageBox::StandardButton;
    // For a destructive question the default goes to Cancel where there is one, else to No.
    // Without Cancel, Escape means No. A box with nothing but OK has no escape button, and one
    // given no buttons gets OK, so there is always something to press.
    const struct {
        const char* name;
        int buttons;
        bool destructive;
        TB defaultButton;
        TB escapeButton;
    } cases[] = {
        {"yes/no", TaskButton::Yes | TaskButton::No, false, QMessageBox::Yes, QMessageBox::No},
        {"destructive yes/no", TaskButton::Yes | TaskButton::No, true, QMessageBox::No, QMessageBox::No},
        {"destructive yes/no/cancel", TaskButton::Yes | TaskButton::No | TaskButton::Cancel, true,
         QMessageBox::Cancel, QMessageBox::Cancel},
        {"destructive yes/cancel", TaskButton::Yes | TaskButton::Cancel, true, QMessageBox::Cancel,
         QMessageBox::Cancel},
        {"destructive, for all", 0x3e, true, QMessageBox::Cancel, QMessageBox::Cancel},
        {"ok only", TaskButton::Ok, true, QMessageBox::Ok, QMessageBox::NoButton},
        {"none given", 0, false, QMessageBox::Ok, QMessageBox::NoButton},
    };
    // Used for two checks: the caption a button carries in the boxes built below, and the result
    // the caller gets for it.
    const struct {
        TB button;
        const char* text;
        int result;
    } texts[] = {
        {QMessageBox::Yes, "Jah", TaskResult::Yes},
        {QMessageBox::No, "Ei", TaskResult::No},
        {QMessageBox::Cancel, "Katkesta", TaskResult::Cancel},
        {QMessageBox::Ok, "OK", TaskResult::Ok},
        {QMessageBox::NoToAll, "Ei kõigile", TaskResult::NoToAll},
        {QMessageBox::YesToAll, "Jah kõigile", TaskResult::YesToAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTaskDialogParams params;
        params.Type = TTaskDialogType::Confirmation;
        params.Text = QStringLiteral("Kustutada sõlm \"A\"?");
        params.Buttons = c.buttons;
        params.Destructive = c.destructive;
        // Built but never run, so the buttons can be examined without an event loop or a key
        // press.
        const std::unique_ptr<QMessageBox> box = TMessageBoxes::Build(params);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("VeskoraClient"));
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
        // No escape button is written as NoButton in the table, because standardButton needs a
        // button to look up.
        EXPECT_EQ(box->escapeButton() ? box->standardButton(box->escapeButton()) : QMessageBox::NoButton,
                  c.escapeButton);
        for (const auto& t : texts) {
            // Null for a button the box does not have, so the one table of captions serves boxes
            // with any set of buttons.
            if (QAbstractButton* button = box->button(t.button)) {
                EXPECT_EQ(button->text(), QString::fromUtf8(t.text));
            }
        }
    }
    for (const auto& t : texts)
        EXPECT_EQ(TMessageBoxes::ResultOf(t.button), t.result) << t.text;
    // A box that ends without a button pressed counts as Cancel, so the caller does not take it
    // for consent.
    EXPECT_EQ(TMessageBoxes::ResultOf(QMessageBox::NoButton), TaskResult::Cancel);
}

TEST_F(THostTest, EnterOnADestructiveQuestionDoesNothing) {
    TTaskDialogParams reset;
    reset.Type = TTaskDialogType::Confirmation;
    reset.Title = QStringLiteral("Seadme taaskäivitus");
    reset.Text = QStringLiteral("Kas taastada tehase seaded?");
    reset.Buttons = TaskButton::Yes | TaskButton::No | TaskButton::Cancel;
    reset.Destructive = true;
    int answer = 0;
    // Yes is among the buttons and still not what Enter gives: the key presses the default button,
    // which Destructive has moved to Cancel.
    PressOnBox(Qt::Key_Return, [&] { answer = host.TaskDialog(reset); });
    EXPECT_EQ(answer, TaskResult::Cancel);

    // Starts as true, so the false checked below has to come from the answer. ShowConfirm is given
    // nothing but a text, and so must treat the question as destructive by itself.
    bool confirmed = true;
    PressOnBox(Qt::Key_Return,
               [&] { confirmed = host.ShowConfirm(QStringLiteral("Kustutada kanal \"A\"?")); });
    EXPECT_FALSE(confirmed);

    // A question that destroys nothing keeps Yes for Enter.
    TTaskDialogParams retry = reset;
    // The same question with just this flag changed, so the different answer to Enter comes from
    // the flag and not from the buttons.
    retry.Destructive = false;
    PressOnBox(Qt::Key_Return, [&] { answer = host.TaskDialog(retry); });
    EXPECT_EQ(answer, TaskResult::Yes);
}

TEST_F(THostTest, EscapeClosesTheSettingsWindow) {
    TMainWindow window(host);
    TSettingsWindow* settings = window.SettingsWindow();
    // From the window and from its navigation tree, which has the focus when it opens.
    for (QWidget* target : {static_cast<QWidget*>(settings), static_cast<QWidget*>(settings->Navigation())}) {
        SCOPED_TRACE(target->objectName().toStdString());
        // Shown again for each target, since the round before has closed it.
        settings->show();
        ASSERT_TRUE(settings->isVisible());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent to the target directly. For the tree this proves that the key gets through to the
        // window and is not swallowed by the widget with the focus.
        QApplication::sendEvent(target, &escape);
        EXPECT_FALSE(settings->isVisible());
    }
    // Other keys leave it open.
    settings->show();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Down belongs to moving about in the tree, so closing on just any key that arrives there
    // would make the window unusable by keyboard.
    QApplication::sendEvent(settings->Navigation(), &other);
    EXPECT_TRUE(settings->isVisible());
    settings->close();
}

TEST_F(THostTest, TheObjectHistoryShowsItIsFilteredAndIsCleared) {
    TMainWindow window(host);
    auto add = [&](int id, const QString& name) {
        auto object = std::make_unique<TGenericSysObject>(QStringLiteral("Node"), QStringLiteral("Sõlm"), 9);
        object->SetId(id);
        object->SetName(name);
        host.SysObjects().Add(std::move(object));
    };
    add(11, QStringLiteral("Peauks"));
    add(12, QStringLiteral("Tagauks"));
    TActivityLogView* log = window.ActivityLog();
    for (int objectId : {11, 12, 11, 0}) {
        TLogEventRecord event;
        event.ObjectId = objectId;
        event.EventCode = 202;
        event.Text = QStringLiteral("Sündmus");
        log->Add(event);
    }
    auto visibleRows = [&] {
        int n = 0;
        for (int r = 0; r < log->RecordCount(); ++r)
            if (log->Shown(r)) ++n;
        EXPECT_EQ(log->Table()->model()->rowCount(), n);
        return n;
    };
    EXPECT_TRUE(log->FilterBar()->isHidden());

    host.ShowObjectHistory(11);
    EXPECT_EQ(visibleRows(), 2);
    EXPECT_FALSE(log->FilterBar()->isHidden());
    auto* label = log->FilterBar()->findChild<QLabel*>(QStringLiteral("lblLogFilter"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Filtreeritud: Peauks"));

    auto* clear = log->FilterBar()->findChild<QPushButton*>(QStringLiteral("btnClearLogFilter"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral("Tühjenda filter"));
    clear->click();
    EXPECT_EQ(visibleRows(), 4);
    EXPECT_TRUE(log->FilterBar()->isHidden());
    EXPECT_EQ(log->ObjectFilter(), 0);
}

// A command to every channel brings an event per channel: the log shows them all as they came,
// newest on top, as many as it holds, each under the filter's rule; past its bound the oldest go
// a block at a time.
TEST_F(THostTest, ARunOfEventsIsShownNewestFirstUpToTheLogsRowsAndFiltered) {
    TMainWindow window(host);
    TActivityLogView* log = window.ActivityLog();
    const int maxRows = log->Model()->MaxRows();
    ASSERT_EQ(maxRows, TActivityLogModel::DefaultMaxRows);
    const int block = log->Model()->DropBlock();
    ASSERT_GT(block, 1);
    log->FilterObject(11);
    const int events = maxRows + 5;
    for (int i = 0; i < events; ++i) {
        TLogEventRecord event;
        event.ObjectId = i % 2 ? 12 : 11;
        event.EventCode = i;
        emit host.LogEvent(event);
    }
    QApplication::processEvents();
    ASSERT_EQ(log->RecordCount(), maxRows);
    for (int r = 0; r < log->RecordCount(); ++r) {
        const int code = events - 1 - r;
        ASSERT_EQ(log->Text(r, TActivityLogView::ColEvent), QString::number(code)) << r;
        ASSERT_EQ(log->Shown(r), code % 2 == 0) << r;
    }
    // One more, added at once: on top, and a block of the oldest dropped.
    TLogEventRecord last;
    last.ObjectId = 11;
    last.EventCode = 9999;
    log->Add(last);
    EXPECT_EQ(log->RecordCount(), maxRows + 1 - block);
    EXPECT_EQ(log->Text(0, TActivityLogView::ColEvent), QStringLiteral("9999"));
    EXPECT_TRUE(log->Shown(0));
    EXPECT_EQ(log->Text(log->RecordCount() - 1, TActivityLogView::ColEvent), QString::number(5 + block));
    // The next ones fill the room the block left before anything else goes.
    for (int i = 0; i < block - 1; ++i)
        log->Add(last);
    EXPECT_EQ(log->RecordCount(), maxRows);
    EXPECT_EQ(log->Text(maxRows - 1, TActivityLogView::ColEvent), QString::number(5 + block));
    log->FilterObject(0);
    for (int r = 0; r < log->RecordCount(); ++r)
        ASSERT_TRUE(log->Shown(r)) << r;

    // A smaller bound from the host's settings drops what it no longer holds at once, the newest kept.
    host.SetActivityLogRows(100);
    EXPECT_EQ(log->RecordCount(), 100);
    EXPECT_EQ(log->Text(0, TActivityLogView::ColEvent), QStringLiteral("9999"));
}

// The log's bound is a setting of the host: kept when it saves, read back when it loads, and held
// to what the log can carry.
TEST_F(THostTest, TheLogsBoundComesFromTheHostsSettings) {
    {
        TClientHost first;
        first.SetSettingsFile(folder.filePath(QStringLiteral("log.ini")));
        first.SetActivityLogRows(300);
        first.SaveSettings();
    }
    TClientHost second;
    second.SetSettingsFile(folder.filePath(QStringLiteral("log.ini")));
    TMainWindow window(second);
    EXPECT_EQ(window.ActivityLog()->Model()->MaxRows(), TActivityLogModel::DefaultMaxRows);
    second.LoadSettings();
    EXPECT_EQ(second.ActivityLogRows(), 300);
    EXPECT_EQ(window.ActivityLog()->Model()->MaxRows(), 300);
    second.SetActivityLogRows(5);
    EXPECT_EQ(window.ActivityLog()->Model()->MaxRows(), TActivityLogModel::MinMaxRows);
    second.SetActivityLogRows(1 << 30);
    EXPECT_EQ(window.ActivityLog()->Model()->MaxRows(), TActivityLogModel::MaxMaxRows);
}

// A steady stream, an event at every turn of the event loop, is shown in a few insertions, each
// a batch on top, none lost and in order; a quiet log shows the next event at once.
TEST_F(THostTest, AStreamOfEventsIsShownInBatchesAtMostEveryShowInterval) {
    TMainWindow window(host);
    TActivityLogView* log = window.ActivityLog();
    int insertions = 0;
    QObject::connect(log->Model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QElapsedTimer clock;
    clock.start();
    int code = 0;
    while (clock.elapsed() < 3 * TActivityLogView::ShowInterval) {
        TLogEventRecord event;
        event.EventCode = quint16(++code);
        emit host.LogEvent(event);
        QApplication::processEvents();
        QThread::msleep(1);
    }
    const qint64 fed = clock.elapsed();
    // The last of them waits out the interval.
    for (QElapsedTimer wait; !wait.isValid() || (log->RecordCount() < code && wait.elapsed() < 2000);) {
        if (!wait.isValid()) wait.start();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(log->RecordCount(), code);
    EXPECT_GT(code, 20);
    EXPECT_LE(insertions, fed / TActivityLogView::ShowInterval + 2) << code << " events";
    for (int r = 0; r < log->RecordCount(); ++r)
        ASSERT_EQ(log->Text(r, TActivityLogView::ColEvent), QString::number(code - r)) << r;

    // After a quiet while the next one is shown at the next turn.
    QThread::msleep(TActivityLogView::ShowInterval + 10);
    TLogEventRecord quiet;
    quiet.EventCode = 9000;
    emit host.LogEvent(quiet);
    QApplication::processEvents();
    EXPECT_EQ(log->Text(0, TActivityLogView::ColEvent), QStringLiteral("9000"));
}

// The event filters the plug-ins registered are offered above the log, and the chosen one shows
// only its codes.
TEST_F(THostTest, TheLogOffersTheRegisteredEventFiltersAndShowsOnlyTheirCodes) {
    TMainWindow window(host);
    TActivityLogView* log = window.ActivityLog();
    ASSERT_EQ(log->EventFilter()->count(), 1);
    EXPECT_EQ(log->EventFilter()->itemText(0), QStringLiteral("Kõik sündmused"));
    TProbePlugin* probe = AddProbe(&FilterProbeInfo);
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(log->EventFilter()->count(), 2);
    EXPECT_EQ(log->EventFilter()->itemText(1), QStringLiteral("Uksed: Proovi sündmused"));
    for (const int code : {201, 229, 230, 266, 218}) {
        TLogEventRecord event;
        event.EventCode = quint16(code);
        log->Add(event);
    }
    const auto shownCodes = [&] {
        QStringList codes;
        for (int r = 0; r < log->RecordCount(); ++r)
            if (log->Shown(r)) codes << log->Text(r, TActivityLogView::ColEvent);
        return codes;
    };
    EXPECT_EQ(shownCodes(), (QStringList{"218", "266", "230", "229", "201"}));
    probe->Heard.clear();
    log->FilterEvents(1);
    EXPECT_EQ(shownCodes(), (QStringList{"229", "201"}));
    EXPECT_EQ(log->Table()->model()->rowCount(), 2);
    EXPECT_EQ(probe->Heard, QStringList{QStringLiteral("DoActifityLogFilter")});
    // A new row is filtered as it comes.
    TLogEventRecord other;
    other.EventCode = 266;
    log->Add(other);
    other.EventCode = 229;
    log->Add(other);
    EXPECT_EQ(shownCodes(), (QStringList{"229", "229", "201"}));
    log->FilterEvents(0);
    EXPECT_EQ(shownCodes().size(), 7);
    // The plug-ins gone, so are their filters, and the log shows all.
    log->FilterEvents(1);
    host.UnloadPlugins();
    EXPECT_EQ(log->EventFilter()->count(), 1);
    EXPECT_EQ(shownCodes().size(), 7);
}

TEST_F(THostTest, ARefusedConnectionIsToldInEstonian) {
    // A port that was free a moment ago refuses.
    QTcpServer probe;
    // Without a port given, the system picks a free one. Once the probe is closed nobody listens
    // there, so connecting is refused and does not wait for a time-out.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    host.SetServer(QStringLiteral("127.0.0.1"), port, QStringLiteral("admin"), QStringLiteral("x"));
    // The first attempt is made at once.
    host.Start();
    // Read straight after Start, with no event loop in between, so the refusal must already have
    // been dealt with when Start returns.
    EXPECT_EQ(host.State(), TClientHost::TState::Disconnected);
    EXPECT_EQ(host.StateText(), QStringLiteral("Ühendus puudub: Teenus keeldus ühendusest"));
    // Ends the attempts before the fixture takes the host apart.
    host.Stop();
}

TEST(HostLanguageTest, TheOptionWinsOverTheSettingAndEstonianIsTheDefault) {
    // "EN " gives "en": case and surrounding blanks do not matter. A setting of blanks alone
    // counts as none, so Estonian is chosen.
    const struct {
        const char* option;
        const char* setting;
        const char* chosen;
    } cases[] = {
        {"", "", "et"},     {"", "en", "en"},    {"en", "", "en"},
        {"et", "en", "et"}, {"EN ", "et", "en"}, {"", "  ", "et"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostLanguage::Select(QString::fromLatin1(c.option), QString::fromLatin1(c.setting)),
                  QString::fromLatin1(c.chosen))
            << "option \"" << c.option << "\", setting \"" << c.setting << "\"";

    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // A missing key is no error: it reads as an empty text, which Select passes over in favour of
    // the default.
    EXPECT_EQ(HostLanguage::Setting(settings), QString());
    settings.setValue(QStringLiteral("Ui/Language"), QStringLiteral("en"));
    EXPECT_EQ(HostLanguage::Setting(settings), QStringLiteral("en"));
}

// Dates and numbers are in the interface's language whatever the system's: an Estonian interface
// on an English system shows Estonian dates, and a system that speaks the interface's language
// keeps its country's customs.
TEST(HostLanguageTest, DatesAndNumbersFollowTheInterfaceLanguageNotTheSystemLocale) {
    const struct {
        const char* language;
        const char* system;
        const char* locale;
    } cases[] = {
        {"et", "en_US", "et_EE"}, {"et", "en_GB", "et_EE"}, {"", "en_US", "et_EE"},
        {"en", "et_EE", "en_US"}, {"en", "en_GB", "en_GB"}, {"et", "et_EE", "et_EE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            HostLanguage::LocaleFor(QString::fromLatin1(c.language), QLocale(QString::fromLatin1(c.system))),
            QLocale(QString::fromLatin1(c.locale)))
            << c.language << " on " << c.system;

    // The chosen language becomes every date's and number's default, in the windows made after.
    const QLocale previous;
    ASSERT_TRUE(HostLanguage::Install(QStringLiteral("et"), nullptr).isEmpty());
    const QLocale estonian(QLocale::Estonian, QLocale::Estonia);
    EXPECT_EQ(QLocale().language(), QLocale::Estonian);
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), estonian.toString(1234.5, 'f', 1));
    TClientHost host;
    {
        TMainWindow window(host);
        TActivityLogView* log = window.ActivityLog();
        TLogEventRecord event;
        event.Time = DateTimeUtil::EncodeDate(2025, 3, 3) + DateTimeUtil::EncodeTime(14, 5, 0, 0);
        event.EventCode = 202;
        log->Add(event);
        const QString shown = log->Text(0, TActivityLogView::ColTime);
        EXPECT_EQ(shown, estonian.toString(QDateTime(QDate(2025, 3, 3), QTime(14, 5)), QLocale::ShortFormat));
        EXPECT_FALSE(shown.contains(QStringLiteral("Mar"))) << shown.toStdString();
        // On one line and in full, as wide a timestamp as the format has.
        EXPECT_FALSE(log->Table()->wordWrap());
        for (const QDate day : {QDate(2025, 3, 3), QDate(2028, 12, 28)}) {
            event.Time = DateTimeUtil::EncodeDate(day.year(), day.month(), day.day()) +
                         DateTimeUtil::EncodeTime(23, 58, 59, 0);
            log->Add(event);
        }
        QTableView* table = log->Table();
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.features |= QStyleOptionViewItem::HasDisplay;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            const QModelIndex cell = table->model()->index(r, TActivityLogView::ColTime);
            EXPECT_GE(table->columnWidth(TActivityLogView::ColTime),
                      table->itemDelegate()->sizeHint(option, cell).width())
                << log->Text(r, TActivityLogView::ColTime).toStdString();
        }
    }
    QLocale::setDefault(previous);
}

// The user editor's title names the record it edits, the new one as new.
TEST_F(THostTest, TheUserEditorsTitleNamesTheUserOrTheUserGroup) {
    for (THostDataset* dataset : {&host.Users(), &host.UserGroups()}) {
        TMemTable& table = dataset->Table;
        table.AddField(QStringLiteral("ID"), TFieldType::Integer);
        table.AddField(QStringLiteral("NAME"), TFieldType::String);
        table.Open();
        table.Append();
        table.SetValue(QStringLiteral("ID"), Variant(5));
        table.SetValue(QStringLiteral("NAME"), Variant(dataset == &host.Users() ? QStringLiteral("Mari Tamm")
                                                                                : QStringLiteral("Tööaeg")));
        table.Post();
    }
    TMainWindow window(host);
    TUserEditor* editor = window.UserEditor();
    const struct {
        bool userGroup;
        int recNo;
        const char* title;
    } cases[] = {
        {false, 1, "Kasutaja: Mari Tamm"},
        {false, -1, "Kasutaja: uus"},
        {true, 1, "Kasutajagrupp: Tööaeg"},
        {true, -1, "Kasutajagrupp: uus"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(editor->Load(c.userGroup, c.recNo));
        EXPECT_EQ(editor->windowTitle(), QString::fromUtf8(c.title));
    }
}

// The catalogues in ":/i18n" put the host's texts into English; Estonian is the source.
TEST_F(THostTest, EnglishComesFromTheCataloguesAndEstonianNeedsNone) {
    // An empty list has two causes here: Estonian needs no catalogue, and for French there is
    // none. Neither is a failure, and the window below stays Estonian after both.
    EXPECT_TRUE(HostLanguage::Install(QStringLiteral("et"), &host).isEmpty());
    EXPECT_TRUE(HostLanguage::Install(QStringLiteral("fr"), &host).isEmpty());
    {
        // In a block of its own, so this window is gone before the English catalogues are
        // installed.
        TMainWindow estonian(host);
        EXPECT_EQ(estonian.findChild<QAction*>(QStringLiteral("actSettings"))->text(),
                  QStringLiteral("Seaded..."));
    }
    // The host's own catalogue and the form library's are built into this executable.
    const QList<QTranslator*> english = HostLanguage::Install(QStringLiteral("en"), &host);
    // A lower bound and not an exact number, so a further catalogue does not break the test; fewer
    // than two means that one was not found.
    ASSERT_GE(english.size(), 2);
    TMainWindow window(host);
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("actSettings"))->text(),
              QStringLiteral("Settings..."));
    // The message boxes take their captions from the catalogues too, not just the windows.
    TTaskDialogParams params;
    params.Buttons = TaskButton::Yes | TaskButton::No;
    const std::unique_ptr<QMessageBox> box = TMessageBoxes::Build(params);
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("Yes"));
    EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("No"));
    // Translators belong to the whole application, not to this fixture. Left installed, they would
    // turn later tests in the same process to English, and those compare Estonian texts.
    for (QTranslator* translator : english) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// Revisions by index and by hash: a revision of 0 is known, a removed one is not, ids beyond the
// room made for a load (or below 0) are kept all the same, and a reset forgets everything.
TEST(RevisionTableTest, KeepsEveryIdWhetherByIndexOrHashed) {
    TRevisionTable table;
    table.Insert(5, 3); // before any room is made
    EXPECT_EQ(table.Value(5), 3);
    // Resetting does two things: it makes room for the ids expected and drops what was there, so
    // id 5 from above must be gone.
    table.Reset(10);
    EXPECT_EQ(table.Find(5), nullptr);
    // The ids come in no order and are a mixture of small, large, zero and negative. Id 1 has
    // revision 0 on purpose: it tells a known revision of 0 from an unknown id.
    const std::vector<std::pair<qint32, qint32>> entries = {{1, 0},       {2, 7},    {0, 4},    {-3, 9},
                                                            {1000000, 2}, {1043, 5}, {1044, 6}, {29, 1}};
    for (const auto& [id, revision] : entries)
        table.Insert(id, revision);
    // Read in a second pass, after the last insertion, so an entry pushed out or overwritten by a
    // later one is noticed.
    for (const auto& [id, revision] : entries) {
        ASSERT_NE(table.Find(id), nullptr) << id;
        EXPECT_EQ(*table.Find(id), revision) << id;
        EXPECT_EQ(table.Value(id), revision) << id;
    }
    EXPECT_EQ(table.Find(3), nullptr);
    // Value gives 0 for an unknown id as well as for id 1, whose revision is 0. Where the
    // difference matters Find has to be asked: null for 3, a pointer to 0 for 1.
    EXPECT_EQ(table.Value(3), 0);
    // A second insertion for the same id replaces the revision, here 7 by 8, and does not keep the
    // older one.
    table.Insert(2, 8);
    EXPECT_EQ(table.Value(2), 8);
    // Id 1 had revision 0, so removing has to leave it unknown and not merely set it to 0.
    for (qint32 id : {1, -3, 1000000, 1044}) {
        table.Remove(id);
        EXPECT_EQ(table.Find(id), nullptr) << id;
    }
    // Its neighbour 1044 was removed just above, and that must not take this entry along.
    EXPECT_EQ(table.Value(1043), 5);
    // This time no room is asked for; the entries must go all the same, large and negative ids
    // included.
    table.Reset();
    for (const auto& entry : entries)
        EXPECT_EQ(table.Find(entry.first), nullptr) << entry.first;
}
