// The network search wizard against the test host: its pages, rules, the result tree and the
// nodes it adds.
#include "PluginFixture.h"

#include "core/SysObjectList.h"
#include "model/AccessCommands.h"
#include "network/SearchNet.h"
#include "ui/TreeList.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

using C = TDLGSeachNet;

// Serialises a reply with the reply type's own Write, so the fake service hands the wizard the
// same bytes a service would and the wizard's reading of them is tested too.
QByteArray Reply(const TSearchNetReply& reply) {
    TBufferProtocol b;
    reply.Write(b);
    return b.Data();
}

} // namespace

// The channel of the network window's test: an AR716E "Kontroller" at 1 with "Uks" at 1 under it,
// and an AR725E "Välisuks" at 2.
class TSearchNetTest : public TPluginTest {
protected:
    // The order matters: the objects and the command handler must be in place before the wizard is
    // made for channel 1, and tests start with the wizard shown on its first page.
    void SetUp() override {
        TPluginTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // rest would run on a host that was not set up.
        if (HasFatalFailure()) return;
        host.LoadObjects({Channel(1, QStringLiteral("Kanal A")),
                          Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
                          Node(21, QStringLiteral("Uks"), 1, QStringLiteral("AR721H"), 1, 20),
                          Node(22, QStringLiteral("Välisuks"), 1, QStringLiteral("AR725E"), 2),
                          Channel(2, QStringLiteral("Kanal B")),
                          Node(30, QStringLiteral("Uks 9"), 2, QStringLiteral("AR725E"), 9)});
        GoOnline({QStringLiteral("SearchNet"), QStringLiteral("UploadCancel")});
        // One command serves two purposes: with Start set it begins the search and gets an empty
        // acknowledgement, otherwise it fetches what answered. The lambda reads the results member
        // at the moment of the call, so a test may fill it any time before the fetch.
        host.Service().OnCommand(QStringLiteral("SearchNet"), [this](const QByteArray& payload) {
            TBufferProtocol in(payload);
            return TSearchNetCommand::Read(in).Start ? Reply({true, {}}) : Reply(results);
        });
        wizard = std::make_unique<TDLGSeachNet>(ChannelById(1));
        wizard->show();
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, when the wizard may not exist
    // yet, hence the check before hiding it.
    void TearDown() override {
        if (wizard) wizard->hide();
        wizard.reset();
    }

    // Fatal assertions need a void function, so a missing field is only recorded as a failure and
    // null is still returned; the caller's next use of it would then crash.
    template <class T> T* Field(const char* name) const {
        T* field = wizard->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(field, nullptr) << name;
        return field;
    }

    // Starts the search and ends it with the results.
    void Search(const QList<TSearchNetRecord>& records, int channelId = 1) {
        // Stored before the search starts, because the handler hands this member out at the fetch.
        // The false marks the reply as one that no longer says the search is running.
        results = {false, records};
        wizard->GoNext();
        ASSERT_EQ(wizard->CurrentPage(), C::tsPage2);
        // Status 3 ends the search, but the wizard fetches only after the notification is over, so
        // EventsDone and a turn of the event loop are both needed before page 3 shows. A fatal
        // failure here leaves only Search, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        host.DeliverStatus(channelId, ChannelStatus(3));
        host.EventsDone();
        QApplication::processEvents();
        ASSERT_EQ(wizard->CurrentPage(), C::tsPage3);
    }

    TLinkedTreeNode* Row(const QString& name) const {
        // Walks parents and children alike and stops at the first match, so where two rows share a
        // name the later one can't be reached this way.
        for (TTreeRowIterator it(wizard->Tree()); *it; ++it)
            if ((*it)->text(C::tlcName) == name) return *it;
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }

    QStringList Rows() const {
        QStringList rows;
        // Each row becomes one string: a two-space indent for a child, then name, index, type and
        // check state. "  Uks 1-3|3|AR721H|2" is a child at index 3 whose box is checked, as
        // Qt::Checked is 2.
        for (TTreeRowIterator it(wizard->Tree()); *it; ++it)
            rows << QStringLiteral("%1%2|%3|%4|%5")
                        .arg((*it)->parent() ? QStringLiteral("  ") : QString(), (*it)->text(C::tlcName),
                             (*it)->data(C::tlcNodeIdx, Qt::DisplayRole).toString(), (*it)->text(C::tlcType))
                        .arg(int((*it)->checkState()));
        return rows;
    }

    TSearchNetReply results;
    // Some tests replace it with a wizard of their own; the new one is constructed before the
    // assignment destroys the old one.
    std::unique_ptr<TDLGSeachNet> wizard;
};

TEST_F(TSearchNetTest, TheAddressRangeKeepsFirstBelowLastAndSelectsTheRangeSearch) {
    auto* first = Field<QSpinBox>("sedStart");
    auto* last = Field<QSpinBox>("sedFinish");
    auto* range = Field<QRadioButton>("rbSearchRange");
    EXPECT_TRUE(Field<QRadioButton>("rbSearchFirst")->isChecked());
    EXPECT_EQ(first->maximum(), 250);
    EXPECT_EQ(last->maximum(), 254);
    // The first address at its maximum pushes the last one up to 251, and touching either field
    // also moves the choice to the range search.
    first->setValue(250);
    EXPECT_EQ(last->value(), 251);
    EXPECT_TRUE(range->isChecked());
    // Put back to the other choice so that the next edit has to select the range search again by
    // itself.
    Field<QRadioButton>("rbSearchFirst")->setChecked(true);
    last->setValue(100);
    EXPECT_EQ(first->value(), 99);
    EXPECT_TRUE(range->isChecked());
    // Here the rule of first below last gives way: 1 - 1 would be 0, the field's lowest value is
    // 1, and so both ends become 1.
    last->setValue(1);
    EXPECT_EQ(first->value(), 1) << "the spin edit stops at its lowest";
}

// Each prefix is tried at its longest, one over it and empty. The sub-node prefix may have 52
// characters, four fewer than the other two.
TEST_F(TSearchNetTest, NextNeedsThreePrefixesWithinTheirLimits) {
    auto* controller = Field<QLineEdit>("edtPrefixController");
    auto* subnode = Field<QLineEdit>("edtPrefixSubnode");
    auto* node = Field<QLineEdit>("edtPrefixNode");
    const struct {
        QLineEdit* Field;
        int Length;
        bool Next;
    } cases[] = {
        {controller, 56, true}, {controller, 57, false}, {controller, 0, false},
        {subnode, 52, true},    {subnode, 53, false},    {subnode, 0, false},
        {node, 56, true},       {node, 57, false},       {node, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field->objectName().toStdString() + " " + std::to_string(c.Length));
        // Every case starts from three valid prefixes and puts its field back afterwards, so a
        // disabled button can be due only to the field under test.
        const QString before = c.Field->text();
        // The letter takes two bytes in UTF-8, so 56 of them passing shows that the limit counts
        // characters and not encoded bytes.
        c.Field->setText(QString(c.Length, u'ä'));
        EXPECT_EQ(wizard->NextButton()->isEnabled(), c.Next);
        c.Field->setText(before);
        EXPECT_TRUE(wizard->NextButton()->isEnabled());
    }
}

TEST_F(TSearchNetTest, ASearchSendsItsRangeFollowsTheProgressAndNamesWhatAnswered) {
    EXPECT_EQ(wizard->Task(), QStringLiteral("Määra otsingu parameetrid"));
    EXPECT_FALSE(wizard->BackButton()->isEnabled());
    Field<QSpinBox>("sedStart")->setValue(3);
    Field<QSpinBox>("sedFinish")->setValue(12);
    wizard->GoNext();
    ASSERT_EQ(wizard->CurrentPage(), C::tsPage2);
    // The payload is the channel id in four bytes, low byte first, then the start flag and the two
    // addresses of one byte each: 12 is 0c.
    EXPECT_EQ(host.Service().Payload(QStringLiteral("SearchNet")).Data().toHex(' '),
              QByteArray("01 00 00 00 01 03 0c")); // channel 1, start, 3 to 12
    EXPECT_EQ(wizard->Task(), QStringLiteral("Palun oota kuni otsing toimub"));
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    EXPECT_FALSE(wizard->BackButton()->isEnabled());

    // State 6 is a search under way, here with 4 of 10 done; the two numbers go straight to the
    // bar's value and maximum.
    host.DeliverStatus(1, ChannelStatus(6, 4, 10));
    host.EventsDone();
    auto* progress = Field<QProgressBar>("pbSearch");
    EXPECT_EQ(progress->maximum(), 10);
    EXPECT_EQ(progress->value(), 4);

    // A sub-node before any top-level row is one itself; an AR716E takes the controller prefix.
    results = {
        false,
        {{4, 2, 33}, {1, 0, 3}, {1, 1, 33}, {1, 3, 33}, {5, 0, 33}, {5, 3, 34}, {2, 0, 19}, {6, 0, 250}}};
    // The end of the search is reported without ending the notification, so the wizard must stay
    // on page 2 and the start must still be the only command sent.
    host.DeliverStatus(1, ChannelStatus(3));
    EXPECT_EQ(wizard->CurrentPage(), C::tsPage2) << "the fetch waits for the notification to end";
    EXPECT_EQ(host.Service().Count(QStringLiteral("SearchNet")), 1);
    host.EventsDone();
    QApplication::processEvents();
    ASSERT_EQ(wizard->CurrentPage(), C::tsPage3);
    // The second SearchNet is the fetch: the same layout with the start flag and both addresses
    // zero.
    EXPECT_EQ(host.Service().Payload(QStringLiteral("SearchNet"), 1).Data().toHex(' '),
              QByteArray("01 00 00 00 00 00 00")); // channel 1, fetch
    EXPECT_EQ(wizard->Task(), QStringLiteral("Redigeeri tulemused ja märgi sõlmed mida lisada"));
    EXPECT_EQ(wizard->NextButton()->text(), QStringLiteral("Valmis"));
    EXPECT_TRUE(wizard->BackButton()->isEnabled());
    // Configured nodes show their names with a grey box (1: PartiallyChecked).
    EXPECT_EQ(Rows(), QStringList({"Uks 4|4|AR721H|2", "Kontroller|1|AR716E|1", "  Uks|1|AR721H|1",
                                   "  Uks 1-3|3|AR721H|2", "Uks 5|5|AR721H|2", "  Uks 5-3|3|AR721H-Mifare|2",
                                   "Välisuks|2|AR829E|1", "Uks 6|6|Tundmatu seadme tüüp (250)|2"}));
    // The answering device has another type than the configured node at address 2. The type column
    // shows what answered, the name stays the configured one, and the state names the configured
    // type.
    EXPECT_EQ(Row(QStringLiteral("Välisuks"))->text(C::tlcState),
              QStringLiteral("Seadistatud tüübiga AR725E"));
    EXPECT_EQ(Row(QStringLiteral("Kontroller"))->text(C::tlcState), QStringLiteral("Seadistatud"));
    EXPECT_EQ(Row(QStringLiteral("Uks 5"))->text(C::tlcState), QStringLiteral("Uus"));
    // A range search lists the configured nodes of its range that were silent: none here.
    EXPECT_EQ(Field<QListWidget>("lstSilent")->count(), 0);
    // A new controller's row opens by itself, so that the sub-nodes found under it are seen
    // without a click.
    EXPECT_TRUE(wizard->Tree()->isExpanded(wizard->Tree()->indexFromItem(Row(QStringLiteral("Uks 5")))));
    // A configured node's row is read-only, its box too.
    EXPECT_FALSE(wizard->Tree()->CanEdit(Row(QStringLiteral("Kontroller")), C::tlcName));
    // The box is locked as well as the name: the node exists already, so it can't be chosen for
    // adding.
    EXPECT_FALSE(wizard->Tree()->CanEdit(Row(QStringLiteral("Kontroller")), C::tlcAdd));
    EXPECT_TRUE(wizard->Tree()->CanEdit(Row(QStringLiteral("Uks 5")), C::tlcDescription));

    // Back leads to page 1 for another search.
    wizard->GoBack();
    EXPECT_EQ(wizard->CurrentPage(), C::tsPage1);
}

TEST_F(TSearchNetTest, SilentNodesOfTheRangeAreListedApart) {
    // Editing the last address also selects the range search, and the silent nodes are worked out
    // for that range, 1 to 2.
    Field<QSpinBox>("sedFinish")->setValue(2);
    ASSERT_NO_FATAL_FAILURE(Search({{1, 0, 3}}));
    auto* silent = Field<QListWidget>("lstSilent");
    // Only address 1 itself answered. The sub-node is written with its controller's address in
    // front, 1-1, and the top-level node with its own address alone.
    ASSERT_EQ(silent->count(), 2);
    EXPECT_EQ(silent->item(0)->text(), QStringLiteral("Uks (1-1, AR721H)"));
    EXPECT_EQ(silent->item(1)->text(), QStringLiteral("Välisuks (2, AR725E)"));
}

TEST_F(TSearchNetTest, ANameInTheTreeOnceAndANodeOfTheSiteAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Search({{1, 0, 3}, {1, 3, 33}, {9, 0, 134}}));
    TVeskoraTreeList* tree = wizard->Tree();
    TLinkedTreeNode* row = Row(QStringLiteral("Uks 1-3"));
    ASSERT_TRUE(row);
    const QModelIndex name = tree->indexFromItem(row, C::tlcName);
    // The edit goes through the model as a user's would: a name already in the tree makes setData
    // return false, reports one error and leaves the old text.
    EXPECT_FALSE(tree->model()->setData(name, QStringLiteral("Kontroller"), Qt::EditRole));
    EXPECT_EQ(row->text(C::tlcName), QStringLiteral("Uks 1-3"));
    ASSERT_EQ(host.Errors().size(), 1);
    EXPECT_EQ(host.Errors().constLast(), QStringLiteral("Sõlm \"Kontroller\" on juba olemas"));
    EXPECT_TRUE(tree->model()->setData(name, QStringLiteral("Trepp"), Qt::EditRole));
    EXPECT_EQ(row->text(C::tlcName), QStringLiteral("Trepp"));

    // "Uks 9" is a node of another channel: nothing is created, the row's name is to be edited.
    wizard->GoNext();
    // Names are compared with the nodes of the whole site and not just of this channel. The first
    // refusal stops the whole batch, so the renamed "Trepp" is not stored either.
    EXPECT_EQ(host.Errors().constLast(), QStringLiteral("Sõlm \"Uks 9\" on juba olemas"));
    EXPECT_TRUE(host.StoredBatches().isEmpty());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(tree->currentItem(), Row(QStringLiteral("Uks 9")));
}

TEST_F(TSearchNetTest, FinishAddsTheCheckedNewRowsInOneBatchWithTheirMasters) {
    // Of six records two are configured already, 1 and 1-1, and one gets unchecked below, which
    // leaves 1-3, 5 and 5-9: the three objects of the batch.
    ASSERT_NO_FATAL_FAILURE(Search({{1, 0, 3}, {1, 1, 33}, {1, 3, 33}, {5, 0, 3}, {5, 9, 51}, {6, 0, 33}}));
    Row(QStringLiteral("Uks 6"))->setCheckState(Qt::Unchecked);
    Row(QStringLiteral("Kontroller 5"))->setText(C::tlcDescription, QStringLiteral("Teine korrus"));
    const int before = host.SysObjects().Count();
    wizard->GoNext();
    ASSERT_TRUE(host.Errors().isEmpty()) << host.Errors().join('\n').toStdString();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(host.StoredBatches(), QList<int>({3}));
    EXPECT_EQ(host.SysObjects().Count(), before + 3);
    // The lookup is by name and object class; dynamic_cast turns a missing object into null, which
    // the check on "Uks 6" relies on.
    const auto node = [&](const char* name) {
        return dynamic_cast<TClientNode*>(
            host.SysObjects().FindByName(QString::fromUtf8(name), QStringLiteral("Node")));
    };
    TClientNode* door = node("Uks 1-3");
    TClientNode* controller = node("Kontroller 5");
    TClientNode* sub = node("Uks 5-9");
    ASSERT_TRUE(door && controller && sub);
    EXPECT_EQ(door->MasterId().ToInt(), 20) << "under the configured controller";
    EXPECT_EQ(door->Index(), 3);
    EXPECT_EQ(door->NodeType(), QStringLiteral("AR721H"));
    EXPECT_EQ(door->ChannelId(), 1);
    EXPECT_TRUE(door->Enabled());
    // The sub-node's master had no id before this batch, so the link has to use the id the
    // controller gets in it.
    EXPECT_EQ(sub->MasterId().ToInt(), controller->Id()) << "under the controller of the same batch";
    EXPECT_FALSE(controller->HasMasterId());
    EXPECT_EQ(controller->Description().ToString(), QStringLiteral("Teine korrus"));
    EXPECT_EQ(sub->NodeType(), QStringLiteral("AR725H"));
    // The id of the stored node is written back to its row.
    EXPECT_EQ(Row(QStringLiteral("Uks 5-9"))->data(C::tlcNodeId, Qt::DisplayRole).toInt(), sub->Id());
    EXPECT_EQ(node("Uks 6"), nullptr);
}

TEST_F(TSearchNetTest, AConflictIsMarkedAndAskedAboutBeforeItIsAdded) {
    ASSERT_NO_FATAL_FAILURE(Search({{7, 0, 33}, {7, 0, 134}}));
    ASSERT_EQ(wizard->Tree()->topLevelItemCount(), 2);
    EXPECT_TRUE(wizard->IsConflict(wizard->Tree()->topLevelItem(0)));
    EXPECT_EQ(wizard->Tree()->topLevelItem(1)->text(C::tlcState),
              QStringLiteral("Konflikt: aadressil vastas 2 seadet"));
    // The two rows need different names, or the finish would be refused for the name before the
    // conflict is asked about.
    wizard->Tree()->topLevelItem(1)->setText(C::tlcName, QStringLiteral("Uks 7 teine"));
    // Only one question is expected, as the first "no" ends the finish with nothing stored and the
    // wizard still open.
    host.ExpectConfirm(QStringLiteral("Aadressil 7 vastas mitu seadet"), false);
    wizard->GoNext();
    EXPECT_TRUE(host.StoredBatches().isEmpty());
    EXPECT_TRUE(wizard->isVisible());
    // Both conflicting rows are checked, so accepting takes one confirmation for each;
    // VerifyExpectations then shows that both were asked.
    host.ExpectConfirm(QStringLiteral("Aadressil 7 vastas mitu seadet"), true);
    host.ExpectConfirm(QStringLiteral("Aadressil 7 vastas mitu seadet"), true);
    wizard->GoNext();
    EXPECT_EQ(host.StoredBatches(), QList<int>({2}));
    host.VerifyExpectations();
}

TEST_F(TSearchNetTest, CancelWhileSearchingCancelsTheSearchAndOnPageOneSendsNothing) {
    // Nothing has been started on page 1, so closing there must not send a cancel to the channel.
    wizard->CancelButton()->click();
    EXPECT_EQ(host.Service().Count(QStringLiteral("UploadCancel")), 0);

    wizard = std::make_unique<TDLGSeachNet>(ChannelById(1));
    wizard->show();
    wizard->GoNext();
    host.DeliverStatus(1, ChannelStatus(6, 1, 254));
    host.EventsDone();
    wizard->CancelButton()->click();
    ASSERT_EQ(host.Service().Count(QStringLiteral("UploadCancel")), 1);
    // The cancel carries only the channel id, four bytes with the low byte first.
    EXPECT_EQ(host.Service().Payload(QStringLiteral("UploadCancel")).Data().toHex(), QByteArray("01000000"));
    // Closed, it no longer follows the channel.
    host.DeliverStatus(1, ChannelStatus(3));
    host.EventsDone();
    QApplication::processEvents();
    // The one SearchNet is the start; an end of search reported after closing must not trigger the
    // fetch.
    EXPECT_EQ(host.Service().Count(QStringLiteral("SearchNet")), 1);
}

TEST_F(TSearchNetTest, TheDefaultPrefixesNameAControllerADoorAndItsSubNode) {
    // Channel 2 has nothing configured at these addresses.
    wizard = std::make_unique<TDLGSeachNet>(ChannelById(2));
    wizard->show();
    // The status has to be delivered for channel 2, the one this wizard was made for, or the
    // search would never end.
    ASSERT_NO_FATAL_FAILURE(Search({{1, 0, 3}, {5, 0, 33}, {5, 3, 33}}, 2));
    EXPECT_EQ(Rows(), QStringList({"Kontroller 1|1|AR716E|2", "Uks 5|5|AR721H|2", "  Uks 5-3|3|AR721H|2"}));
}
