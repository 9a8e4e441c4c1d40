/*
 * Drives the network settings window against a simulated host, from the operator's clicks and keys
 * down to the bytes sent to the service. The fixture loads a small network, shows the network page
 * and goes online, which fills the tree. Menu tests first open the popup at a row or in empty
 * space, because that sets the context a command uses, then click the item and compare the last
 * recorded payload as hex. Dialogs are answered through expectations that must be queued before
 * the click that opens them. Status tests deliver records and call EventsDone before they read the
 * rows.
 */
#include "PluginFixture.h"

#include "core/ClientMemTable.h"
#include "core/DateTime.h"
#include "model/ServiceInfo.h"
#include "network/Passcode.h"
#include "network/SystemSettings.h"
#include "plugin/NetworkStatus.h"
#include "plugin/NetworkTree.h"
#include "ui/Bars.h"
#include "ui/GridView.h"
#include "ui/TreeList.h"
#include "users/CardSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidgetAction>
#include <optional>

namespace {

// PopupAt keeps only the names listed here, so other entries of the same menu, such as the door
// commands, do not disturb the comparisons. The order of its result is that of the menu, not of
// this list. A new item has to be added here before the context tests can notice it.
const QStringList MenuItemNames{
    "bbUploadGroups",     "bbUploadGroup",   "bbUploadSettings", "bbUploadHolidays", "bbUploadAllUsers",
    "bbCancelUpload",     "bbResetSettings", "bbClearEvents",    "bbSearch",         "bbDesfireSetup",
    "bbChangeMasterCode", "bbAddChannel",    "bbAddGroup",       "bbAddNode",        "bbExpandAll",
    "bbCollapseAll",      "bbObjectHistory"};

// The commands the simulated service claims to offer when the tests go online. The tests that set
// access classes also loop over this list, so a command added here gets a class there too.
const QStringList ServiceCommands{"UploadSettings", "UploadGroups",   "UploadUsers",  "UploadCancel",
                                  "SearchNet",      "UploadHolidays", "NodeUtilities"};

} // namespace

// One channel with a door group, a disabled group, an AR716E controller with an AR721H door under
// it, and an AR725E directly on the channel; the network page is shown.
class TNetworkWindowTest : public TPluginTest {
protected:
    // A fatal assertion ends only the function it stands in, so a failure in the base SetUp has to
    // be asked for before going on with a half-built host.
    void SetUp() override {
        TPluginTest::SetUp();
        if (HasFatalFailure()) return;
        TObjectRecord disabledGroup = Group(11, QStringLiteral("Grupp B"), 1, 2);
        disabledGroup.Enabled = false;
        // The ids come back in the expected payloads as little-endian hex: channel 1 is 01000000,
        // group 10 is 0a000000, node 20 is 14000000 and node 21 is 15000000. The last argument of
        // node 21 names node 20 as its master.
        host.LoadObjects({Channel(1, QStringLiteral("Kanal A")), Group(10, QStringLiteral("Grupp A"), 1),
                          disabledGroup,
                          Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
                          Node(21, QStringLiteral("Uks"), 1, QStringLiteral("AR721H"), 1, 20),
                          Node(22, QStringLiteral("Välisuks"), 1, QStringLiteral("AR725E"), 2)});
        // Answers each UploadUsers request with true, whatever its payload. The payload itself is
        // checked later from the service's record.
        host.Service().OnCommand(QStringLiteral("UploadUsers"), [](const QByteArray&) {
            TBufferProtocol reply;
            reply.WriteBoolean(true);
            return reply.Data();
        });
        form = SystemSettings();
        ASSERT_NE(form, nullptr);
        form->resize(900, 700);
        form->show();
        pages = form->findChild<QTabWidget*>(QStringLiteral("pgSettings"));
        tree = form->findChild<TVeskoraTreeList*>(QStringLiteral("trlSoyal"));
        menu = form->findChild<TPopupMenu*>(QStringLiteral("dxBarPopupMenu1"));
        ASSERT_TRUE(pages && tree && menu);
        // The page must be current before going online, since the tree is filled only while its
        // page is shown. In the opposite order the row count checked below would still be 0.
        pages->setCurrentWidget(form->findChild<QWidget*>(QStringLiteral("tsAccessNetwork")));
        GoOnline(ServiceCommands);
        ASSERT_GT(tree->topLevelItemCount(), 0);
    }

    void TearDown() override {
        // The form is still null when SetUp stopped early, and TearDown runs in that case too.
        if (form) form->hide();
    }

    TLinkedTreeNode* Row(const QString& text) const {
        // Returns the first row whose object column equals the text, so the names in the test
        // network have to be unique. Collapsed rows are expected to be found as well: a missing
        // name is recorded as a failure and gives nullptr.
        for (TTreeRowIterator it(tree); *it; ++it)
            if ((*it)->text(NetworkColumn::Object) == text) return *it;
        ADD_FAILURE() << "No row " << text.toStdString();
        return nullptr;
    }

    QPoint PointOf(TLinkedTreeNode* row) const {
        // A row under a collapsed parent has no rectangle on screen, so all its ancestors are
        // opened first and the row is scrolled into view. They stay open afterwards, which matters
        // to tests that check expansion; the row itself is left as it was.
        for (TLinkedTreeNode* p = row->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->scrollToItem(row);
        return tree->viewport()->mapToGlobal(tree->visualItemRect(row).center());
    }
    QPoint EmptySpace() const {
        // Four pixels above the lower edge of the viewport. This is below the last row only while
        // the rows do not fill the tree, which the few objects and the form height of 700 provide
        // for.
        return tree->viewport()->mapToGlobal(QPoint(20, tree->viewport()->height() - 4));
    }

    // The menu as the operator would see it after a right-click there; none when it did not open.
    std::optional<QStringList> PopupAt(const QPoint& at) const {
        // Besides listing the items, this call sets the context for the next Click, so tests also
        // call it just for that effect. A menu that did not open gives nullopt, which differs from
        // one that opened with none of the listed items.
        if (!menu->PopupAt(at, false)) return std::nullopt;
        QStringList names;
        for (QAction* a : menu->VisibleItems())
            if (MenuItemNames.contains(a->objectName())) names << a->objectName();
        return names;
    }
    QStringList PopupOn(const QString& row) const {
        // The marker "none" matches no item name, so a menu that stayed closed fails a comparison
        // of lists and makes contains() return false.
        return PopupAt(PointOf(Row(row))).value_or(QStringList{"none"});
    }

    void Click(const char* item) {
        // Acts on the context left by the last popup. A disabled item fails here instead of being
        // clicked without effect, but the assertion leaves only this helper and the calling test
        // runs on.
        TBarItem* action = form->Item(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->Click();
    }

    QByteArray LastPayload(const QString& command) {
        // Looks at the newest request of that command only. The word "none" stands for no request
        // at all, so a test can expect silence with the same comparison it uses for bytes.
        const int n = host.Service().Count(command);
        return n > 0 ? host.Service().Payload(command, n - 1).Data().toHex() : QByteArray("none");
    }

    void SendKey(int key, Qt::KeyboardModifiers modifiers) {
        // The event goes straight to the tree, so the test does not depend on which widget has the
        // keyboard focus. Keys act on the current row, which the caller sets beforehand.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(tree, &press);
    }

    QString StatusText(const QString& row) const {
        return tree->DisplayText(Row(row), NetworkColumn::Status);
    }

    // Found in SetUp and not deleted by the fixture. They start as null so that TearDown can tell
    // whether the form was ever obtained.
    TSystemSettings* form = nullptr;
    QTabWidget* pages = nullptr;
    TVeskoraTreeList* tree = nullptr;
    TPopupMenu* menu = nullptr;
};

TEST_F(TNetworkWindowTest, ContextMenuShowsTheItemsOfItsContext) {
    // Status 3 is the working, idle state. With it the channel row offers a search and no cancel;
    // the busy states are covered by the next test.
    host.DeliverStatus(1, ChannelStatus(3));
    host.EventsDone();
    const struct {
        const char* row; // none: empty space
        QStringList visible;
    } cases[] = {
        // Every item has its handler and is shown where its context allows it.
        {nullptr,
         {"bbUploadGroups", "bbUploadSettings", "bbUploadHolidays", "bbUploadAllUsers", "bbCancelUpload",
          "bbChangeMasterCode", "bbAddChannel", "bbExpandAll", "bbCollapseAll"}},
        {"Kanal A",
         {"bbUploadGroups", "bbUploadSettings", "bbUploadHolidays", "bbUploadAllUsers", "bbSearch",
          "bbDesfireSetup", "bbChangeMasterCode", "bbExpandAll", "bbCollapseAll"}},
        {"Grupp A", {"bbUploadGroups", "bbUploadGroup"}},
        {"Kontroller",
         {"bbUploadSettings", "bbUploadAllUsers", "bbResetSettings", "bbClearEvents", "bbAddNode"}},
        {"Välisuks", {"bbUploadSettings", "bbUploadAllUsers", "bbResetSettings", "bbClearEvents"}},
        {"Uks", {"bbUploadSettings", "bbResetSettings"}},
        {"Sõlmed", {"bbAddNode", "bbExpandAll", "bbCollapseAll"}},
        {"Ukse grupid", {"bbAddGroup", "bbExpandAll", "bbCollapseAll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row ? c.row : "empty space");
        const QStringList shown =
            c.row ? PopupOn(QString::fromUtf8(c.row)) : PopupAt(EmptySpace()).value_or(QStringList{"none"});
        EXPECT_EQ(shown, c.visible);
        // The captions are set when the menu opens, so they are read after the popup. They are
        // checked for every row, even for a group or door where the two items are hidden: any row
        // gives the wording for a branch, empty space the one for the whole tree.
        const QString expand = form->Item(QStringLiteral("bbExpandAll"))->Caption();
        const QString collapse = form->Item(QStringLiteral("bbCollapseAll"))->Caption();
        if (c.row) {
            EXPECT_EQ(expand, QStringLiteral("Puu lahti"));
            EXPECT_EQ(collapse, QStringLiteral("Puu kokku"));
        } else {
            EXPECT_EQ(expand, QStringLiteral("Kogu puu lahti"));
            EXPECT_EQ(collapse, QStringLiteral("Kogu puu kokku"));
        }
    }
}

TEST_F(TNetworkWindowTest, BusyChannelOffersToCancelWhatItIsDoing) {
    const struct {
        quint8 status;
        const char* caption;
    } cases[] = {{6, "Katkesta otsing"}, {5, "Katkesta laadimine"}};
    // Status 6 is a running search and 5 a running upload. The same item cancels both and sends
    // just the channel id; only its caption follows the status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        host.DeliverStatus(1, ChannelStatus(c.status, 1, 4));
        host.EventsDone();
        EXPECT_TRUE(PopupOn(QStringLiteral("Kanal A")).contains(QStringLiteral("bbCancelUpload")));
        EXPECT_EQ(form->Item(QStringLiteral("bbCancelUpload"))->Caption(), QString::fromUtf8(c.caption));
        Click("bbCancelUpload");
        EXPECT_EQ(LastPayload(QStringLiteral("UploadCancel")), QByteArray("01000000"));
    }
    // Without a row the item addresses all channels, so the id becomes -1, sent as ffffffff.
    PopupAt(EmptySpace());
    EXPECT_EQ(form->Item(QStringLiteral("bbCancelUpload"))->Caption(), QStringLiteral("Katkesta laadimine"));
    Click("bbCancelUpload");
    EXPECT_EQ(LastPayload(QStringLiteral("UploadCancel")), QByteArray("ffffffff"));
}

TEST_F(TNetworkWindowTest, MenuOnTheHeaderIsCancelled) {
    // The header belongs to the tree but is no row and no empty space. The popup must refuse to
    // open there, which is not the same as opening with nothing in it.
    const QPoint header = tree->header()->mapToGlobal(tree->header()->rect().center());
    EXPECT_FALSE(PopupAt(header).has_value());
}

TEST_F(TNetworkWindowTest, CommandsCarryTheIdsOfTheContext) {
    // The order of ids differs by command. UploadSettings sends node, then channel: node 21 gives
    // 15000000 ffffffff. UploadGroups sends channel, then group: 01000000 0a000000. UploadUsers
    // sends channel, one byte and node: 01000000 00 14000000 for node 20. An id that does not
    // apply is -1, except the node of UploadUsers, which is 0.
    const struct {
        const char* row; // none: empty space
        const char* item;
        const char* command;
        const char* payload;
    } cases[] = {
        {nullptr, "bbUploadSettings", "UploadSettings", "ffffffffffffffff"},
        {"Kanal A", "bbUploadSettings", "UploadSettings", "ffffffff01000000"},
        {"Uks", "bbUploadSettings", "UploadSettings", "15000000ffffffff"},
        {nullptr, "bbUploadGroups", "UploadGroups", "ffffffffffffffff"},
        {"Kanal A", "bbUploadGroups", "UploadGroups", "01000000ffffffff"},
        {"Grupp A", "bbUploadGroups", "UploadGroups", "010000000a000000"},
        {"Grupp A", "bbUploadGroup", "UploadGroups", "010000000a000000"},
        {nullptr, "bbUploadHolidays", "UploadHolidays", "ffffffff"},
        {"Kanal A", "bbUploadHolidays", "UploadHolidays", "01000000"},
        {nullptr, "bbUploadAllUsers", "UploadUsers", "ffffffff0000000000"},
        {"Kanal A", "bbUploadAllUsers", "UploadUsers", "010000000000000000"},
        {"Kontroller", "bbUploadAllUsers", "UploadUsers", "010000000014000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row ? c.row : "empty space") + " " + c.item);
        if (c.row)
            PopupOn(QString::fromUtf8(c.row));
        else
            PopupAt(EmptySpace());
        // Several rows use the same command and the record is not cleared between them, so the
        // count is taken first. One more afterwards proves that the click sent exactly one request
        // and that the payload read next belongs to it.
        const int before = host.Service().Count(QString::fromLatin1(c.command));
        Click(c.item);
        EXPECT_EQ(host.Service().Count(QString::fromLatin1(c.command)), before + 1);
        EXPECT_EQ(LastPayload(QString::fromLatin1(c.command)), QByteArray(c.payload));
    }
}

// The passcode editor from empty space is for all channels (-1) and names their reach first; from
// a channel row it is that channel's, and the reply's channel results are shown only for all.
TEST_F(TNetworkWindowTest, PasswordsAreChangedForAllChannelsFromEmptySpaceAndForOneFromItsRow) {
    // The reply reports success on channel 1 with 2 controllers. The result dialog expected
    // further down is built from these values.
    host.Service().OnCommand(QStringLiteral("NodeUtilities"), [](const QByteArray&) {
        TBufferProtocol reply;
        TChangePasswordsReply{{{1, true, 2, {}}}}.Write(reply);
        return reply.Data();
    });
    // The typed code 1234 is 0x4D2 and travels as d2040080, that is, with the top bit set. The
    // words around it, for which nothing was typed, are plain zeros without that bit. The two rows
    // differ only in the leading channel id.
    const struct {
        const char* row; // none: empty space
        const char* payload;
    } cases[] = {
        {nullptr, "ffffffff"
                  "04"
                  "00000000"
                  "d2040080"
                  "00000000"},
        {"Kanal A", "01000000"
                    "04"
                    "00000000"
                    "d2040080"
                    "00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row ? c.row : "empty space");
        // Starts each case with an empty host log, so that dialogs of the first case are not
        // mistaken for those of the second.
        host.ClearLog();
        if (c.row)
            PopupOn(QString::fromUtf8(c.row));
        else
            PopupAt(EmptySpace());
        // Queued before the click, because the handler plays the operator while the dialog is
        // open. The cast relies on the class name given in the expectation, so name and cast have
        // to be changed together.
        host.ExpectModal(QStringLiteral("TDLGPasscodeEditor"), [](QDialog* d) {
            auto* dialog = static_cast<TDLGPasscodeEditor*>(d);
            QTest::keyClicks(dialog->meArmingCode, QStringLiteral("1234"));
            dialog->btOk->click();
            return int(QDialog::Accepted);
        });
        // One channel, and its AR721H and AR725E.
        if (!c.row) host.ExpectTaskDialog(QStringLiteral("1 kanalit, 2 kontrollerit"), TaskResult::Yes);
        if (!c.row)
            host.ExpectTaskDialog(QStringLiteral("Kanal A: muudetud, 2 kontrollerit"), TaskResult::Ok);
        Click("bbChangeMasterCode");
        host.VerifyExpectations();
        EXPECT_EQ(LastPayload(QStringLiteral("NodeUtilities")), QByteArray(c.payload));
    }
    // Cancelled, nothing is sent.
    const int sent = host.Service().Count(QStringLiteral("NodeUtilities"));
    // The dialog is rejected without touching its fields, so the number of requests has to stay at
    // the value noted before.
    PopupOn(QStringLiteral("Kanal A"));
    host.ExpectModal(QStringLiteral("TDLGPasscodeEditor"), [](QDialog*) { return int(QDialog::Rejected); });
    Click("bbChangeMasterCode");
    EXPECT_EQ(host.Service().Count(QStringLiteral("NodeUtilities")), sent);
}

TEST_F(TNetworkWindowTest, DesfireSetupIsSentForTheChannelOfTheRow) {
    PopupOn(QStringLiteral("Kanal A"));
    host.ExpectModal(QStringLiteral("TDLGDesfireSetup"), [](QDialog* d) {
        auto* dialog = static_cast<TDLGDesfireSetup*>(d);
        // The digits are typed in lower case without separators, but the payload expects
        // upper-case pairs joined by dashes. Three bytes make 3 × 2 + 2 = 8 characters (08000000)
        // and sixteen make 16 × 2 + 15 = 47 (2f000000).
        QTest::keyClicks(dialog->edtAppID, QStringLiteral("0a1b2c"));
        QTest::keyClicks(dialog->edtKey, QStringLiteral("0102030405060708090a0b0c0d0e0f10"));
        dialog->btOk->click();
        return int(QDialog::Accepted);
    });
    Click("bbDesfireSetup");
    host.VerifyExpectations();
    EXPECT_EQ(LastPayload(QStringLiteral("NodeUtilities")),
              QByteArray("01000000"
                         "03"
                         "08000000") +
                  QByteArray("0A-1B-2C").toHex() + QByteArray("2f000000") +
                  QByteArray("01-02-03-04-05-06-07-08-09-0A-0B-0C-0D-0E-0F-10").toHex());
    // Switched off: two empty strings.
    PopupOn(QStringLiteral("Kanal A"));
    host.ExpectModal(QStringLiteral("TDLGDesfireSetup"), [](QDialog* d) {
        auto* dialog = static_cast<TDLGDesfireSetup*>(d);
        // With the box ticked both strings are sent with length 0. They still have to be present,
        // so the request keeps its layout: channel, 03 and two zero lengths.
        dialog->cbxDisable->setChecked(true);
        dialog->btOk->click();
        return int(QDialog::Accepted);
    });
    Click("bbDesfireSetup");
    EXPECT_EQ(LastPayload(QStringLiteral("NodeUtilities")), QByteArray("0100000003"
                                                                       "00000000"
                                                                       "00000000"));
}

TEST_F(TNetworkWindowTest, ClearingTheEventLogAsksFirst) {
    PopupOn(QStringLiteral("Kontroller"));
    // The answer No must end the action before any request goes out. An expectation serves one
    // dialog, so it is queued again below for the answer Yes.
    host.ExpectTaskDialog(QStringLiteral("Seadme logi tühjendamine"), TaskResult::No);
    Click("bbClearEvents");
    EXPECT_EQ(host.Service().Count(QStringLiteral("NodeUtilities")), 0);

    host.ExpectTaskDialog(QStringLiteral("Seadme logi tühjendamine"), TaskResult::Yes);
    Click("bbClearEvents");
    // The first four bytes are node 20 and the fifth selects the utility. Across these tests it is
    // 00 for clearing the log, 01 for a restart, 02 for factory settings, 03 for the Desfire setup
    // and 04 for the passcodes.
    EXPECT_EQ(LastPayload(QStringLiteral("NodeUtilities")), QByteArray("1400000000"));
    const TTaskDialogParams& asked = host.TaskDialogs().last();
    EXPECT_EQ(asked.Text, QStringLiteral("Jätkata?"));
    EXPECT_EQ(asked.Type, TTaskDialogType::Confirmation);
    EXPECT_EQ(asked.Buttons, TaskButton::Yes | TaskButton::No);
    EXPECT_TRUE(asked.Destructive); // the host then defaults to No
}

TEST_F(TNetworkWindowTest, RestartAsksWhetherToRestoreFactorySettings) {
    // The first question has three outcomes: No restarts only (01), Cancel stops, and Yes leads to
    // a second warning. Only Yes to that one as well restores factory settings (02); Cancel there
    // sends nothing.
    const struct {
        std::vector<int> answers;
        const char* payload; // none: nothing sent
    } cases[] = {
        {{TaskResult::No}, "1400000001"},
        {{TaskResult::Yes, TaskResult::Yes}, "1400000002"},
        {{TaskResult::Yes, TaskResult::Cancel}, nullptr},
        {{TaskResult::Cancel}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload ? c.payload : "nothing");
        // Both records are cleared for each case. An old request would hide the "none" expected
        // after a cancel, and old dialogs would upset the count compared with the number of
        // answers.
        host.Service().Clear();
        host.ClearLog();
        // Both questions carry the same title, so the answers are queued in the order in which the
        // dialogs appear.
        for (int answer : c.answers)
            host.ExpectTaskDialog(QStringLiteral("Seadme taaskäivitus"), answer);
        PopupOn(QStringLiteral("Kontroller"));
        Click("bbResetSettings");
        host.VerifyExpectations();
        EXPECT_EQ(LastPayload(QStringLiteral("NodeUtilities")), QByteArray(c.payload ? c.payload : "none"));
        // Fatal, because first() and last() below need at least one recorded dialog.
        ASSERT_EQ(host.TaskDialogs().size(), qsizetype(c.answers.size()));
        EXPECT_EQ(host.TaskDialogs().first().Buttons, TaskButton::Yes | TaskButton::No | TaskButton::Cancel);
        for (const TTaskDialogParams& asked : host.TaskDialogs())
            EXPECT_TRUE(asked.Destructive);
        if (c.answers.size() == 2) {
            const TTaskDialogParams& warning = host.TaskDialogs().last();
            EXPECT_EQ(warning.Type, TTaskDialogType::Warning);
            EXPECT_EQ(warning.Text,
                      QStringLiteral("Tehase seadete taastamisel pannakse sõlme aadressiks 1.\r\n\r\n"
                                     "Kas oled kindel, et soovid jätkata?"));
            EXPECT_EQ(warning.Buttons, TaskButton::Yes | TaskButton::Cancel);
        }
    }
}

TEST_F(TNetworkWindowTest, ObjectHistoryNeedsTheLogBroadcastClass) {
    // A class is the lowest account class that may use something. The commands need 1 and the log
    // broadcast 2, so the guard with class 1 gets no history while the administrator with class 2
    // does.
    TAccessInfo access;
    for (const QString& c : ServiceCommands)
        access.SetClass(TAccessInfo::Kind::Command, 1, c, 1);
    access.SetClass(TAccessInfo::Kind::Broadcast, 0, QStringLiteral("LogUpdate"), 2);
    host.SetServiceStatus(true, ServiceCommands, {}, 2, access);

    host.SetCurrentUser({1, QStringLiteral("valvur"), 1});
    EXPECT_FALSE(PopupOn(QStringLiteral("Uks")).contains(QStringLiteral("bbObjectHistory")));

    host.SetCurrentUser({1, QStringLiteral("admin"), 2});
    // Even a permitted account gets the item only on a row that stands for an object. Empty space
    // and folders have no id to ask the history for.
    EXPECT_FALSE(PopupAt(EmptySpace()).value_or(QStringList{}).contains(QStringLiteral("bbObjectHistory")));
    EXPECT_FALSE(PopupOn(QStringLiteral("Sõlmed")).contains(QStringLiteral("bbObjectHistory")));
    EXPECT_TRUE(PopupOn(QStringLiteral("Uks")).contains(QStringLiteral("bbObjectHistory")));
    // The door was the last row the menu was opened on, so its id 21 is the one passed on.
    Click("bbObjectHistory");
    EXPECT_TRUE(host.Calls().contains(QStringLiteral("ShowObjectHistory(21)")));
}

TEST_F(TNetworkWindowTest, ChannelRowShowsProgressWhileBusy) {
    using Kind = TStatusPresentation::Kind;
    // Only the busy states 5 and 6 turn the cell into a progress bar. A maximum of 0 has to read 0
    // % rather than divide by zero, and 3 of 4 gives 75 %. In state 3 the same 3 of 4 is ignored
    // and the state's image and text are shown.
    const struct {
        quint8 status;
        qint32 progress, progressMax;
        Kind kind;
        const char* text;
    } cases[] = {
        {5, 0, 0, Kind::ProgressBar, "0 %"},
        {6, 3, 4, Kind::ProgressBar, "75 %"},
        {3, 3, 4, Kind::ImageCombo, "Töötab"},
        {2, 0, 0, Kind::ImageCombo, "Ei vasta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host.DeliverStatus(1, ChannelStatus(c.status, c.progress, c.progressMax));
        host.EventsDone();
        EXPECT_EQ(tree->StatusPresentation(Row(QStringLiteral("Kanal A"))).kind, c.kind);
        EXPECT_EQ(StatusText(QStringLiteral("Kanal A")), QString::fromUtf8(c.text));
    }
    // Groups have no live status and show whether they are enabled. A folder stands for no object,
    // so its cell is plain and empty.
    EXPECT_EQ(StatusText(QStringLiteral("Grupp A")), QStringLiteral("Lubatud"));
    EXPECT_EQ(StatusText(QStringLiteral("Grupp B")), QStringLiteral("Keelatud"));
    EXPECT_EQ(tree->StatusPresentation(Row(QStringLiteral("Sõlmed"))).kind, Kind::Plain);
    EXPECT_EQ(StatusText(QStringLiteral("Sõlmed")), QString());
}

TEST_F(TNetworkWindowTest, NodeRowShowsTheNodeState) {
    using namespace NodeFlags;
    // The rows fix the order of the checks. A disabled node says so even on a silent channel; next
    // a channel that does not answer, or a node not online, gives "Ei vasta". Only then do the
    // door flags count, with alarm and open ahead of locked. The controller is no door, so the
    // same flags read "Töötab" instead of "Suletud".
    const struct {
        const char* node;
        quint8 channelStatus;
        quint16 flags;
        const char* text;
    } cases[] = {
        {"Uks", 2, 0, "Keelatud"},
        {"Uks", 2, Enabled | Online, "Ei vasta"},
        {"Uks", 3, Enabled, "Ei vasta"},
        {"Uks", 3, Enabled | Online | Alarm | Locked, "Häires"},
        {"Uks", 3, Enabled | Online | Open | Locked, "Avatud"},
        {"Uks", 3, Enabled | Online, "Suletud"},
        {"Kontroller", 3, Enabled | Online, "Töötab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString name = QString::fromUtf8(c.node);
        host.DeliverStatus(1, ChannelStatus(c.channelStatus));
        host.DeliverStatus(name == QLatin1String("Uks") ? 21 : 20, NodeStatus(c.flags));
        host.EventsDone();
        EXPECT_EQ(tree->StatusPresentation(Row(name)).kind, TStatusPresentation::Kind::ImageCombo);
        EXPECT_EQ(StatusText(name), QString::fromUtf8(c.text));
    }
}

// A storm of the channel's own records (an upload's progress, then its end): the channel row
// shows the last of them and its node rows what the channel's working makes of them.
TEST_F(TNetworkWindowTest, NodeRowsFollowTheirChannelThroughAStormOfItsRecords) {
    using namespace NodeFlags;
    // The nodes report just once, before the storm. What their rows show later must therefore be
    // worked out again from the flags they kept and the channel's newest state.
    host.DeliverStatus(1, ChannelStatus(3));
    host.DeliverStatus(21, NodeStatus(Enabled | Online));
    host.DeliverStatus(20, NodeStatus(Enabled | Online));
    host.EventsDone();
    tree->header()->hideSection(NetworkColumn::Address);
    // In states 5, 6 and 3 the channel is reachable and the nodes show their own state; in 2
    // everything below it stops answering. Returning from 2 to 6 checks that the node texts
    // recover without new node records.
    const struct {
        quint8 status;
        const char* channel;
        const char* door;
        const char* controller;
    } cases[] = {
        {5, "100 %", "Suletud", "Töötab"},
        {2, "Ei vasta", "Ei vasta", "Ei vasta"},
        {6, "100 %", "Suletud", "Töötab"},
        {3, "Töötab", "Suletud", "Töötab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        // All forty records arrive before the single EventsDone, and the last one has progress 40
        // of 40, hence the expected 100 %.
        for (int p = 1; p <= 40; ++p)
            host.DeliverStatus(1, ChannelStatus(c.status, p, 40));
        host.EventsDone();
        EXPECT_EQ(StatusText(QStringLiteral("Kanal A")), QString::fromUtf8(c.channel));
        EXPECT_EQ(StatusText(QStringLiteral("Uks")), QString::fromUtf8(c.door));
        EXPECT_EQ(StatusText(QStringLiteral("Kontroller")), QString::fromUtf8(c.controller));
    }
    // The column an operator hid stays hidden through it, the others shown.
    EXPECT_TRUE(tree->header()->isSectionHidden(NetworkColumn::Address));
    EXPECT_FALSE(tree->header()->isSectionHidden(NetworkColumn::Object));
    EXPECT_FALSE(tree->header()->isSectionHidden(NetworkColumn::Status));
}

TEST_F(TNetworkWindowTest, NodeThatNeedsAttentionIsRedWithAHint) {
    using namespace NodeFlags;
    host.DeliverStatus(1, ChannelStatus(3));
    // Two warnings are set at once, and the one about the factory password is the hint shown. The
    // hint belongs to the object column alone, while the red colour applies to the whole row.
    host.DeliverStatus(21, NodeStatus(Enabled | Online | WrongDeviceType | FactoryPassword));
    host.DeliverStatus(20, NodeStatus(Enabled | Online));
    host.EventsDone();
    TLinkedTreeNode* door = Row(QStringLiteral("Uks"));
    EXPECT_EQ(tree->CellHint(door, NetworkColumn::Object), QStringLiteral("Sõlmel on tehase vaikeparool"));
    EXPECT_EQ(tree->CellHint(door, NetworkColumn::Details), QString());
    EXPECT_EQ(tree->ContentColor(door), QColor(Qt::red));
    EXPECT_EQ(tree->CellHint(Row(QStringLiteral("Kontroller")), NetworkColumn::Object), QString());
    // An invalid colour means that the row keeps the normal text colour.
    EXPECT_FALSE(tree->ContentColor(Row(QStringLiteral("Kontroller"))).isValid());
    EXPECT_EQ(tree->ContentColor(Row(QStringLiteral("Grupp B"))), QColor(Qt::gray));
    EXPECT_FALSE(tree->ContentColor(Row(QStringLiteral("Ukse grupid"))).isValid());

    // A disabled node that also reports a wrong type: the red of the warning wins over the grey.
    host.DeliverStatus(21, NodeStatus(UnknownFirmware));
    host.EventsDone();
    EXPECT_EQ(tree->CellHint(door, NetworkColumn::Object),
              QStringLiteral("Tundmatu sõlme tarkvara versioon"));
    TClientNode* node = NodeById(21);
    // Set directly on the object with no change notification, so the colour has to be worked out
    // when it is asked for.
    node->SetEnabled(false);
    EXPECT_EQ(tree->ContentColor(door), QColor(Qt::red));
}

// The index the tree is built from: every object under its owner, in list order, whatever the
// order of the owners and their objects in the list.
TEST_F(TPluginTest, TheNetworkIndexHoldsEveryObjectUnderItsOwnerInListOrder) {
    // The list is mixed on purpose: node 31 stands before its channel 2, and its sub-nodes 32 and
    // 35 are separated by other objects. The last argument of a node, where given, is its master.
    host.LoadObjects({Node(31, "m1", 2, "AR716E", 1), Channel(2, "B"), Group(40, "g1", 1),
                      Node(32, "s1", 2, "AR721H", 1, 31), Channel(1, "A"), Node(33, "n1", 1, "AR725E", 2),
                      Group(41, "g2", 2), Node(34, "m2", 1, "AR716E", 3), Node(35, "s2", 2, "AR721H", 2, 31),
                      Group(42, "g3", 1), Node(36, "s3", 1, "AR721H", 1, 34),
                      Node(37, "n2", 2, "AR725E", 4)});
    const TNetworkIndex index = TNetworkIndex::Build(host.SysObjects());
    auto ids = [](auto span) {
        QList<int> found;
        for (const TCustomSysObject* o : span)
            found << o->Id();
        return found;
    };
    QList<int> channels;
    for (const TClientChannel* c : index.Channels)
        channels << c->Id();
    // Channels come in list order, not by id, so 2 stands before 1.
    EXPECT_EQ(channels, QList<int>({2, 1}));
    EXPECT_EQ(ids(index.GroupsOf(1)), QList<int>({40, 42}));
    EXPECT_EQ(ids(index.GroupsOf(2)), QList<int>({41}));
    EXPECT_EQ(ids(index.NodesOn(1)), QList<int>({33, 34}));
    // Nodes 32 and 35 are on channel 2 as well but have a master, so they appear only under node
    // 31 below and not here.
    EXPECT_EQ(ids(index.NodesOn(2)), QList<int>({31, 37}));
    EXPECT_EQ(ids(index.SubNodesOf(31)), QList<int>({32, 35}));
    EXPECT_EQ(ids(index.SubNodesOf(34)), QList<int>({36}));
    // A node without sub-nodes, a channel that does not exist and a node id used as a channel id
    // each give an empty range, so callers can loop without checking first.
    EXPECT_TRUE(index.SubNodesOf(33).empty());
    EXPECT_TRUE(index.GroupsOf(3).empty());
    EXPECT_TRUE(index.NodesOn(31).empty());
}

TEST_F(TNetworkWindowTest, SubNodesHangUnderTheirMaster) {
    TLinkedTreeNode* master = Row(QStringLiteral("Kontroller"));
    EXPECT_EQ(Row(QStringLiteral("Uks"))->parent(), master);
    EXPECT_EQ(master->parent()->text(NetworkColumn::Object), QStringLiteral("Sõlmed"));
    EXPECT_EQ(Row(QStringLiteral("Välisuks"))->parent(), master->parent());
    EXPECT_EQ(Row(QStringLiteral("Grupp A"))->parent()->text(NetworkColumn::Object),
              QStringLiteral("Ukse grupid"));

    // An object that arrives while the tree is filled must get its row under the right master at
    // once; the test does not call EventsDone in between.
    host.AddObject(Node(23, QStringLiteral("Tagauks"), 1, QStringLiteral("AR725H"), 2, 20));
    EXPECT_EQ(Row(QStringLiteral("Tagauks"))->parent(), master);
    EXPECT_EQ(Row(QStringLiteral("Tagauks"))->text(NetworkColumn::Idx), QStringLiteral("2"));
}

TEST_F(TNetworkWindowTest, TreeIsBuiltOnlyFromEmptyAndOnlyOnItsPage) {
    // The pointer is kept as proof: leaving the page and coming back must find the same row
    // object, not a new one with the same text.
    TLinkedTreeNode* channelRow = Row(QStringLiteral("Kanal A"));
    pages->setCurrentIndex(0);
    pages->setCurrentWidget(form->NetworkPage());
    EXPECT_EQ(Row(QStringLiteral("Kanal A")), channelRow); // not rebuilt

    // Going offline empties the tree. Coming back online while another page is shown must leave it
    // empty, and it is filled when the network page is selected again.
    host.SetServiceStatus(false);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    pages->setCurrentIndex(0);
    GoOnline(ServiceCommands);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    pages->setCurrentWidget(form->NetworkPage());
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    // The channel was never opened in this test, since Row only searches and expands nothing, so
    // there is no expansion to restore.
    EXPECT_FALSE(Row(QStringLiteral("Kanal A"))->isExpanded());
}

TEST_F(TNetworkWindowTest, ExpandAndCollapseFollowTheContext) {
    // With no row in the context the whole tree is opened, down to the controller that holds the
    // door.
    PopupAt(EmptySpace());
    Click("bbExpandAll");
    for (const char* row : {"Kanal A", "Sõlmed", "Kontroller"})
        EXPECT_TRUE(Row(QString::fromUtf8(row))->isExpanded()) << row;

    // Collapsing from a folder closes it and the rows inside it, here the controller. The channel
    // above and the other folder of that channel must stay open.
    PopupOn(QStringLiteral("Sõlmed"));
    Click("bbCollapseAll");
    EXPECT_TRUE(Row(QStringLiteral("Kanal A"))->isExpanded());
    EXPECT_TRUE(Row(QStringLiteral("Ukse grupid"))->isExpanded());
    EXPECT_FALSE(Row(QStringLiteral("Sõlmed"))->isExpanded());
    EXPECT_FALSE(Row(QStringLiteral("Kontroller"))->isExpanded());
}

TEST_F(TNetworkWindowTest, CtrlDeleteAsksAndDeletesTheObject) {
    tree->ExpandAll();
    // A folder has nothing to delete, and the Delete key without Ctrl is ignored. The other rows
    // ask with a text of their own for a node, a group and a channel.
    const struct {
        const char* row;
        Qt::KeyboardModifiers modifiers;
        const char* question; // none: nothing asked
    } cases[] = {
        {"Sõlmed", Qt::ControlModifier, nullptr},
        {"Uks", Qt::NoModifier, nullptr},
        {"Uks", Qt::ControlModifier, "Kustutada sõlm \"Uks\"?"},
        {"Grupp A", Qt::ControlModifier, "Kustutame grupi \"Grupp A\"?"},
        {"Kanal A", Qt::ControlModifier, "Kustutada kanal \"Kanal A\"?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question ? c.question : c.row);
        host.ClearLog();
        const qsizetype stored = host.Stored().size();
        TLinkedTreeNode* row = Row(QString::fromUtf8(c.row));
        // The id is read while the row is known to exist, and only for rows that represent an
        // object; a folder has none to read it from.
        const int id = c.question ? static_cast<TLinkedTreeNode*>(row)->Object()->Id() : 0;
        tree->setCurrentItem(row);
        // The first round answers no, after which nothing may be stored. The second round repeats
        // the key and answers yes, which must store exactly one record with the action Deleting.
        if (c.question) host.ExpectConfirm(QString::fromUtf8(c.question), false);
        SendKey(Qt::Key_Delete, c.modifiers);
        host.VerifyExpectations();
        EXPECT_EQ(host.Stored().size(), stored);
        if (!c.question) {
            EXPECT_TRUE(host.Prompts().isEmpty());
            continue;
        }
        host.ExpectConfirm(QString::fromUtf8(c.question), true);
        SendKey(Qt::Key_Delete, c.modifiers);
        host.VerifyExpectations();
        ASSERT_EQ(host.Stored().size(), stored + 1);
        EXPECT_EQ(host.Stored().last().Id, id);
        EXPECT_EQ(host.Stored().last().Action, SysObjectAction::Deleting);
    }
}

TEST_F(TNetworkWindowTest, EnterAndDoubleClickOpenTheEditorOfTheRow) {
    tree->ExpandAll();
    QString seen;
    // The handler reads the name field and then rejects the dialog, so the test learns which
    // object was opened without changing it.
    host.ExpectModal(QStringLiteral("TDLGChannelEditor"), [&](QDialog* dialog) {
        seen = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"))->text();
        return int(QDialog::Rejected);
    });
    tree->setCurrentItem(Row(QStringLiteral("Kanal A")));
    SendKey(Qt::Key_Return, Qt::NoModifier);
    host.VerifyExpectations();
    EXPECT_EQ(seen, QStringLiteral("Kanal A"));

    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* dialog) {
        seen = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"))->text();
        return int(QDialog::Rejected);
    });
    TLinkedTreeNode* controller = Row(QStringLiteral("Kontroller"));
    // Closed beforehand, so that an expansion caused by the double click would be visible in the
    // check below.
    controller->setExpanded(false);
    const QPoint at = tree->visualItemRect(controller).center();
    // Item views receive mouse events on their viewport, so the events are sent there with
    // viewport coordinates. Press and release come first, as in a real double click.
    for (QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
        QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    host.VerifyExpectations();
    EXPECT_EQ(seen, QStringLiteral("Kontroller"));
    EXPECT_FALSE(controller->isExpanded()); // a double click opens, it does not expand

    // A group opens the group editor, by Enter and by a double click.
    int groupEditors = 0;
    // One expectation for Enter and one for the double click. The counter shows that both opened
    // the editor, which the name alone could not tell.
    for (int i = 0; i < 2; ++i)
        host.ExpectModal(QStringLiteral("TDLGGroupEditor"), [&](QDialog* dialog) {
            seen = dialog->findChild<QLineEdit*>(QStringLiteral("edtName"))->text();
            ++groupEditors;
            return int(QDialog::Rejected);
        });
    TLinkedTreeNode* group = Row(QStringLiteral("Grupp A"));
    tree->setCurrentItem(group);
    SendKey(Qt::Key_Return, Qt::NoModifier);
    const QPoint groupAt = tree->visualItemRect(group).center();
    for (QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
        QMouseEvent event(type, groupAt, tree->viewport()->mapToGlobal(groupAt), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    host.VerifyExpectations();
    EXPECT_EQ(groupEditors, 2);
    EXPECT_EQ(seen, QStringLiteral("Grupp A"));

    // A folder has no editor.
    host.ClearLog();
    tree->setCurrentItem(Row(QStringLiteral("Sõlmed")));
    SendKey(Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(host.Prompts().isEmpty());
}

TEST_F(TNetworkWindowTest, AddingFromAFolderWithoutItsChannelIsAnInternalError) {
    TLinkedTreeNode* folder = Row(QStringLiteral("Sõlmed"));
    // The menu is opened while the folder is still in place, so the command starts from a valid
    // context that breaks only afterwards.
    PopupOn(QStringLiteral("Sõlmed"));
    // The folder loses its channel row: the action must not guess one.
    TLinkedTreeNode* channelRow = folder->parent();
    const int at = channelRow->indexOfChild(folder);
    // takeChild hands the row over without deleting it, and addTopLevelItem gives it back to the
    // tree. The pointer stays valid, but the folder no longer has a parent.
    channelRow->takeChild(at);
    tree->addTopLevelItem(folder);
    Click("bbAddNode");
    EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Treelist linked object not found!")});
    EXPECT_TRUE(host.Prompts().isEmpty());
}

TEST_F(TNetworkWindowTest, ServerSettingsShowTheServiceInformation) {
    auto label = [&](const char* name) {
        // A label that is not found yields a text that equals none of the expected ones, so the
        // check fails with a readable message instead of using a null pointer.
        auto* l = form->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("no label");
    };
    // Until the service has sent its information the label shows dots rather than a zero that
    // could pass for a real setting.
    EXPECT_EQ(label("lblClockInterval"), QStringLiteral("..."));
    const struct {
        quint8 cardFormat;
        const char* text;
    } formats[] = {{0, "Wiegand"}, {1, "ABA10"}, {7, "Vigane seade: 7!"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.text);
        TServiceInfo info;
        // The half day added to the version must not show, because only the date is displayed.
        info.ServerVersion = DateTimeUtil::EncodeDate(2024, 5, 17) + 0.5;
        info.DatabaseVersion = DateTimeUtil::EncodeDate(2023, 1, 2);
        info.PacketTimeoutMs = 250;
        info.CheckSettings = true;
        info.PollingIntervalMs = 1000;
        // 5400000 ms are one and a half hours, and the label is expected to read "1 h": whole
        // hours, rounded down.
        info.ClockIntervalMs = 5400000;
        info.AutomaticCardLoading = false;
        info.CardLoadingThreshold = 30;
        info.CardFormat = f.cardFormat;
        info.SchedulesEnabled = true;
        host.SetServiceInfo(info.Encode());
        // The expected date is formatted with the same locale call, so the test does not depend on
        // the regional settings of the machine.
        EXPECT_EQ(label("lblServerVersion"), QLocale().toString(QDate(2024, 5, 17), QLocale::ShortFormat));
        EXPECT_EQ(label("lblDatabaseVersion"), QLocale().toString(QDate(2023, 1, 2), QLocale::ShortFormat));
        EXPECT_EQ(label("lblPacketTimeout"), QStringLiteral("250 ms"));
        EXPECT_EQ(label("lblCheckSettings"), QStringLiteral("Jah"));
        EXPECT_EQ(label("lblPollingInterval"), QStringLiteral("1000 ms"));
        EXPECT_EQ(label("lblClockInterval"), QStringLiteral("1 h"));
        EXPECT_EQ(label("lblDeltaEnabled"), QStringLiteral("Ei"));
        EXPECT_EQ(label("lblDeltaThreshold"), QStringLiteral("30 muudatust"));
        EXPECT_EQ(label("lblCardFormat"), QString::fromUtf8(f.text));
        EXPECT_EQ(label("lblScheduleEnabled"), QStringLiteral("Jah"));
    }
}

TEST_F(TNetworkWindowTest, PagesAreHandedToTheHostsSettingsWindow) {
    // The order of the pages matters: the test of the I/O links takes its page from this list by
    // index 2.
    const auto& added = host.SettingsPages();
    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added[0].Page, form->AccessPage());
    EXPECT_EQ(added[0].Caption, QString());
    EXPECT_EQ(added[1].Page, form->NetworkPage());
    EXPECT_EQ(added[1].Caption, QStringLiteral("Võrk"));
    EXPECT_EQ(added[2].Page, form->IOLinksPage());
    EXPECT_EQ(added[2].Caption, QStringLiteral("IO lingid"));
    for (const auto& page : added)
        EXPECT_EQ(page.Group, QStringLiteral("Soyal"));
    // The host's settings window offers the pages, so the form hides its own tabs. SetUp has shown
    // the form, so a bar that is not visible here is hidden itself and not just part of a hidden
    // window.
    EXPECT_FALSE(pages->tabBar()->isVisible());
    EXPECT_TRUE(tree->isColumnHidden(NetworkColumn::GroupNode));
    EXPECT_TRUE(tree->isColumnHidden(NetworkColumn::Address));
}

TEST_F(TNetworkWindowTest, HistoryStaysLastInAGroupOfItsOwnAfterTheDoorCommands) {
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions.last()->objectName(), QStringLiteral("bbObjectHistory"));
    EXPECT_TRUE(actions.at(actions.size() - 2)->isSeparator());
    QStringList order;
    for (QAction* a : actions)
        order << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    // indexOf gives -1 for a name that is not there, so a missing door command fails these
    // comparisons as well as a misplaced one.
    EXPECT_GT(order.indexOf(QStringLiteral("bbDoorOpen")), order.indexOf(QStringLiteral("bbCollapseAll")));
    EXPECT_GT(order.indexOf(QStringLiteral("bbDoorTimezone")), order.indexOf(QStringLiteral("bbDoorOpen")));
    // One separator before it, not one left behind where it was.
    EXPECT_EQ(order.count(QStringLiteral("|")), 7) << order.join(QLatin1Char(' ')).toStdString();
}

// Whatever the operator can see on the menu or on a host bar does something when chosen.
TEST_F(TNetworkWindowTest, EveryShownItemHasAHandlerInEveryContext) {
    // Adds a node of another model, so that its context menu is walked along with those of the
    // doors and the controller.
    host.AddObject(Node(30, QStringLiteral("IO"), 1, QStringLiteral("AR401DI"), 3));
    const QStringList hostBars{"Toolbars.UsersPluginItems", "Toolbars.Drawing", "Toolbars.DrawingTools",
                               "Toolbars.PanelActions",     "Toolbars.Main",    "Menus.Main.Object",
                               "Menus.Popup.MapControl"};
    // Submenus are walked too; a shown submenu must show something.
    std::function<void(const QList<QAction*>&, const QString&)> walk = [&](const QList<QAction*>& items,
                                                                           const QString& where) {
        // The function calls itself for submenus, which is why it is a std::function and not a
        // plain auto lambda. Separators and invisible actions are skipped, since only what can be
        // seen has to work.
        for (QAction* a : items) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QString name = where + QLatin1Char('/') + a->objectName();
            if (QMenu* sub = a->menu()) {
                const QList<QAction*> inside = sub->actions();
                EXPECT_TRUE(std::any_of(inside.begin(), inside.end(),
                                        [](QAction* i) { return i->isVisible() && !i->isSeparator(); }))
                    << "empty submenu " << name.toStdString();
                walk(sub->actions(), name);
                continue;
            }
            // A field on a bar acts on its change.
            if (auto* field = qobject_cast<QWidgetAction*>(a)) {
                auto* search = qobject_cast<TCardSearchField*>(field->defaultWidget());
                EXPECT_TRUE(search && search->OnChange) << "no handler: " << name.toStdString();
                continue;
            }
            // An action of any other class gives a null pointer here and is reported below as
            // having no handler.
            auto* item = qobject_cast<TBarItem*>(a);
            // A caption is the one kind without a handler: a heading that cannot be chosen.
            if (item && item->IsCaption()) {
                EXPECT_FALSE(item->OnClick || item->isEnabled())
                    << "a caption that acts: " << name.toStdString();
                continue;
            }
            EXPECT_TRUE(item && item->OnClick) << "no handler: " << name.toStdString();
        }
    };
    auto walkHost = [&](const QString& state) {
        for (const QString& bar : hostBars) {
            auto* widget = qobject_cast<QWidget*>(host.GetObject(bar));
            ASSERT_NE(widget, nullptr) << bar.toStdString();
            walk(widget->actions(), state + QLatin1Char(' ') + bar);
        }
        // The actions of this object are collected as child objects at any depth, whereas those of
        // the bars above are read from the widget itself.
        walk(host.GetObject(QStringLiteral("Actions"))->findChildren<QAction*>(),
             state + QStringLiteral(" Actions"));
    };

    // An account that may do everything sees the most.
    TAccessInfo access;
    // Every class is 1 and the account has 4, so nothing is hidden for lack of rights.
    for (const QString& c : ServiceCommands)
        access.SetClass(TAccessInfo::Kind::Command, 1, c, 1);
    access.SetClass(TAccessInfo::Kind::TableWrite, 0, QStringLiteral("SysObjects"), 1);
    access.SetClass(TAccessInfo::Kind::Broadcast, 0, QStringLiteral("LogUpdate"), 1);
    host.SetCurrentUser({1, QStringLiteral("admin"), 4});
    host.SetServiceStatus(true, ServiceCommands, {}, 4, access);
    // A running search makes the cancel command appear as well, so its handler is covered by the
    // walk.
    host.DeliverStatus(1, ChannelStatus(6, 1, 4));
    host.EventsDone();
    walkHost(QStringLiteral("online"));

    tree->setCurrentItem(nullptr);
    ASSERT_TRUE(PopupAt(EmptySpace()).has_value());
    walk(menu->actions(), QStringLiteral("no selection"));
    // Counts the visible items over all contexts. Without this count the test would pass even if
    // every menu came up empty.
    int shown = menu->VisibleItems().size();
    for (const char* row :
         {"Kanal A", "Ukse grupid", "Sõlmed", "Grupp A", "Grupp B", "Kontroller", "Uks", "Välisuks", "IO"}) {
        const QString name = QString::fromUtf8(row);
        ASSERT_TRUE(PopupAt(PointOf(Row(name))).has_value()) << row;
        walk(menu->actions(), name);
        shown += menu->VisibleItems().size();
    }
    // The network root after a row was focused.
    ASSERT_TRUE(PopupAt(EmptySpace()).has_value());
    walk(menu->actions(), QStringLiteral("network"));
    EXPECT_GT(shown, 0);

    // Repeated offline, when the tree has no rows: the menu must still open in empty space, and
    // what it shows there needs a handler too.
    host.SetServiceStatus(false);
    walkHost(QStringLiteral("offline"));
    ASSERT_TRUE(PopupAt(EmptySpace()).has_value());
    walk(menu->actions(), QStringLiteral("offline network"));
}

// The service's classes: looking for everyone, the log from operators on, the network for engineers,
// the controllers' utilities for administrators.
TEST_F(TNetworkWindowTest, AnAccountIsOfferedOnlyWhatItsClassAllows) {
    // Classes here are lowest account classes: 2 for the log, 3 for uploads and for writing
    // objects, 4 for the utilities. The expected columns of the table follow from comparing the
    // account class with these.
    TAccessInfo access;
    for (const QString& c : ServiceCommands)
        access.SetClass(TAccessInfo::Kind::Command, 1, c, c == QLatin1String("NodeUtilities") ? 4 : 3);
    access.SetClass(TAccessInfo::Kind::TableRead, 0, QStringLiteral("SysObjects"), 1);
    access.SetClass(TAccessInfo::Kind::TableWrite, 0, QStringLiteral("SysObjects"), 3);
    access.SetClass(TAccessInfo::Kind::Broadcast, 0, QStringLiteral("LogUpdate"), 2);
    const struct {
        quint8 accountClass;
        bool write, upload, utilities, history;
    } cases[] = {
        {1, false, false, false, false},
        {2, false, false, false, true},
        {3, true, true, false, true},
        {4, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.accountClass));
        // The account class is given twice, to the host's user and in the service status, and the
        // two have to agree in each case.
        host.SetCurrentUser({1, QStringLiteral("kasutaja"), c.accountClass});
        host.SetServiceStatus(true, ServiceCommands, {}, c.accountClass, access);
        host.ClearLog();
        // Commands that are not allowed stay visible but disabled, and the helper checks both. The
        // history item is treated differently: it disappears altogether, so its visibility is
        // compared instead.
        auto enabled = [&](const char* item) {
            TBarItem* action = form->Item(QString::fromLatin1(item));
            EXPECT_TRUE(action->isVisible()) << item;
            return action->isEnabled();
        };
        ASSERT_TRUE(PopupAt(EmptySpace()).has_value());
        EXPECT_EQ(enabled("bbAddChannel"), c.write);
        EXPECT_EQ(enabled("bbUploadSettings"), c.upload);
        EXPECT_TRUE(enabled("bbExpandAll"));
        EXPECT_TRUE(enabled("bbCollapseAll"));
        // Each popup replaces the context, so the enabled state is asked for again for the folder
        // and for the controller.
        PopupOn(QStringLiteral("Sõlmed"));
        EXPECT_EQ(enabled("bbAddNode"), c.write);
        EXPECT_TRUE(enabled("bbCollapseAll"));
        PopupOn(QStringLiteral("Kontroller"));
        EXPECT_EQ(enabled("bbAddNode"), c.write);
        EXPECT_EQ(enabled("bbResetSettings"), c.utilities);
        EXPECT_EQ(form->Item(QStringLiteral("bbObjectHistory"))->isVisible(), c.history);

        // Neither editing nor deleting is offered to be refused afterwards.
        const qsizetype stored = host.Stored().size();
        // The question is expected only from accounts that may write. For the others the key must
        // do nothing, and a dialog that appeared anyway would show up in the prompts checked
        // below.
        if (c.write) host.ExpectConfirm(QStringLiteral("Kustutada sõlm \"Uks\"?"), false);
        tree->setCurrentItem(Row(QStringLiteral("Uks")));
        SendKey(Qt::Key_Delete, Qt::ControlModifier);
        if (c.write)
            host.ExpectModal(QStringLiteral("TDLGChannelEditor"),
                             [](QDialog*) { return int(QDialog::Rejected); });
        tree->setCurrentItem(Row(QStringLiteral("Kanal A")));
        SendKey(Qt::Key_Return, Qt::NoModifier);
        host.VerifyExpectations();
        EXPECT_EQ(host.Prompts().isEmpty(), !c.write);
        // Also holds for accounts that may write, because the deletion is declined and the editor
        // rejected.
        EXPECT_EQ(host.Stored().size(), stored);
    }
}

TEST_F(TNetworkWindowTest, IOLinksAreLoadedWhenTheirPageIsShownAndSavedAsABatch) {
    host.Service().OnLoadTable(QStringLiteral("IOLinks"), [](const QList<Variant>&, QStringList& columns) {
        // One row of seven values in the order of these columns: it links I/O module 30 to door
        // 21, the ids of the nodes loaded next.
        columns = {"ID", "CONTROLLER_ID", "IO_NUMBER", "DOOR_ID", "ENABLED", "IO_STATUS", "DOOR_CMD"};
        return TQueryResult{
            1, 7, {Variant(1), Variant(30), Variant(2), Variant(21), Variant(true), Variant(0), Variant(0)}};
    });
    host.LoadObjects({Channel(1, QStringLiteral("Kanal A")),
                      Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
                      Node(21, QStringLiteral("Uks"), 1, QStringLiteral("AR721H"), 1, 20),
                      Node(30, QStringLiteral("IO"), 1, QStringLiteral("AR401DI"), 3)});
    pages->setCurrentWidget(form->IOLinksPage());
    // Showing the page is what loads the table, exactly once.
    ASSERT_EQ(host.Service().Count(QStringLiteral("IOLinks")), 1);
    auto* grid = form->findChild<TGridView*>(QStringLiteral("grdIOLinks"));
    ASSERT_NE(grid, nullptr);
    TMemTableModel* model = grid->Model();
    ASSERT_EQ(model->rowCount(), 1);
    const int module = model->FieldColumn(QStringLiteral("CONTROLLER_ID"));
    const int door = model->FieldColumn(QStringLiteral("DOOR_ID"));
    // The row holds ids 30 and 21, while the model returns the names of those nodes for display.
    EXPECT_EQ(model->data(model->index(0, module)).toString(), QStringLiteral("IO"));
    EXPECT_EQ(model->data(model->index(0, door)).toString(), QStringLiteral("Uks"));
    EXPECT_FALSE(grid->ColumnVisible(QStringLiteral("ID")));
    // The caption of the door column happens to be the same word as the name of node 21.
    EXPECT_EQ(model->headerData(door, Qt::Horizontal).toString(), QStringLiteral("Uks"));
    // The door combo offers door controllers only, the module combo the I/O modules.
    QStringList doors, modules;
    for (const auto& item : grid->Column(QStringLiteral("DOOR_ID")).Combo.Items)
        doors << item.Text;
    for (const auto& item : grid->Column(QStringLiteral("CONTROLLER_ID")).Combo.Items)
        modules << item.Text;
    EXPECT_EQ(doors, QStringList{QStringLiteral("Uks")});
    EXPECT_EQ(modules, QStringList{QStringLiteral("IO")});

    // The edit goes into the grid's model first. ApplyUpdates on the page's dataset, which the
    // host was given, then sends it as a second IOLinks request after the one that loaded the
    // table.
    ASSERT_TRUE(model->setData(model->index(0, model->FieldColumn(QStringLiteral("ENABLED"))), false));
    const auto pagesOf = host.SettingsPages();
    ASSERT_EQ(pagesOf.size(), 3);
    ASSERT_NE(pagesOf.at(2).Dataset, nullptr); // the host saves the I/O links with its pages
    pagesOf.at(2).Dataset->ApplyUpdates();
    EXPECT_EQ(host.Service().Count(QStringLiteral("IOLinks")), 2);
}

TEST_F(TNetworkWindowTest, AfterAReconnectTheExpandedRowsAreExpandedAgain) {
    // Rows are destroyed when the connection drops, so the expansion has to be remembered apart
    // from them. New rows are therefore looked up by name after the reconnect.
    for (const char* row : {"Kanal A", "Sõlmed", "Kontroller"})
        Row(QString::fromUtf8(row))->setExpanded(true);
    host.SetServiceStatus(false);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    GoOnline(ServiceCommands);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    for (const char* row : {"Kanal A", "Sõlmed", "Kontroller"})
        EXPECT_TRUE(Row(QString::fromUtf8(row))->isExpanded()) << row;
    EXPECT_FALSE(Row(QStringLiteral("Ukse grupid"))->isExpanded()); // the other folder of the channel
}

TEST_F(TNetworkWindowTest, EveryStatusHasItsOwnImage) {
    for (const TImageComboItems* items :
         {&NetworkStatus::ChannelStatusItems(), &NetworkStatus::NodeStatusItems(),
          &NetworkStatus::EnabledStatusItems()}) {
        // Collects the raw pixels of each icon. Identical images fall together in the set, so its
        // size equals the number of items only if all of them differ.
        QSet<QByteArray> drawn;
        for (const TImageComboItems::TItem& item : items->Items) {
            SCOPED_TRACE(item.Text.toStdString());
            const QImage image = items->IconOf(item.Value).pixmap(16, 16).toImage();
            ASSERT_FALSE(image.isNull());
            int painted = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    painted += qAlpha(image.pixel(x, y)) > 0;
            // Demands more than a few visible pixels, so that an empty or almost transparent icon
            // does not count as an image.
            EXPECT_GT(painted, 30);
            drawn.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
        }
        EXPECT_EQ(drawn.size(), items->Items.size()) << items->Name.toStdString(); // no two alike
    }
    // The status cell shows the image of the state it is painted in.
    host.DeliverStatus(1, ChannelStatus(3));
    host.DeliverStatus(20, NodeStatus(NodeFlags::Enabled | NodeFlags::Online | NodeFlags::Alarm));
    host.EventsDone();
    const QModelIndex cell = tree->indexFromItem(Row(QStringLiteral("Kontroller")), NetworkColumn::Status);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("Häires"));
    // Equal cache keys mean that the cell hands out the very icon of the list, not one that merely
    // looks like it. Value 5 is the entry for a node in alarm.
    EXPECT_EQ(cell.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              NetworkStatus::NodeStatusItems().IconOf(5).cacheKey());
}

TEST_F(TNetworkWindowTest, AStatusRecordTellsTheViewOfItsRowOnly) {
    host.DeliverStatus(1, ChannelStatus(3));
    host.EventsDone();
    // Created after the channel's own record has been handled, so the spies count only what the
    // three node records cause.
    QSignalSpy changed(tree->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy sorted(tree->model(), &QAbstractItemModel::layoutChanged);
    host.DeliverStatus(21, NodeStatus(NodeFlags::Enabled | NodeFlags::Online));
    host.DeliverStatus(22, NodeStatus(NodeFlags::Enabled | NodeFlags::Online | NodeFlags::Open));
    host.DeliverStatus(21, NodeStatus(NodeFlags::Enabled | NodeFlags::Online | NodeFlags::Locked));
    // Node 21 reported twice, closed and then locked, but the batch must tell the view about its
    // row once. Its text afterwards comes from the later record.
    host.EventsDone();
    // "Uks" under the controller, "Välisuks" in the nodes folder: two runs, no sort.
    ASSERT_EQ(changed.count(), 2);
    QSet<QString> rows;
    // The first argument of the signal is the top left index of the changed range, which is enough
    // to name the row.
    for (const QList<QVariant>& args : changed)
        rows.insert(tree->itemFromIndex(args.at(0).toModelIndex())->text(NetworkColumn::Object));
    EXPECT_EQ(rows, QSet<QString>({QStringLiteral("Uks"), QStringLiteral("Välisuks")}));
    EXPECT_EQ(sorted.count(), 0);
    EXPECT_EQ(StatusText(QStringLiteral("Uks")), QStringLiteral("Lukus"));
    EXPECT_EQ(StatusText(QStringLiteral("Välisuks")), QStringLiteral("Avatud"));
}

TEST_F(TNetworkWindowTest, TheObjectColumnFitsTheNamesAndTheHeaderOffersTheAddress) {
    const QFontMetrics metrics(tree->font());
    // The column has to hold the text and the indentation in front of it, otherwise the name would
    // be cut off.
    EXPECT_GE(tree->columnWidth(NetworkColumn::Object),
              metrics.horizontalAdvance(QStringLiteral("Kanal A")) + tree->indentation());
    EXPECT_TRUE(tree->isColumnHidden(NetworkColumn::Address));
    // Created without a parent, so the test owns the menu and the smart pointer deletes it.
    std::unique_ptr<QMenu> columns(tree->CreateHeaderMenu(nullptr));
    QAction* address =
        columns->findChild<QAction*>(QStringLiteral("actColumn%1").arg(NetworkColumn::Address));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->text(), QStringLiteral("Aadress"));
    address->trigger();
    EXPECT_FALSE(tree->isColumnHidden(NetworkColumn::Address));
    // The group column serves the tree internally and stays hidden, so the operator is not offered
    // a switch for it.
    EXPECT_EQ(columns->findChild<QAction*>(QStringLiteral("actColumn%1").arg(NetworkColumn::GroupNode)),
              nullptr);
}

TEST_F(TNetworkWindowTest, ANodeGivenAnotherMasterMovesItsRowThere) {
    TLinkedTreeNode* row = Row(QStringLiteral("Välisuks"));
    TLinkedTreeNode* master = Row(QStringLiteral("Kontroller"));
    ASSERT_NE(row->parent(), master);
    TClientNode* node = NodeById(22);
    // The new master takes effect in the tree through this pair of calls around the change.
    // Setting it alone would not announce anything to the window.
    node->DoBeforeChange();
    node->SetMasterId(20);
    node->DoAfterChange();
    EXPECT_EQ(Row(QStringLiteral("Välisuks")), row); // the same row, moved
    EXPECT_EQ(row->parent(), master);
    node->DoBeforeChange();
    // Without a master the node belongs directly to its channel again, so its row returns to the
    // channel's nodes folder.
    node->SetMasterId(Variant::Null());
    node->DoAfterChange();
    EXPECT_EQ(row->parent()->text(NetworkColumn::Object), QStringLiteral("Sõlmed"));
}

TEST_F(TNetworkWindowTest, SearchOnAChannelOpensTheSearchWizardForIt) {
    host.DeliverStatus(1, ChannelStatus(3));
    host.EventsDone();
    // Besides checking that the search is offered, this opens the menu on the channel and so gives
    // the click below its context.
    ASSERT_TRUE(PopupOn(QStringLiteral("Kanal A")).contains(QStringLiteral("bbSearch")));
    QString caption;
    host.ExpectModal(QStringLiteral("TDLGSeachNet"), [&](QDialog* dialog) {
        caption = dialog->findChild<QLabel*>(QStringLiteral("lblCaption"))->text();
        // Page 1 only: nothing is sent before "Edasi ->".
        EXPECT_EQ(host.Service().Count(QStringLiteral("SearchNet")), 0);
        return int(QDialog::Rejected);
    });
    Click("bbSearch");
    host.VerifyExpectations();
    EXPECT_EQ(caption, QStringLiteral("Sõlmede otsimise tööriist"));
    // No search was started, so closing the wizard on its first page must not send a cancel
    // either.
    EXPECT_EQ(host.Service().Count(QStringLiteral("UploadCancel")), 0);
}
