// The plug-in at the keyboard: every caption of every dialog answers to a key of its own in
// either language, the card search is found with Ctrl+F, the group editor's doors move without
// the mouse and its sign-only buttons say where they go, and Delete alone on the network tree
// stays without a meaning.
#include "PluginFixture.h"

#include "core/WireNames.h"
#include "model/SoyalConst.h"
#include "network/ChannelEditor.h"
#include "network/NetworkErrorInfo.h"
#include "network/NodeEditor.h"
#include "network/SearchNet.h"
#include "network/SystemSettings.h"
#include "schedules/Delay.h"
#include "schedules/DoorSchedule.h"
#include "schedules/DoorTimezoneEditor.h"
#include "schedules/GroupDoorEditor.h"
#include "schedules/GroupEditor.h"
#include "tests/support/Mnemonics.h"
#include "ui/Bars.h"
#include "ui/TreeList.h"
#include "users/AccessEventAnalysis.h"
#include "users/CardNumberEdit.h"
#include "users/CardSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void Select(QListWidget* list, const QStringList& texts) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        if (texts.contains(list->item(i)->text())) list->item(i)->setSelected(true);
}

void SendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
}

// The next widget Tab reaches from the widget.
QWidget* NextOnTab(QWidget* from) {
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(from->window()) && w->isEnabled()) return w;
    return nullptr;
}

int CaptionCount(QWidget* window) {
    int captions = 0;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy()) ++captions;
    return captions;
}

} // namespace

// A channel with a master controller and a door of every model the node editor offers, two
// groups under the channel.
class TKeyboardTest : public TPluginTest {
protected:
    void SetUp() override {
        TPluginTest::SetUp();
        if (HasFatalFailure()) return;
        QList<TObjectRecord> objects{Channel(1, QStringLiteral("Kanal A")),
                                     Group(10, QStringLiteral("Grupp A"), 1, 1),
                                     Group(11, QStringLiteral("Grupp B"), 1, 2),
                                     Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1)};
        int id = 30;
        for (const QString& model : EditorModelNames()) {
            const quint8 index = quint8(id - 28);
            objects << (RequiresMaster(Variant(model)) ? Node(id, model, 1, model, index, 20)
                                                       : Node(id, model, 1, model, index));
            models.insert(model, id++);
        }
        host.LoadObjects(objects);
        form = SystemSettings();
        ASSERT_NE(form, nullptr);
        form->resize(900, 700);
        form->show();
        form->findChild<QTabWidget*>(QStringLiteral("pgSettings"))->setCurrentWidget(form->NetworkPage());
        GoOnline({QStringLiteral("UploadSettings"), QStringLiteral("SetDoorTimezone")},
                 {QStringLiteral("Schedule")});
        form->Tree()->ExpandAll();
    }
    void TearDown() override {
        if (form) form->hide();
    }

    TClientGroup* GroupById(int id) { return dynamic_cast<TClientGroup*>(host.SysObjects().FindById(id)); }

    // Runs open, which shows a dialog of that class as the host runs it, and checks the dialog's
    // mnemonics on every page of it, and again after during has changed it.
    void CheckDialog(const char* dialogClass, const std::function<void()>& open,
                     const std::function<void(QDialog*)>& during = {}) {
        SCOPED_TRACE(dialogClass);
        bool shown = false;
        host.ExpectModal(QString::fromLatin1(dialogClass), [&](QDialog* d) {
            shown = true;
            const auto check = [&](const QString& state) {
                for (QTabWidget* tabs : d->findChildren<QTabWidget*>())
                    for (int i = 0; i < tabs->count(); ++i) {
                        tabs->setCurrentIndex(i);
                        QApplication::processEvents();
                    }
                captions += CaptionCount(d);
                const QStringList faults = MnemonicFaults(d);
                EXPECT_TRUE(faults.isEmpty())
                    << state.toStdString() << ": " << faults.join(u'\n').toStdString();
            };
            check(QStringLiteral("as opened"));
            if (during) {
                during(d);
                check(QStringLiteral("after a change"));
            }
            return int(QDialog::Rejected);
        });
        open();
        host.VerifyExpectations();
        EXPECT_TRUE(shown);
    }

    // Every dialog of the plug-in that the form kit builds.
    void CheckEveryDialog() {
        CheckDialog("TDLGChannelEditor", [&] { EditChannelDialog(ChannelById(1)); });
        for (auto it = models.cbegin(); it != models.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            CheckDialog("TDLGNodeEditor", [&] { EditNodeDialog(NodeById(it.value()), nullptr, -1); });
        }
        // A new node's editor changes its pages with the type while it is open.
        CheckDialog(
            "TDLGNodeEditor", [&] { EditNodeDialog(nullptr, ChannelById(1), -1); },
            [&](QDialog* d) {
                auto* type = d->findChild<QComboBox*>(QStringLiteral("icbType"));
                for (int i = 0; i < type->count(); ++i) {
                    type->setCurrentIndex(i);
                    QApplication::processEvents();
                    for (QTabWidget* tabs : d->findChildren<QTabWidget*>())
                        for (int t = 0; t < tabs->count(); ++t) {
                            tabs->setCurrentIndex(t);
                            QApplication::processEvents();
                        }
                    const QStringList faults = MnemonicFaults(d);
                    EXPECT_TRUE(faults.isEmpty())
                        << type->currentText().toStdString() << ": " << faults.join(u'\n').toStdString();
                }
            });
        CheckDialog("TDLGGroupEditor", [&] { EditGroupDialog(GroupById(10)); });
        CheckDialog("TDLGGroupDoorEditor", [&] { TDLGGroupDoorEditor(TGroupDoorRow::NewRecord(30)).Ask(); });
        CheckDialog("TDLGDelay", [&] {
            int seconds = 5;
            TDLGDelay::Ask(QStringLiteral("\"Uks\""), seconds);
        });
        CheckDialog("TDLGDoorSchedule", [&] { TDLGDoorSchedule(NodeById(models.first())).Show(); });
        CheckDialog("TDLGSeachNet", [&] { TDLGSeachNet::Execute(ChannelById(1)); });
        for (const QString& model : {QStringLiteral("AR721H"), QStringLiteral("AR725E")})
            if (models.contains(model))
                CheckDialog("TDLGDoorTimezoneEditor",
                            [&] { EditDoorTimezone(NodeById(models.value(model))); });
        // The activity log's dialogs, each on the row its query answers.
        host.Service().OnQuery(QString(WireNames::Query::GetNetworkError), [](const QList<Variant>&) {
            return TQueryResult{1,
                                4,
                                {Variant(QStringLiteral("05.01.2027 10:15")), Variant(QStringLiteral("Viga")),
                                 Variant(4), Variant(QStringLiteral("lisa"))}};
        });
        host.Service().OnQuery(QString(WireNames::Query::AnalyzeCardEvent), [](const QList<Variant>&) {
            const TCardEventFacts facts{true,  Variant(4), Variant(1), Variant::Null(),
                                        false, Variant(1), Variant(1), false};
            return TQueryResult{1, TCardEventFacts::Columns, facts.Row()};
        });
        CheckDialog("TErrorInfoDialog", [&] { ShowNetworkErrorInfo(1); });
        CheckDialog("TDLGAccessEventInfo", [&] { ShowAccessEventInfo(1); });
    }

    QMap<QString, int> models;
    TSystemSettings* form = nullptr;
    int captions = 0;
};

// One walk over every dialog, in Estonian and in English: each caption of a field has a
// mnemonic, and no two captions, buttons or tabs of a window share one.
TEST_F(TKeyboardTest, EveryCaptionOfEveryDialogHasAMnemonicOfItsOwnInEitherLanguage) {
    CheckEveryDialog();
    QTranslator plugin, ui;
    ASSERT_TRUE(plugin.load(QStringLiteral(":/i18n/soyal_en.qm")));
    ASSERT_TRUE(ui.load(QStringLiteral(":/i18n/veskora_ui_en.qm")));
    QCoreApplication::installTranslator(&plugin);
    QCoreApplication::installTranslator(&ui);
    CheckEveryDialog();
    QCoreApplication::removeTranslator(&ui);
    QCoreApplication::removeTranslator(&plugin);
    // The walk saw the dialogs' captions, not empty windows.
    EXPECT_GE(captions, 2 * 60);
}

// "<" and ">" say which group they go to, to a screen reader as in their hint.
TEST_F(TKeyboardTest, TheGroupButtonsNameTheGroupTheyGoTo) {
    TDLGGroupEditor dialog;
    dialog.LoadGroup(GroupById(10));
    auto* previous = dialog.findChild<QPushButton*>(QStringLiteral("btPrevious"));
    auto* next = dialog.findChild<QPushButton*>(QStringLiteral("btNext"));
    ASSERT_TRUE(previous && next);
    EXPECT_EQ(previous->text(), QStringLiteral("<"));
    EXPECT_EQ(previous->accessibleName(), QStringLiteral("Eelmine grupp"));
    EXPECT_EQ(next->accessibleName(), QStringLiteral("Järgmine grupp: Grupp B"));
    // Moving on names the new neighbours.
    dialog.NextGroup();
    EXPECT_EQ(dialog.Group(), GroupById(11));
    EXPECT_EQ(previous->accessibleName(), QStringLiteral("Eelmine grupp: Grupp A"));
    EXPECT_EQ(previous->toolTip(), previous->accessibleName());
    EXPECT_EQ(next->accessibleName(), QStringLiteral("Järgmine grupp"));
}

// Ctrl and the arrow towards the other list move the selected doors there, the buttons under
// the lists do the same and Tab reaches each after its list; the save writes what was moved.
TEST_F(TKeyboardTest, DoorsMoveBetweenTheGroupsListsWithoutTheMouse) {
    const QString door = models.firstKey();
    const QString other = models.lastKey();
    TDLGGroupEditor dialog;
    dialog.LoadGroup(GroupById(10));
    TGroupDoorList* group = dialog.GroupItems();
    TGroupDoorList* system = dialog.SystemItems();
    ASSERT_TRUE(Texts(group).isEmpty());
    ASSERT_TRUE(Texts(system).contains(door));

    Select(system, {door, other});
    SendKey(system, Qt::Key_Right, Qt::ControlModifier); // away from the group's list: nothing
    EXPECT_TRUE(Texts(group).isEmpty());
    SendKey(system, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Texts(group), (QStringList{door, other}));
    EXPECT_FALSE(Texts(system).contains(door));

    Select(group, {other});
    SendKey(group, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Texts(group), (QStringList{door, other}));
    SendKey(group, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Texts(group), QStringList{door});
    EXPECT_TRUE(Texts(system).contains(other));

    auto* add = dialog.findChild<QPushButton*>(QStringLiteral("btAddDoors"));
    auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("btRemoveDoors"));
    ASSERT_TRUE(add && remove);
    Select(group, {door});
    remove->click();
    EXPECT_TRUE(Texts(group).isEmpty());
    Select(system, {other});
    add->click();
    EXPECT_EQ(Texts(group), QStringList{other});

    dialog.show();
    EXPECT_EQ(NextOnTab(group), remove);
    EXPECT_EQ(NextOnTab(remove), system);
    EXPECT_EQ(NextOnTab(system), add);
    dialog.hide();

    const qsizetype before = host.Stored().size();
    dialog.Save();
    ASSERT_EQ(host.Stored().size(), before + 1);
    TCustomGroup stored;
    TBufferProtocol params(host.Stored().last().Params);
    stored.ReadParams(params);
    ASSERT_EQ(stored.DoorCount(), 1);
    EXPECT_EQ(stored.Door(0).DoorId, models.value(other));
}

// Ctrl+F anywhere in the window that shows the users bar puts the typing into the card search.
TEST_F(TKeyboardTest, CtrlFGoesToTheCardSearch) {
    QToolBar* bar = host.ToolBar(QStringLiteral("Toolbars.UsersPluginItems"));
    auto* item = qobject_cast<QWidgetAction*>(FindBarItem(bar, QStringLiteral("edCardSearch")));
    ASSERT_NE(item, nullptr);
    auto* field = qobject_cast<TCardSearchField*>(item->defaultWidget());
    ASSERT_NE(field, nullptr);
    field->SetEditText(QStringLiteral("101001"));

    QWidget* barParent = bar->parentWidget();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(bar);
    auto* elsewhere = new QLineEdit(&window);
    layout->addWidget(elsewhere);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), field->Editor());
    EXPECT_EQ(field->Editor()->selectedText(), QStringLiteral("101001"));
    window.hide();
    bar->setParent(barParent);
}

// The keys as the operator presses them, through the window's shortcuts: Delete alone on the
// network tree does nothing, Ctrl+Delete still asks.
TEST_F(TKeyboardTest, DeleteAloneOnTheNetworkTreeDoesNothing) {
    TVeskoraTreeList* tree = form->Tree();
    TLinkedTreeNode* row = nullptr;
    for (TTreeRowIterator it(tree); *it; ++it)
        if ((*it)->text(NetworkColumn::Object) == QLatin1String("Kontroller")) row = *it;
    ASSERT_NE(row, nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    tree->setFocus();
    tree->setCurrentItem(row);
    const qsizetype stored = host.Stored().size();
    host.ClearLog();
    for (const int key : {int(Qt::Key_Delete), int(Qt::Key_F5), int(Qt::Key_F2)}) {
        QTest::keyClick(tree, Qt::Key(key));
        EXPECT_TRUE(host.Prompts().isEmpty()) << key;
    }
    EXPECT_EQ(host.Stored().size(), stored);
    host.ExpectConfirm(QStringLiteral("Kustutada sõlm \"Kontroller\"?"), false);
    QTest::keyClick(tree, Qt::Key_Delete, Qt::ControlModifier);
    host.VerifyExpectations();
    EXPECT_EQ(host.Stored().size(), stored);
}
