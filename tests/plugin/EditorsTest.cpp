/*
 * Drives the channel and node editor dialogs through the network tree and checks what they show,
 * refuse and store. The tests share one order: register a handler with host.ExpectModal, open the
 * dialog with Enter or a menu item, then call host.VerifyExpectations. The handler works on the
 * open dialog by widget object name, so its checks run before the call that opened the dialog
 * returns. Afterwards the outcome is read from the host's logs (stored objects, errors, task
 * dialogs) and from the plugin's own objects. The object names and the Estonian texts are
 * therefore part of what is tested.
 */
#include "PluginFixture.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "network/ChannelEditor.h"
#include "network/NodeEditor.h"
#include "network/SystemSettings.h"
#include "ui/Bars.h"
#include "ui/TreeList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Searches the dialog's whole widget tree, and the widget must match both the object name and the
// type W. A miss is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the caller then receives null.
template <typename W> W* Control(QDialog* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Changing the index runs the dialog's reaction before this returns, so callers can check the
// result on the next line. A text that is not in the list gives index -1, which clears the
// selection.
void ChooseType(QDialog* dialog, const char* type) {
    auto* combo = Control<QComboBox>(dialog, "icbType");
    combo->setCurrentIndex(combo->findText(QString::fromLatin1(type)));
}

// Reads back what is selected after the dialog has reacted, which may differ from what ChooseType
// asked for. An empty string means no type is selected.
QString TypeOf(QDialog* dialog) {
    return Control<QComboBox>(dialog, "icbType")->currentText();
}

// Clicks OK; true when the dialog closed.
bool ClickOk(QDialog* dialog, const char* button) {
    // QPushButton::click() does nothing on a disabled button, so a disabled OK also ends in false
    // here.
    Control<QPushButton>(dialog, button)->click();
    return !dialog->isVisible();
}

} // namespace

// A channel with two AR716E controllers (one with an AR721H door under it) and an AR725E; the
// editors are opened from the network tree as an operator would.
class TEditorsTest : public TPluginTest {
protected:
    void SetUp() override {
        TPluginTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so without this
        // check the code below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // Node takes id, name, channel, type, index and, for a sub-node, its master. Indexes 1, 2
        // and 3 are taken directly on the channel, index 1 is taken under node 20, and nothing
        // sits under node 24. The next free indexes expected by the tests follow from this: 4, 2
        // and 1.
        host.LoadObjects({Channel(1, QStringLiteral("Kanal A")),
                          Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
                          Node(21, QStringLiteral("Uks"), 1, QStringLiteral("AR721H"), 1, 20),
                          Node(22, QStringLiteral("Välisuks"), 1, QStringLiteral("AR725E"), 2),
                          Node(24, QStringLiteral("Tühi"), 1, QStringLiteral("AR716E"), 3)});
        form = SystemSettings();
        ASSERT_NE(form, nullptr);
        form->resize(900, 700);
        // The form has to be shown with the network page in front, because MenuClick works from
        // the on-screen positions of the rows.
        form->show();
        form->findChild<QTabWidget*>(QStringLiteral("pgSettings"))->setCurrentWidget(form->NetworkPage());
        GoOnline({QStringLiteral("UploadSettings")});
        tree = form->Tree();
        // Rows under a collapsed parent have no visible rectangle, so MenuClick could not aim at
        // them.
        tree->ExpandAll();
    }
    // A test's property editor factory captures that test's local variables by reference, so it
    // must not outlive the test. The form is null when SetUp stopped early.
    void TearDown() override {
        SetNodePropertiesEditorFactory({});
        if (form) form->hide();
    }

    // Walks all rows, nested ones included, and returns the first whose Object column equals the
    // text exactly. A missing row is recorded as a failure and gives null, so the tests also use
    // the call itself as a check that a row exists.
    TLinkedTreeNode* Row(const QString& text) const {
        for (TTreeRowIterator it(tree); *it; ++it)
            if ((*it)->text(NetworkColumn::Object) == text) return *it;
        ADD_FAILURE() << "No row " << text.toStdString();
        return nullptr;
    }
    // sendEvent delivers the key directly, whatever has the focus, and returns only when it is
    // handled. The dialog opens and closes inside this call, so its expectation must be registered
    // first.
    void PressEnterOn(const QString& row) {
        tree->setCurrentItem(Row(row));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(tree, &press);
    }
    // Opens the popup menu on a row and clicks one of its items. An empty row name means the free
    // area below the rows, which is how a channel is added. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void MenuClick(const QString& row, const char* item) {
        // The point for the free area lies 4 pixels above the lower edge of the viewport. It works
        // as long as the rows do not reach that far down, so a larger fixture may need a taller
        // form.
        const QPoint at = row.isEmpty() ? QPoint(20, tree->viewport()->height() - 4)
                                        : tree->visualItemRect(Row(row)).center();
        ASSERT_TRUE(form->PopupMenu()->PopupAt(tree->viewport()->mapToGlobal(at), false));
        TBarItem* action = form->Item(QString::fromLatin1(item));
        // Click() is called from code, so this check is what ties the item to the menu as shown
        // for that row.
        ASSERT_TRUE(action->isVisible()) << item;
        action->Click();
    }
    // Null both when no such node exists and when the object found is not a TClientNode.
    TClientNode* NodeNamed(const QString& name) const {
        return dynamic_cast<TClientNode*>(plugin->SysObjects().FindByName(name, QStringLiteral("Node")));
    }

    // Stays null until SetUp has obtained the form; TearDown relies on that. The fixture hides the
    // form but does not delete it.
    TSystemSettings* form = nullptr;
    TVeskoraTreeList* tree = nullptr;
};

TEST_F(TEditorsTest, NewChannelTakesTheDialogsDefaults) {
    host.ExpectModal(QStringLiteral("TDLGChannelEditor"), [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Kanal"));
        EXPECT_EQ(Control<QLineEdit>(d, "edtComAddress")->text(), QStringLiteral("1"));
        EXPECT_EQ(Control<QComboBox>(d, "cbbComType")->currentText(), QStringLiteral("COM port"));
        EXPECT_TRUE(Control<QCheckBox>(d, "cbxEnabled")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(d, "cbxPollEvents")->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(d, "cbxUnsupervised")->isChecked());
        EXPECT_FALSE(Control<QPushButton>(d, "btOk")->isEnabled()); // no name yet
        Control<QLineEdit>(d, "edtName")->setText(QStringLiteral("Uus kanal"));
        EXPECT_TRUE(ClickOk(d, "btOk"));
        return int(QDialog::Accepted);
    });
    MenuClick(QString(), "bbAddChannel");
    host.VerifyExpectations();
    // last() must not be called on an empty list, so this check has to stop the test.
    ASSERT_FALSE(host.Stored().isEmpty());
    EXPECT_EQ(host.Stored().last().Action, SysObjectAction::Added);
    auto* channel =
        dynamic_cast<TClientChannel*>(plugin->SysObjects().FindByName(QStringLiteral("Uus kanal")));
    ASSERT_NE(channel, nullptr);
    // The new channel must get an id of its own rather than that of the channel already loaded.
    EXPECT_NE(channel->Id(), 1);
    EXPECT_EQ(channel->Address(), QStringLiteral("1"));
    // Type 0 is the choice the dialog showed as "COM port".
    EXPECT_EQ(channel->ChannelType(), 0);
    EXPECT_TRUE(channel->Enabled());
    EXPECT_TRUE(channel->PollEvents());
    EXPECT_TRUE(channel->Description().IsEmpty());
    EXPECT_NE(Row(QStringLiteral("Uus kanal")), nullptr);
}

TEST_F(TEditorsTest, ChannelOkNeedsANameAndAnAddressOfItsType) {
    host.ExpectModal(QStringLiteral("TDLGChannelEditor"), [](QDialog* d) {
        // The same address is judged by the type: "1" is accepted for type 0 and refused for type
        // 1, which wants an address with a port. Type 0 also takes line settings after the port
        // number. An empty name blocks OK even when the address is right.
        const struct {
            const char* name;
            int type;
            const char* address;
            bool ok;
        } cases[] = {
            {"A", 0, "1", true},
            {"A", 1, "1", false},
            {"A", 1, "192.0.2.10:1621", true},
            {"", 1, "192.0.2.10:1621", false},
            {"A", 0, "", false},
            {"A", 0, "1/9600-8-N-1", true},
        };
        // All cases run in one open dialog, so each sets all three fields and nothing depends on
        // the case before it.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.address) + " type " + std::to_string(c.type));
            Control<QLineEdit>(d, "edtName")->setText(QString::fromUtf8(c.name));
            Control<QComboBox>(d, "cbbComType")->setCurrentIndex(c.type);
            Control<QLineEdit>(d, "edtComAddress")->setText(QString::fromUtf8(c.address));
            EXPECT_EQ(Control<QPushButton>(d, "btOk")->isEnabled(), c.ok);
        }
        return int(QDialog::Rejected);
    });
    MenuClick(QString(), "bbAddChannel");
    host.VerifyExpectations();
    EXPECT_TRUE(host.Stored().isEmpty());
}

TEST_F(TEditorsTest, EditedChannelIsStoredThroughAWorkingCopy) {
    // Taken before the edit and read again after it, so the stored values must arrive in this same
    // object. A store that put a new object in its place would break the checks at the end.
    TClientChannel* channel = ChannelById(1);
    host.ExpectModal(QStringLiteral("TDLGChannelEditor"), [&](QDialog* d) {
        EXPECT_EQ(Control<QLineEdit>(d, "edtComAddress")->text(), QStringLiteral("1/9600-8-N-1"));
        Control<QLineEdit>(d, "edtDescription")->setText(QStringLiteral("Trepikoda"));
        Control<QCheckBox>(d, "cbxPollEvents")->setChecked(false);
        // The host's object changes only when the store takes the copy.
        EXPECT_TRUE(channel->PollEvents());
        EXPECT_TRUE(ClickOk(d, "btOk"));
        return int(QDialog::Accepted);
    });
    PressEnterOn(QStringLiteral("Kanal A"));
    host.VerifyExpectations();
    ASSERT_EQ(host.Stored().size(), 1);
    EXPECT_EQ(host.Stored().last().Id, 1);
    EXPECT_EQ(host.Stored().last().Action, SysObjectAction::Changed);
    EXPECT_EQ(channel->Description().ToString(), QStringLiteral("Trepikoda"));
    EXPECT_FALSE(channel->PollEvents());
}

TEST_F(TEditorsTest, RefusedStoreKeepsTheDialogOpenWithTheError) {
    // Stands in for a store that breaks a unique constraint. The dialog is expected to turn the
    // constraint name in the reply into the operator's message checked below.
    host.OnStore([](TCustomSysObject*, int) {
        throw EVeskoraReplyError(QStringLiteral("violation of UNQ_ACCESS_NODES_1 on table ACCESS_NODES"));
    });
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [](QDialog* d) {
        // Both fields get new values, so the checks can tell what was typed from what the node
        // holds: index 5 stays in the dialog while node 21 keeps index 1.
        Control<QSpinBox>(d, "sedIndex")->setValue(5);
        Control<QLineEdit>(d, "edtName")->setText(QStringLiteral("Uks 5"));
        EXPECT_FALSE(ClickOk(d, "btnOk"));
        EXPECT_EQ(Control<QSpinBox>(d, "sedIndex")->value(), 5);
        EXPECT_EQ(Control<QLineEdit>(d, "edtName")->text(), QStringLiteral("Uks 5"));
        return int(QDialog::Rejected);
    });
    PressEnterOn(QStringLiteral("Uks"));
    host.VerifyExpectations();
    // Comparing the whole list also proves that the refusal was reported once and that the raw
    // reply text was not shown.
    EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Sõlme indeks on juba kasutusel")});
    EXPECT_EQ(NodeById(21)->Index(), 1);
    EXPECT_EQ(NodeById(21)->Name(), QStringLiteral("Uks"));
}

TEST_F(TEditorsTest, NewNodeStartsUnderTheControllerItWasAddedFrom) {
    // The index is the next free one under the chosen parent. Node 24 has no sub-nodes, which
    // gives 1; index 1 under node 20 is taken by "Uks", which gives 2. "Sõlmed" gives no master,
    // so the channel counts: 1, 2 and 3 are taken, which gives 4.
    const struct {
        const char* row;
        int master; // -1: none
        int index;
    } cases[] = {{"Tühi", 24, 1}, {"Kontroller", 20, 2}, {"Sõlmed", -1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* d) {
            auto* master = Control<QComboBox>(d, "icbMasterNode");
            // With nothing selected currentData().toInt() would give 0, so the missing selection
            // is mapped to -1 first.
            EXPECT_EQ(master->currentIndex() < 0 ? -1 : master->currentData().toInt(), c.master);
            EXPECT_FALSE(master->isEnabled());
            EXPECT_EQ(Control<QSpinBox>(d, "sedIndex")->value(), c.index);
            EXPECT_EQ(TypeOf(d), QString());
            EXPECT_FALSE(Control<QPushButton>(d, "btnOk")->isEnabled());
            auto* invalid = Control<QLabel>(d, "lblInvalidSettings");
            // isHidden() tells whether the label itself was hidden, regardless of whether its
            // parents are on screen.
            EXPECT_FALSE(invalid->isHidden());
            EXPECT_EQ(invalid->toolTip(), QStringLiteral("Sõlme tüüp määramata"));
            EXPECT_EQ(Control<QLabel>(d, "imgExclaim")->toolTip(), QStringLiteral("Sõlme tüüp määramata"));
            return int(QDialog::Rejected);
        });
        MenuClick(QString::fromUtf8(c.row), "bbAddNode");
        host.VerifyExpectations();
    }
    EXPECT_TRUE(host.Stored().isEmpty());
}

TEST_F(TEditorsTest, NewSubNodeIsStoredUnderItsMaster) {
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [](QDialog* d) {
        auto* ok = Control<QPushButton>(d, "btnOk");
        auto* master = Control<QComboBox>(d, "icbMasterNode");
        Control<QLineEdit>(d, "edtName")->setText(QStringLiteral("Uus uks"));
        // A name alone is not enough; choosing the type completes the node, because the master is
        // already preset from the row.
        EXPECT_FALSE(ok->isEnabled());
        ChooseType(d, "AR721H");
        EXPECT_TRUE(master->isEnabled());
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(Control<QLabel>(d, "lblInvalidSettings")->isHidden());
        // A sub-node's index ends at 16, while a node directly on the channel may go up to 254.
        EXPECT_EQ(Control<QSpinBox>(d, "sedIndex")->maximum(), 16);
        EXPECT_EQ(master->currentText(), QStringLiteral("Kontroller (idx 1)"));
        // Two choices, matching the two AR716E controllers loaded in SetUp.
        EXPECT_EQ(master->count(), 2);
        EXPECT_TRUE(ClickOk(d, "btnOk"));
        return int(QDialog::Accepted);
    });
    MenuClick(QStringLiteral("Kontroller"), "bbAddNode");
    host.VerifyExpectations();
    ASSERT_EQ(host.Stored().size(), 1);
    EXPECT_EQ(host.Stored().last().Action, SysObjectAction::Added);
    TClientNode* node = NodeNamed(QStringLiteral("Uus uks"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->NodeType(), QStringLiteral("AR721H"));
    EXPECT_EQ(node->MasterId(), Variant(20));
    EXPECT_EQ(node->ChannelId(), 1);
    EXPECT_EQ(node->Index(), 2);
    EXPECT_TRUE(node->Enabled());
    // The tree must show the new node under its master, not directly under the channel.
    EXPECT_EQ(Row(QStringLiteral("Uus uks"))->parent(), Row(QStringLiteral("Kontroller")));
}

TEST_F(TEditorsTest, TypeWithoutMasterClearsAndDisablesTheMaster) {
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [](QDialog* d) {
        auto* ok = Control<QPushButton>(d, "btnOk");
        auto* master = Control<QComboBox>(d, "icbMasterNode");
        auto* index = Control<QSpinBox>(d, "sedIndex");
        Control<QLineEdit>(d, "edtName")->setText(QStringLiteral("X"));
        // The index follows the master through the whole sequence: 2 under node 20, 4 directly on
        // the channel, then 1 under node 24.
        ChooseType(d, "AR725H");
        EXPECT_EQ(index->value(), 2);
        ChooseType(d, "AR716E");
        EXPECT_FALSE(master->isEnabled());
        EXPECT_EQ(master->currentIndex(), -1);
        EXPECT_EQ(index->value(), 4); // the next free index directly on the channel
        EXPECT_EQ(index->maximum(), 254);
        EXPECT_TRUE(ok->isEnabled());
        // Going back to a sub-node type enables the master again but does not bring back the
        // earlier choice, so OK waits for a new one.
        ChooseType(d, "AR725H");
        EXPECT_TRUE(master->isEnabled());
        EXPECT_FALSE(ok->isEnabled()); // a sub-node without its master
        master->setCurrentIndex(master->findData(24));
        EXPECT_EQ(index->value(), 1);
        EXPECT_TRUE(ok->isEnabled());
        // Delete is the way to empty the master selection from the keyboard. It is sent straight
        // to the combo box, so the focus does not matter.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(master, &del);
        EXPECT_EQ(master->currentIndex(), -1);
        EXPECT_FALSE(ok->isEnabled());
        return int(QDialog::Rejected);
    });
    MenuClick(QStringLiteral("Kontroller"), "bbAddNode");
    host.VerifyExpectations();
}

TEST_F(TEditorsTest, ControllerTypesCannotBeChanged) {
    const struct {
        const char* row;
        const char* loaded;
    } cases[] = {{"Välisuks", "AR725E"}, {"Kontroller", "AR716E"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Errors() is compared as a whole list for each row, so messages from the row before must
        // be gone.
        host.ClearLog();
        host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* d) {
            EXPECT_EQ(TypeOf(d), QString::fromLatin1(c.loaded));
            // The refusal happens while the type is being set: when ChooseType returns, the loaded
            // type is back.
            ChooseType(d, "AR721H");
            EXPECT_EQ(TypeOf(d), QString::fromLatin1(c.loaded));
            EXPECT_FALSE(Control<QComboBox>(d, "icbMasterNode")->isEnabled());
            return int(QDialog::Rejected);
        });
        PressEnterOn(QString::fromUtf8(c.row));
        host.VerifyExpectations();
        // Exactly one message, so putting the old type back must not count as another forbidden
        // change.
        EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Sõlme tüüpi ei saa muuta!")});
        // Controllers are refused outright, without the question that a sub-node's type change
        // raises.
        EXPECT_TRUE(host.TaskDialogs().isEmpty());
    }
}

TEST_F(TEditorsTest, SubNodeTypeChangeIsConfirmedOnce) {
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [](QDialog* d) {
        // The first change raises the question and is answered Yes; the second, to AR331H, must go
        // through without another one.
        ChooseType(d, "AR725H");
        EXPECT_EQ(TypeOf(d), QStringLiteral("AR725H"));
        ChooseType(d, "AR331H");
        EXPECT_EQ(TypeOf(d), QStringLiteral("AR331H"));
        EXPECT_TRUE(ClickOk(d, "btnOk"));
        return int(QDialog::Accepted);
    });
    // The question comes up while the node editor's handler is running, so both expectations have
    // to be registered before the editor is opened.
    host.ExpectTaskDialog(QStringLiteral("Määratud uus seadme tüüp"), TaskResult::Yes);
    PressEnterOn(QStringLiteral("Uks"));
    host.VerifyExpectations();
    ASSERT_EQ(host.TaskDialogs().size(), 1);
    const TTaskDialogParams& asked = host.TaskDialogs().first();
    EXPECT_EQ(asked.Type, TTaskDialogType::Warning);
    EXPECT_EQ(asked.Buttons, TaskButton::Yes | TaskButton::No);
    // Only the beginning and the end of the text are fixed here; what stands between them is left
    // open.
    EXPECT_TRUE(
        asked.Text.startsWith(QStringLiteral("Uus tüüp ei rakendu access enne servisi restartimist.")));
    EXPECT_TRUE(asked.Text.endsWith(QStringLiteral("Kinnita tüübi muutmine?")));
    EXPECT_EQ(NodeById(21)->NodeType(), QStringLiteral("AR331H"));
    EXPECT_EQ(NodeById(21)->MasterId(), Variant(20));
}

TEST_F(TEditorsTest, DeclinedTypeChangeRestoresTheLoadedType) {
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [](QDialog* d) {
        // The answer No takes effect before ChooseType returns, so the loaded type is already back
        // on the next line. The master must survive the round trip as well.
        ChooseType(d, "AR725H");
        EXPECT_EQ(TypeOf(d), QStringLiteral("AR721H"));
        EXPECT_TRUE(Control<QComboBox>(d, "icbMasterNode")->isEnabled());
        EXPECT_EQ(Control<QComboBox>(d, "icbMasterNode")->currentData().toInt(), 20);
        return int(QDialog::Rejected);
    });
    host.ExpectTaskDialog(QStringLiteral("Määratud uus seadme tüüp"), TaskResult::No);
    PressEnterOn(QStringLiteral("Uks"));
    host.VerifyExpectations();
    // Declining is an ordinary answer and must not be reported as an error.
    EXPECT_TRUE(host.Errors().isEmpty());
}

TEST_F(TEditorsTest, NodeNoteTellsWhatTheNodeReports) {
    using namespace NodeFlags;
    // One note is shown even when several flags call for one, and the rows fix the order: the
    // factory password wins over a wrong device type, which wins over unknown firmware. The last
    // row has none of these and expects no note.
    const struct {
        quint16 flags;
        const char* note; // none: hidden
    } cases[] = {
        {Enabled | Online | FactoryPassword | WrongDeviceType, "MÄRKUS!\nSõlmel on tehase vaikeparool"},
        {Enabled | WrongDeviceType | UnknownFirmware, "MÄRKUS!\nSõlm raporteerib teist seadme tüüpi"},
        {UnknownFirmware, "MÄRKUS!\nTundmatu sõlme tarkvara versioon"},
        {Enabled | Online, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // The status has to reach the node before the editor opens, since the note is checked as
        // soon as the dialog is up.
        host.DeliverStatus(21, NodeStatus(c.flags));
        host.EventsDone();
        host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* d) {
            auto* note = Control<QLabel>(d, "lblNote");
            EXPECT_EQ(note->isHidden(), c.note == nullptr);
            // Without a note the label must be empty as well as hidden, so no text from an earlier
            // status remains in it.
            EXPECT_EQ(note->text(), c.note ? QString::fromUtf8(c.note) : QString());
            return int(QDialog::Rejected);
        });
        PressEnterOn(QStringLiteral("Uks"));
        host.VerifyExpectations();
    }
}

namespace {

// Property pages as a model's editor would bring them: a page, errors on demand, and a save that
// writes the block's settings buffer without going through its setters.
class TPropertyPagesDouble : public INodePropertiesEditor {
public:
    // The first argument is what SaveToBlock will write, whatever the block held before; the
    // second is reported as setting errors until ClearErrors is called.
    TPropertyPagesDouble(QByteArray saved, QStringList errors)
        : m_saved(std::move(saved)), m_errors(std::move(errors)) {}
    // addTab makes the page a child of the tab widget, and deleting it here takes it out again.
    // That requires the editor to be destroyed before the tab widget, which would otherwise delete
    // the page first.
    ~TPropertyPagesDouble() override { delete m_page; }
    TPropertyEditorKind Kind() const override { return TPropertyEditorKind::H721; }
    // Records only that a block was passed; its contents are not read.
    void LoadFromBlock(const TNodeProperties* block) override { LoadedFromBlock = block != nullptr; }
    void SaveToBlock(TNodeProperties& block) override { block.Buffer().Assign(m_saved); }
    void LoadDefaults() override {}
    // Creates the page on each call and keeps just the last pointer, so it is meant to be called
    // once per editor. The object name lets the test find the page in the dialog.
    void PlacePages(QTabWidget* pages) override {
        m_page = new QWidget;
        m_page->setObjectName(QStringLiteral("tsDoubleProperties"));
        pages->addTab(m_page, QStringLiteral("Seaded"));
    }
    void ListSettingErrors(QStringList& errors) const override { errors << m_errors; }
    void SetFirmwareText(const QString& text) override { Firmware = text; }
    // Mimics an operator correcting the last wrong setting. The callback must come after the list
    // is emptied, because the dialog asks for the errors again when it is told of a change.
    void ClearErrors() {
        m_errors.clear();
        if (OnChange) OnChange();
    }
    bool LoadedFromBlock = false;
    QString Firmware;

private:
    QWidget* m_page = nullptr;
    QByteArray m_saved;
    QStringList m_errors;
};

} // namespace

TEST_F(TEditorsTest, ChangeOnlyInThePropertyPagesStillStoresTheNode) {
    const QByteArray original = NodeById(21)->Properties()->Buffer().Data();
    QByteArray changed = original;
    // One extra byte is enough to make the two buffers differ.
    changed.append(char(0x5A));
    // Nothing is edited on the dialog's own page, so the buffer alone decides: saving the same
    // bytes must store nothing, and saving one byte more must store the node once.
    const struct {
        QByteArray saved;
        bool stored;
    } cases[] = {{original, false}, {changed, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        host.ClearLog();
        // Stores are counted from here, so the result does not depend on what the log held before.
        const qsizetype before = host.Stored().size();
        TPropertyPagesDouble* pages = nullptr;
        // The factory refers to this round's variables. The next round replaces it and TearDown
        // removes the last one.
        SetNodePropertiesEditorFactory(
            [&](TPropertyEditorKind kind) -> std::unique_ptr<INodePropertiesEditor> {
                if (kind != TPropertyEditorKind::H721) return nullptr;
                auto editor =
                    std::make_unique<TPropertyPagesDouble>(c.saved, QStringList{QStringLiteral("Vale aeg")});
                // The raw pointer has to be taken before ownership passes to the caller. It is
                // used only in the modal handler, while the dialog still has the editor.
                pages = editor.get();
                return editor;
            });
        host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* d) {
            EXPECT_NE(d->findChild<QWidget*>(QStringLiteral("tsDoubleProperties")), nullptr);
            // The dialog's own page plus the one added by the double.
            EXPECT_EQ(Control<QTabWidget>(d, "pcNode")->count(), 2);
            EXPECT_TRUE(pages && pages->LoadedFromBlock);
            EXPECT_EQ(pages->Firmware, QStringLiteral("teadmata"));
            auto* invalid = Control<QLabel>(d, "lblInvalidSettings");
            EXPECT_FALSE(invalid->isHidden());
            EXPECT_EQ(invalid->toolTip(), QStringLiteral("Vale aeg"));
            EXPECT_TRUE(Control<QPushButton>(d, "btnOk")->isEnabled()); // errors do not stop OK
            // The dialog must hide the warning at once, with no further input.
            pages->ClearErrors();
            EXPECT_TRUE(invalid->isHidden());
            EXPECT_TRUE(ClickOk(d, "btnOk"));
            return int(QDialog::Accepted);
        });
        PressEnterOn(QStringLiteral("Uks"));
        host.VerifyExpectations();
        EXPECT_EQ(host.Stored().size(), before + (c.stored ? 1 : 0));
        EXPECT_EQ(NodeById(21)->Properties()->Buffer().Data(), c.saved);
    }
}

TEST_F(TEditorsTest, EditorsOpenWithTheFocusOnTheirFirstField) {
    // Opening is kept as a function in the table because it has to wait until the expectation for
    // that dialog has been registered.
    const struct {
        const char* what;
        const char* dialog;
        const char* field;
        std::function<void()> open;
    } cases[] = {
        {"existing node", "TDLGNodeEditor", "icbType", [this] { PressEnterOn(QStringLiteral("Uks")); }},
        {"new node", "TDLGNodeEditor", "icbType",
         [this] { MenuClick(QStringLiteral("Kontroller"), "bbAddNode"); }},
        {"existing channel", "TDLGChannelEditor", "edtName",
         [this] { PressEnterOn(QStringLiteral("Kanal A")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.ExpectModal(QString::fromLatin1(c.dialog), [&](QDialog* d) {
            // The window system activates the dialog, which is when its focus is chosen.
            d->activateWindow();
            // Activation arrives as an event, so it must be processed before the focus is read.
            QApplication::processEvents();
            QWidget* focused = QApplication::focusWidget();
            EXPECT_EQ(focused, Control<QWidget>(d, c.field))
                << (focused ? focused->metaObject()->className() : "no focus");
            return int(QDialog::Rejected);
        });
        c.open();
        host.VerifyExpectations();
    }
}

// What the operator types is read the same whatever the locale; anything that is not a number with
// "," or "." is refused in the open dialog with the text it was.
TEST_F(TEditorsTest, CoordinatesTakeEitherSeparatorInAnyLocale) {
    // The default locale is shared by the whole process, so it is kept here and restored at the
    // end. The loop uses EXPECT checks, which do not leave the test early and skip the restore.
    const QLocale previous;
    // The rows mix both separators with locales that use either one. Under en_US the comma groups
    // thousands, so reading "59,437" by the locale would give 59437 instead of 59.437.
    const struct {
        const char* locale;
        const char* latitude;
        const char* longitude;
    } cases[] = {{"C", "59,437", "24.75"}, {"et_EE", "59.437", "24,75"}, {"en_US", "59,437", "24,75"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        host.ClearLog();
        host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* d) {
            auto* latitude = Control<QLineEdit>(d, "sedLatitude");
            // Only the latitude is wrong at first. The same open dialog must then accept the
            // corrected text, which shows that a refusal leaves it usable.
            latitude->setText(QStringLiteral("59;437"));
            Control<QLineEdit>(d, "sedLongitude")->setText(QString::fromLatin1(c.longitude));
            EXPECT_FALSE(ClickOk(d, "btnOk"));
            EXPECT_EQ(latitude->text(), QStringLiteral("59;437"));
            EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("\"59;437\" ei ole korrektne koordinaat!")});
            latitude->setText(QString::fromLatin1(c.latitude));
            EXPECT_TRUE(ClickOk(d, "btnOk"));
            return int(QDialog::Accepted);
        });
        PressEnterOn(QStringLiteral("Uks"));
        host.VerifyExpectations();
        // Still the one message from the refused attempt; the second OK added none.
        EXPECT_EQ(host.Errors().size(), 1);
        // From the second locale on, the node already holds these coordinates, so this checks how
        // the text was read and not that a store took place.
        EXPECT_DOUBLE_EQ(NodeById(21)->Latitude().ToDouble(), 59.437);
        EXPECT_DOUBLE_EQ(NodeById(21)->Longitude().ToDouble(), 24.75);

        // Shown again with the locale's separator, and read back unchanged: nothing is stored.
        const qsizetype stored = host.Stored().size();
        host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* d) {
            // For et_EE the field must show "59,437", for C and en_US "59.437".
            const QString separator =
                QLocale().decimalPoint() == QStringLiteral(",") ? QStringLiteral(",") : QStringLiteral(".");
            EXPECT_EQ(Control<QLineEdit>(d, "sedLatitude")->text(),
                      QStringLiteral("59") + separator + QStringLiteral("437"));
            EXPECT_TRUE(ClickOk(d, "btnOk"));
            return int(QDialog::Accepted);
        });
        PressEnterOn(QStringLiteral("Uks"));
        host.VerifyExpectations();
        EXPECT_EQ(host.Stored().size(), stored);
    }
    QLocale::setDefault(previous);
}

TEST_F(TEditorsTest, TheNodeEditorGrowsToItsModelsPagesAndOffersDefaultsOnlyWithThem) {
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [](QDialog* d) {
        auto* defaults = Control<QPushButton>(d, "btnDefaults");
        auto* pages = Control<QTabWidget>(d, "pcNode");
        // isVisibleTo(d) asks whether the button would show with the dialog, independent of the
        // dialog's own visibility.
        EXPECT_FALSE(defaults->isVisibleTo(d)); // no type, no property editor
        ChooseType(d, "AR401DI");
        EXPECT_EQ(pages->count(), 1);
        EXPECT_FALSE(defaults->isVisibleTo(d));
        ChooseType(d, "AR716E");
        EXPECT_GT(pages->count(), 1);
        EXPECT_TRUE(defaults->isVisibleTo(d));
        // Resizing and layout may be finished through queued events, so these run before the sizes
        // are compared.
        QApplication::processEvents();
        EXPECT_GE(d->width(), d->sizeHint().width());
        EXPECT_GE(d->height(), d->sizeHint().height());
        for (int i = 0; i < pages->count(); ++i) {
            QWidget* page = pages->widget(i);
            // Each page is brought to the front before it is measured, because hidden tab pages
            // need not have been laid out at their final size.
            pages->setCurrentIndex(i);
            QApplication::processEvents();
            EXPECT_GE(pages->width(), page->minimumSizeHint().width()) << i;
            // A box narrower than its own text would show it cut off, so a model's page with long
            // labels has to widen the dialog.
            for (const QCheckBox* box : page->findChildren<QCheckBox*>())
                EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()))
                    << box->text().toStdString();
        }
        // Going back to a type with a single page must hide the button again, so it follows the
        // current type and not an earlier one.
        ChooseType(d, "AR401DI");
        EXPECT_FALSE(defaults->isVisibleTo(d));
        return int(QDialog::Rejected);
    });
    MenuClick(QStringLiteral("Sõlmed"), "bbAddNode");
    host.VerifyExpectations();
}

TEST_F(TEditorsTest, TheChannelAddressSaysWhatItTakesOnTheForm) {
    host.ExpectModal(QStringLiteral("TDLGChannelEditor"), [](QDialog* d) {
        auto* address = Control<QLineEdit>(d, "edtComAddress");
        auto* hint = Control<QLabel>(d, "lblAddressHint");
        EXPECT_TRUE(hint->isVisibleTo(d));
        // Two fragments are checked, the rule and an example of line settings, so the wording
        // around them may change.
        EXPECT_TRUE(hint->text().contains(QStringLiteral("Seeriapordi number või IP aadress ja port.")));
        EXPECT_TRUE(hint->text().contains(QStringLiteral("1/9600-8-N-1")));
        // A refused address still disables OK without a message; the hint stands as it was.
        address->setText(QStringLiteral("x"));
        EXPECT_FALSE(Control<QPushButton>(d, "btOk")->isEnabled());
        EXPECT_TRUE(hint->isVisibleTo(d));
        return int(QDialog::Rejected);
    });
    MenuClick(QString(), "bbAddChannel");
    host.VerifyExpectations();
}
