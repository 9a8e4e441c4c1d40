// The card privileges frame: the privilege section read, edited through the tree and the grid,
// and written back; a frame never shown answers as a shown one does.
#include "users/CardGroupEditor.h"
#include "PluginFixture.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/UserInfo.h"
#include "ui/Bars.h"
#include "ui/GridView.h"
#include "ui/TreeList.h"
#include "users/CardPrivileges.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

using TLoad = TCardPrivileges::TLoad;

// Builds one loaded group entry by position: id, given by the user groups, held by the user
// groups, checked. G(12, false, false, true) is a group checked by the card itself; G(13, true,
// true, true) is one that follows the user groups. Neighbouring bools swap without a compile
// error, so keep the order in step with TPrivilegeGroup.
TPrivilegeGroup G(qint32 id, bool byGroup, bool inGroup, bool checked) {
    return {id, byGroup, inGroup, checked};
}
// Builds one loaded override by position. Mode 1 allows and 0 denies; onUser tells whether the
// card itself stores it. O(101, 1, false, false, true) is the card's own permission, O(201, 1,
// true, true, false) comes from the user groups alone.
TPrivilegeOverride O(qint32 door, quint8 mode, bool byGroup, bool inGroup, bool onUser) {
    return {door, mode, byGroup, inGroup, onUser};
}

// Turns a section into the input a frame is constructed from. Writing leaves the position at the
// end, so the buffer is rewound before it is handed out; otherwise the reader would find nothing
// left to read.
TBufferProtocol SectionBytes(const TPrivilegeSection& s) {
    TBufferProtocol b;
    s.Write(b);
    b.Rewind();
    return b;
}

// The bytes a frame would save now. Tests compare these rather than single fields, so the order of
// the records counts as well as their content.
QByteArray Written(const TDLGCardGroupEditor& frame) {
    TBufferProtocol b;
    frame.PrivilegeChanges().Write(b);
    return b.Data();
}

// The expected side of the comparison with Written: the same Write on a change set made by hand,
// so a test need not know the byte layout.
QByteArray Bytes(const TPrivilegeChanges& c) {
    TBufferProtocol b;
    c.Write(b);
    return b.Data();
}

} // namespace

// Two channels with groups and doors, a group without a channel, a controller that is no door.
class CardGroupEditorTest : public TPluginTest {
protected:
    // Makes a group record whose parameters carry its channel and doors. A channelId of 0 gives a
    // group without a channel, and a door id need not belong to an object: group 12 lists 999,
    // which no test object has.
    static TObjectRecord GroupOf(int id, const QString& name, int channelId, bool isDefault,
                                 const QList<qint32>& doors) {
        TCustomGroup g;
        g.SetChannelId(channelId);
        // The index is a quint8; the remainder keeps it in range for larger ids too. The ids used
        // here, 11 to 16, pass through unchanged.
        g.SetIndex(quint8(id % 100));
        g.SetIsDefault(isDefault);
        for (qint32 d : doors) {
            TGroupDoor door;
            door.DoorId = d;
            g.UpdateDoor(door);
        }
        return {QStringLiteral("Group"), QStringLiteral("Grupp"), 1, id, name, true, Params(g)};
    }
    // Loads the objects the tests share. Their order matters: layouts, door lists and written
    // group orders are expected in terms of it. Groups 11 and 13 are the defaults that have a
    // channel; 15 is a default without one, and 103 is the node that must not be offered as a
    // door.
    void SetUp() override {
        TPluginTest::SetUp();
        host.LoadObjects(QList<TObjectRecord>{
            Channel(1, QStringLiteral("Kanal A")),
            Channel(2, QStringLiteral("Kanal B")),
            Node(101, QStringLiteral("Uks 1"), 1, QStringLiteral("AR725E"), 1),
            Node(102, QStringLiteral("Uks 2"), 1, QStringLiteral("AR721H"), 2),
            Node(103, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 3),
            Node(201, QStringLiteral("Uks 3"), 2, QStringLiteral("AR725E"), 1),
            GroupOf(11, QStringLiteral("Peauks"), 1, true, {101, 102}),
            GroupOf(12, QStringLiteral("Ladu"), 1, false, {102, 999}),
            GroupOf(13, QStringLiteral("Kontor"), 2, true, {201}),
            GroupOf(14, QStringLiteral("Garaaž"), 2, false, {}),
            GroupOf(15, QStringLiteral("Kanalita"), 0, true, {}),
        });
    }

    // Makes a frame as the user page would, with or without a loaded section. A null section
    // passes a null buffer, which differs from an empty section. With build false the tree is not
    // made, so a test can act on the frame before EnsureBuilt.
    std::unique_ptr<TDLGCardGroupEditor> Frame(const TPrivilegeSection* section, bool newRecord = false,
                                               bool userGroupMode = false, bool build = true) {
        // The buffer lives only until this method returns, so the frame has to read its section in
        // the constructor. The AtEnd check right after construction holds it to that, and also
        // catches a reader and a writer that disagree on length.
        TBufferProtocol bytes = section ? SectionBytes(*section) : TBufferProtocol();
        auto frame = std::make_unique<TDLGCardGroupEditor>(
            nullptr, QStringLiteral("Kaardi õigused"), userGroupMode, newRecord, section ? &bytes : nullptr);
        if (section) {
            EXPECT_TRUE(bytes.AtEnd()) << "the frame reads its section whole";
        }
        if (build) frame->EnsureBuilt();
        return frame;
    }

    // Finds the first row, in tree order, that stands for an object. A door can hang under several
    // groups, as 102 does under 11 and 12, and then the first one is returned. Null means the row
    // is not in the tree, which is also the answer for a door whose group has not made its door
    // rows yet.
    static TLinkedTreeNode* RowOf(TDLGCardGroupEditor& frame, int objectId) {
        TLinkedTreeNode* found = nullptr;
        frame.PrivilegesTree()->ForEachRow([&](TLinkedTreeNode* row) {
            if (!found && row->Object() && row->Object()->Id() == objectId) found = row;
        });
        return found;
    }
    // A user's click on the row's check box.
    static void Click(TDLGCardGroupEditor& frame, TLinkedTreeNode* row) {
        TVeskoraTreeList* tree = frame.PrivilegesTree();
        // The click goes through the tree's model with the check state role, not straight to
        // TCardPrivileges, so the frame's own reaction to a changed check is part of what the
        // tests cover.
        const QModelIndex index = tree->indexFromItem(row, 0);
        // A partly checked row counts as not checked, so a click on such a channel asks for
        // Checked. The state asked for is not always the one the row ends with: a group that
        // follows its user groups is sent Unchecked and stays checked as the card's own.
        const int next = row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        ASSERT_TRUE(tree->model()->setData(index, next, Qt::CheckStateRole));
    }
    // The top-level rows' texts, and under each channel row its groups' texts.
    static QStringList Layout(TDLGCardGroupEditor& frame) {
        QStringList out;
        TVeskoraTreeList* tree = frame.PrivilegesTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            TLinkedTreeNode* top = tree->topLevelItem(i);
            QString line = top->text(0);
            // Tells a channel row from a group row by its children: groups can be checked, doors
            // cannot. With grouping off a group is a top-level row, and even with its doors made
            // it is listed by its name alone.
            if (top->IsCheckable() && top->childCount() && top->child(0)->IsCheckable()) {
                QStringList groups;
                for (int c = 0; c < top->childCount(); ++c)
                    groups << top->child(c)->text(0);
                line += QStringLiteral(": ") + groups.join(QLatin1Char(','));
            }
            out << line;
        }
        return out;
    }
    // Makes the query for card counts per channel available to the plugin and answers it from
    // count. The function is called again for each query, so a test that captures its counts by
    // reference can change them later and see the new values; those counts must outlive the
    // queries.
    void OfferCardCounts(std::function<int(int channelId)> count) {
        const QString name(WireNames::Query::ChannelCardCounts);
        TAccessInfo access;
        access.SetClass(TAccessInfo::Kind::Query, 1, name, 2);
        host.SetCurrentUser({1, QStringLiteral("operaator"), 2});
        host.SetServiceStatus(true, {}, {}, 2, access);
        plugin->SetServiceQueries({name});
        host.Service().OnQuery(name, [count](const QList<Variant>& params) {
            TQueryResult r;
            r.Columns = 2;
            // A query without parameters asks for both channels, one with a parameter for that
            // channel only. The values go in flat, row after row: counts of 7 and 15000 give 1, 7,
            // 2, 15000 with two rows of two columns.
            for (int channel : params.isEmpty() ? QList<int>{1, 2} : QList<int>{params[0].ToInt()}) {
                r.Values << Variant(channel) << Variant(count(channel));
                ++r.Rows;
            }
            return r;
        });
    }
};

// Checks which groups start checked for the four combinations of a new or saved card with or
// without entries, and then that door rows are made only when they are needed.
TEST_F(CardGroupEditorTest, TheTreeStartsFromTheDefaultGroupsOrFromTheLoadedEntries) {
    const TPrivilegeSection loaded{{G(12, false, false, true), G(13, true, true, true),
                                    G(77, false, false, true), G(15, false, false, true)},
                                   {}};
    const struct {
        const char* What;
        bool NewRecord;
        const TPrivilegeSection* Section;
        QList<int> Checked;
    } cases[] = {
        {"new card: the default groups", true, nullptr, {11, 13}},
        {"saved card without entries: none", false, nullptr, {}},
        // Unknown groups and groups without a channel are not in the tree.
        {"saved card: its entries", false, &loaded, {12, 13}},
        {"new card with entries: both", true, &loaded, {11, 12, 13}},
    };
    for (const auto& c : cases) {
        auto frame = Frame(c.Section, c.NewRecord);
        QList<int> checked;
        // Group 14 is neither a default nor loaded, so it must be found and stay unchecked;
        // without it a tree that checks every group would pass the last case.
        for (int id : {11, 12, 13, 14}) {
            TLinkedTreeNode* row = RowOf(*frame, id);
            ASSERT_NE(row, nullptr) << c.What << " group " << id;
            if (row->checkState() == Qt::Checked) checked << id;
            EXPECT_EQ(row->checkState() == Qt::Checked, frame->Privileges().Group(id).Checked) << c.What;
        }
        EXPECT_EQ(checked, c.Checked) << c.What;
        EXPECT_EQ(RowOf(*frame, 15), nullptr) << c.What;
        // The checks a new card starts with are its starting point, not an edit. Groups 11 and 13
        // are checked by default, yet the frame reports no change and writes the empty change set.
        EXPECT_FALSE(frame->HasChanges()) << c.What;
        EXPECT_EQ(Written(*frame), QByteArray(8, '\0')) << c.What << ": two Int32 zeros";
    }
    // A group's doors hang under it, made when it is first expanded; a door not in the object
    // list adds no row.
    auto frame = Frame(nullptr);
    TLinkedTreeNode* ladu = RowOf(*frame, 12);
    EXPECT_EQ(ladu->childCount(), 0);
    // The model has to claim children before there are any, or the view would offer nothing to
    // expand. Group 14 has no doors and so must not claim them.
    EXPECT_TRUE(frame->PrivilegesTree()->model()->hasChildren(frame->PrivilegesTree()->indexFromItem(ladu)));
    EXPECT_FALSE(frame->PrivilegesTree()->model()->hasChildren(
        frame->PrivilegesTree()->indexFromItem(RowOf(*frame, 14))));
    frame->PrivilegesTree()->expand(frame->PrivilegesTree()->indexFromItem(ladu));
    // Group 12 lists doors 102 and 999; only 102 is an object, so one row is expected rather than
    // two.
    ASSERT_EQ(ladu->childCount(), 1);
    EXPECT_EQ(ladu->child(0)->text(0), QStringLiteral("Uks 2"));
    EXPECT_FALSE(ladu->child(0)->IsCheckable());
    // A typed search may look for any door: every group has its door rows from the first key.
    EXPECT_EQ(RowOf(*frame, 201), nullptr);
    // One key press sent to the tree is enough to make the door rows of groups never expanded.
    // Door 201 is absent before it and hangs under group 13 after it.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_U, Qt::NoModifier, QStringLiteral("U"));
    QApplication::sendEvent(frame->PrivilegesTree(), &key);
    ASSERT_NE(RowOf(*frame, 201), nullptr);
    EXPECT_EQ(RowOf(*frame, 201)->parent()->Object()->Id(), 13);
}

// A click as the tree reports it, with or without Shift, on a group in every state it can have.
TEST(CardPrivilegeClicks, AGroupOfTheUserGroupsCyclesAndShiftClearsIt) {
    const struct {
        const char* What;
        // The five flags stand in the order Checked, OriginalChecked, ByGroup, OriginalByGroup,
        // InGroup. So {true, true, false, true, true} was loaded as following the user groups and
        // has since become the card's own.
        TCardGroupState Before;
        bool NowChecked;
        bool Shift;
        bool Checked, ByGroup;
    } cases[] = {
        {"plain group checked", {false, false, false, false, false}, true, false, true, false},
        {"plain group cleared", {true, true, false, false, false}, false, false, false, false},
        {"plain group, Shift", {true, true, false, false, false}, false, true, false, false},
        {"following: becomes own", {true, true, true, true, true}, false, false, true, false},
        {"own: cleared", {true, true, false, true, true}, false, false, false, false},
        {"cleared: follows again", {false, true, false, true, true}, true, false, true, true},
        {"following, Shift: cleared at once", {true, true, true, true, true}, false, true, false, false},
        {"own, Shift: cleared", {true, true, false, true, true}, false, true, false, false},
    };
    for (const auto& c : cases) {
        TCardPrivileges p(false, false);
        p.SetGroup(5, c.Before);
        // The return value is the check the row has to show, and it can differ from the one the
        // tree reported. For a following group the tree reports unchecked, but the group only
        // becomes the card's own, so the answer is true and the caller has to check the row again.
        EXPECT_EQ(p.CheckChanged(5, c.NowChecked, c.Shift), c.Checked) << c.What;
        const TCardGroupState after = p.Group(5);
        EXPECT_EQ(after.Checked, c.Checked) << c.What;
        EXPECT_EQ(after.ByGroup, c.ByGroup) << c.What;
        // What was loaded does not move.
        EXPECT_EQ(after.OriginalChecked, c.Before.OriginalChecked) << c.What;
        // The originals are what later changes are measured against. If a click moved them, a
        // changed group would look unchanged and would not be written.
        EXPECT_EQ(after.OriginalByGroup, c.Before.OriginalByGroup) << c.What;
    }
}

// Runs the same cycle through the tree of a real frame, where the row's check, HasChanges and the
// written bytes must agree after each click.
TEST_F(CardGroupEditorTest, ThreeClicksOnAGroupOfTheUserGroupsComeBackToWhereTheyStarted) {
    const TPrivilegeSection loaded{{G(13, true, true, true)}, {}};
    auto frame = Frame(&loaded);
    TLinkedTreeNode* row = RowOf(*frame, 13);
    ASSERT_NE(row, nullptr);
    // After each click: checked?, written state of the group (none: not written).
    const struct {
        // The first click leaves the row checked although the tree asked for unchecked: the group
        // is now the card's own. The second clears it, and the third makes it follow the user
        // groups again, which is how it was loaded, so no record is left.
        bool Checked;
        std::optional<quint8> State;
    } steps[] = {
        {true, PrivilegeState::NowOwn},
        {false, PrivilegeState::Removed},
        {true, std::nullopt},
    };
    for (const auto& s : steps) {
        Click(*frame, row);
        EXPECT_EQ(row->checkState() == Qt::Checked, s.Checked);
        TPrivilegeChanges expected;
        if (s.State) expected.Groups.append({13, *s.State});
        EXPECT_EQ(frame->HasChanges(), s.State.has_value());
        EXPECT_EQ(Written(*frame), Bytes(expected));
    }
    // A plain group is a plain check box: checked newly as the card's own.
    Click(*frame, RowOf(*frame, 14));
    // Read needs a buffer it can advance, and a plain temporary does not bind to a non-const
    // reference. Dereferencing the unique_ptr gives an lvalue that lives to the end of the full
    // expression, long enough for the list to be compared.
    EXPECT_EQ(TPrivilegeChanges::Read(*std::make_unique<TBufferProtocol>(Written(*frame))).Groups,
              (QList<TPrivilegeGroupChange>{{14, PrivilegeState::Own}}));
}

// Checks both directions between a channel row and its groups: the row's state is derived from
// them, and a click on the row is passed down to them.
TEST_F(CardGroupEditorTest, AChannelRowChecksItsGroupsAndShowsWhatTheyHold) {
    auto frame = Frame(nullptr, true);
    TLinkedTreeNode* channel = RowOf(*frame, 2);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->Tag(), 1);
    // Kontor is a default group, Garaaž not.
    EXPECT_EQ(channel->checkState(), Qt::PartiallyChecked);
    // The channel is partly checked, so this click asks for Checked: group 13 keeps its check and
    // group 14 gains one. Only 14 is written, because 13 was already checked when the new card's
    // frame was made.
    Click(*frame, channel);
    EXPECT_EQ(channel->checkState(), Qt::Checked);
    EXPECT_TRUE(frame->Privileges().Group(14).Checked);
    EXPECT_EQ(TPrivilegeChanges::Read(*std::make_unique<TBufferProtocol>(Written(*frame))).Groups,
              (QList<TPrivilegeGroupChange>{{14, PrivilegeState::Own}}));

    // The two buttons work across both channels. Clearing comes first, so that the select-all step
    // has to set all four groups itself and cannot pass on checks left from before.
    frame->GroupsItem(QStringLiteral("bbSelectNone"))->Click();
    for (int id : {11, 12, 13, 14})
        EXPECT_FALSE(frame->Privileges().Group(id).Checked) << id;
    frame->GroupsItem(QStringLiteral("bbSelectAll"))->Click();
    for (int id : {11, 12, 13, 14})
        EXPECT_TRUE(frame->Privileges().Group(id).Checked) << id;
}

// Regrouping moves the group rows between channel rows and the top level. The test sets up four
// different states, edits two of them, and requires that neither move alters a check, a flag or
// the record of a change.
TEST_F(CardGroupEditorTest, GroupingByChannelOffAndOnKeepsEveryCheckAndFlag) {
    // One group of each kind: 11 follows the user groups, 12 is the card's own, 13 is held by the
    // user groups but cleared on the card, and 14 is marked as given by them yet unchecked.
    const TPrivilegeSection loaded{{G(11, true, true, true), G(12, false, false, true),
                                    G(13, false, true, false), G(14, true, true, false)},
                                   {}};
    auto frame = Frame(&loaded);
    // Each channel's groups in front of those placed before them.
    const QStringList grouped{QStringLiteral("Kanal A: Ladu,Peauks"),
                              QStringLiteral("Kanal B: Garaaž,Kontor")};
    // Object order is 11 Peauks, 12 Ladu; each group goes in front of those already there, so the
    // channel reads Ladu, Peauks. The second channel turns 13, 14 into Garaaž, Kontor in the same
    // way.
    EXPECT_EQ(Layout(*frame), grouped);
    Click(*frame, RowOf(*frame, 11)); // now the card's own
    Click(*frame, RowOf(*frame, 13)); // given by the user groups: now following them
    // The snapshot is taken after the two clicks, so a regrouping that fell back to the loaded
    // states would be noticed.
    QHash<int, TCardGroupState> before;
    for (int id : {11, 12, 13, 14})
        before.insert(id, frame->Privileges().Group(id));
    const QByteArray written = Written(*frame);

    TBarItem* grouping = frame->GroupsItem(QStringLiteral("bbGroupByChannel"));
    ASSERT_TRUE(grouping->Down());
    grouping->Click();
    ASSERT_FALSE(grouping->Down());
    EXPECT_EQ(Layout(*frame), (QStringList{QStringLiteral("Ladu"), QStringLiteral("Peauks"),
                                           QStringLiteral("Garaaž"), QStringLiteral("Kontor")}));
    // Column 1 is shown only while the groups are not placed under channel rows; the check after
    // grouping is switched on again expects it hidden.
    EXPECT_FALSE(frame->PrivilegesTree()->isColumnHidden(1));
    for (int id : {11, 12, 13, 14}) {
        EXPECT_EQ(frame->Privileges().Group(id), before[id]) << id;
        TLinkedTreeNode* row = RowOf(*frame, id);
        EXPECT_EQ(row->checkState() == Qt::Checked, before[id].Checked) << id;
        // Columns 5 and 6 carry the ByGroup and InGroup flags of the row. They are compared with
        // the snapshot because a moved row has to bring its own data along, not only its check.
        EXPECT_EQ(row->data(5, Qt::DisplayRole).toBool(), before[id].ByGroup) << id;
        EXPECT_EQ(row->data(6, Qt::DisplayRole).toBool(), before[id].InGroup) << id;
    }
    // Without channel rows the tree order is unchanged, so the same bytes are written.
    EXPECT_EQ(Written(*frame), written);

    grouping->Click();
    // Each group moved in front once more: the object-list order within each channel.
    EXPECT_EQ(Layout(*frame), (QStringList{QStringLiteral("Kanal A: Peauks,Ladu"),
                                           QStringLiteral("Kanal B: Kontor,Garaaž")}));
    EXPECT_TRUE(frame->PrivilegesTree()->isColumnHidden(1));
    for (int id : {11, 12, 13, 14}) {
        EXPECT_EQ(frame->Privileges().Group(id), before[id]) << id;
        EXPECT_EQ(RowOf(*frame, id)->checkState() == Qt::Checked, before[id].Checked) << id;
    }
    const TPrivilegeChanges changes =
        TPrivilegeChanges::Read(*std::make_unique<TBufferProtocol>(Written(*frame)));
    // Only the two clicked groups have records. Groups 12 and 14 stand as they were loaded, and
    // being moved twice must not make them look changed.
    EXPECT_EQ(changes.Groups,
              (QList<TPrivilegeGroupChange>{{11, PrivilegeState::NowOwn}, {13, PrivilegeState::ByGroup}}));
}

// Covers editing overrides through TCardPrivileges and through the grid: a door may have one
// record only, a refused edit leaves the table as it was, and the changes are worked out against
// what was loaded.
TEST_F(CardGroupEditorTest, OverrideEditsKeepOneRecordPerDoorAndWriteOnlyRealChanges) {
    const TPrivilegeSection loaded{{}, {O(101, 1, false, false, true), O(102, 0, false, false, true)}};
    const struct {
        const char* What;
        // Record numbers start at 1, so record 2 is the one for door 102. Grid rows further down
        // start at 0, and the same record is row 1 there.
        int RecNo;
        const char* Field;
        Variant Value;
        bool Posted;
        // Giving record 2 the door 101 is refused, and the cursor moves to the record that already
        // has that door, so the user sees the one in the way. An accepted edit leaves the cursor
        // on the edited record.
        int FocusedDoor; // the record the cursor is on afterwards
        QList<TPrivilegeOverrideChange> Written;
    } cases[] = {
        {"duplicate door", 2, TCardPrivileges::DoorId, Variant(101), false, 101, {}},
        {"mode changed", 1, TCardPrivileges::Mode, Variant(0), true, 101, {{101, RowChange::Changed, 0}}},
        {"door changed", 2, TCardPrivileges::DoorId, Variant(201), true, 201, {{201, RowChange::Changed, 0}}},
        {"no mode", 1, TCardPrivileges::Mode, Variant::Null(), false, 101, {}},
    };
    for (const auto& c : cases) {
        // Each case starts from a new frame, since an accepted edit would otherwise carry over
        // into the next case's expected bytes.
        auto frame = Frame(&loaded);
        TCardPrivileges& p = frame->Privileges();
        EXPECT_EQ(p.EditOverride(c.RecNo, c.Field, c.Value), c.Posted) << c.What;
        EXPECT_EQ(p.Overrides().Value(QString::fromLatin1(TCardPrivileges::DoorId)).ToInt(), c.FocusedDoor)
            << c.What;
        EXPECT_EQ(p.Overrides().RecordCount(), 2) << c.What;
        TPrivilegeChanges expected;
        expected.Overrides = c.Written;
        EXPECT_EQ(Written(*frame), Bytes(expected)) << c.What;
    }

    // Changing the mode and changing it back leaves nothing to write.
    auto frame = Frame(&loaded);
    TCardPrivileges& p = frame->Privileges();
    ASSERT_TRUE(p.EditOverride(2, TCardPrivileges::Mode, Variant(1)));
    EXPECT_TRUE(frame->HasChanges());
    // Record 2 was loaded with mode 0. Setting 1 and then 0 again brings its Change field back to
    // 0, so a record is judged by how it differs from the loaded one and not by having been
    // edited.
    ASSERT_TRUE(p.EditOverride(2, TCardPrivileges::Mode, Variant(0)));
    EXPECT_EQ(p.Overrides().Value(QString::fromLatin1(TCardPrivileges::Change)).ToInt(), 0);
    EXPECT_FALSE(frame->HasChanges());
    EXPECT_EQ(Written(*frame), QByteArray(8, '\0'));

    // A new record for a door that has one is cancelled through the grid, and the other is focused.
    frame->AppendOverride();
    auto* grid = qobject_cast<TGridView*>(frame->OverridesGrid());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    const int doorColumn = grid->Model()->FieldColumn(QString::fromLatin1(TCardPrivileges::DoorId));
    // The records' doors are named before the door list is first dropped down.
    EXPECT_EQ(grid->model()->index(0, doorColumn).data().toString(), QStringLiteral("Uks 1"));
    EXPECT_EQ(grid->model()->index(1, doorColumn).data().toString(), QStringLiteral("Uks 2"));
    // Door 102 already has a record, so the model refuses the value. The grid's focus goes to row
    // 1, the existing record, and no error is reported to the host; the refusal is an ordinary
    // answer. The appended row is still there and takes door 201 below.
    EXPECT_FALSE(grid->model()->setData(grid->model()->index(2, doorColumn), 102, Qt::EditRole));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_TRUE(host.Errors().isEmpty()) << qPrintable(host.Errors().join(QLatin1Char('\n')));
    // The unfinished record is written as nothing.
    EXPECT_EQ(Written(*frame), QByteArray(8, '\0'));
    EXPECT_TRUE(grid->model()->setData(grid->model()->index(2, doorColumn), 201, Qt::EditRole));
    TPrivilegeChanges added;
    // Only the door was entered, yet the record is written with mode 1: an appended override
    // starts out as a permission.
    added.Overrides = {{201, RowChange::Added, 1}};
    EXPECT_EQ(Written(*frame), Bytes(added));
}

// The mode cell shows its text with its own image, in the cell and in the drop-down: the refusal
// is drawn red, the permission green, so that the two tell apart at a glance.
TEST_F(CardGroupEditorTest, EachModeShowsItsTextWithItsOwnImage) {
    const struct {
        quint8 Mode;
        const char* Text;
        bool Red;
    } cases[] = {{TPrivilegeOverride::Deny, "Keela", true}, {TPrivilegeOverride::Allow, "Luba", false}};
    auto frame = Frame(nullptr);
    auto* grid = qobject_cast<TGridView*>(frame->OverridesGrid());
    ASSERT_NE(grid, nullptr);
    TCardPrivileges& p = frame->Privileges();
    const int modeColumn = grid->Model()->FieldColumn(QString::fromLatin1(TCardPrivileges::Mode));
    QList<QImage> drawn;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Both overrides are appended to the same frame, so the second pass also shows that two
        // rows keep different images side by side. The new record is the last one, which is why
        // the record count serves as its number.
        frame->AppendOverride();
        const int recNo = p.Overrides().RecordCount();
        // The two records need different doors, because a second record for door 101 would be
        // refused.
        ASSERT_TRUE(p.EditOverride(recNo, TCardPrivileges::DoorId, Variant(recNo == 1 ? 101 : 102)));
        ASSERT_TRUE(p.EditOverride(recNo, TCardPrivileges::Mode, Variant(int(c.Mode))));
        const QModelIndex cell = grid->Model()->index(recNo - 1, modeColumn);
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QString::fromUtf8(c.Text));
        const QIcon icon = cell.data(Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(16, 16).toImage();
        // Inside the disc, clear of the white mark.
        const QColor rim = image.pixelColor(8, 3);
        // Compares the channels by ratio instead of an exact colour: red has to be more than twice
        // green for the refusal and the other way round for the permission. The shades may change
        // as long as they stay clearly apart.
        EXPECT_EQ(rim.red() > 2 * rim.green(), c.Red) << rim.name().toStdString();
        EXPECT_EQ(rim.green() > 2 * rim.red(), !c.Red) << rim.name().toStdString();
        drawn.append(image);

        // The drop-down's entry of the mode carries the same image.
        auto* combo = qobject_cast<QComboBox*>(
            grid->itemDelegateForIndex(cell)->createEditor(grid->viewport(), QStyleOptionViewItem(), cell));
        ASSERT_NE(combo, nullptr);
        const int entry = combo->findData(int(c.Mode));
        ASSERT_GE(entry, 0);
        EXPECT_EQ(combo->itemText(entry), QString::fromUtf8(c.Text));
        EXPECT_EQ(combo->itemIcon(entry).pixmap(16, 16).toImage(), image);
        delete combo;
    }
    // Guards against both modes being drawn with one image. Two entries are certain at this point,
    // as a failed ASSERT in the loop would have ended the test.
    EXPECT_NE(drawn[0], drawn[1]);
}

// In user group mode the drop-down lists only mode 1, but a 0 can still reach the table by another
// way. The edit is accepted and the record is written as 1, so the rule holds for the data and not
// just for the list.
TEST_F(CardGroupEditorTest, UserGroupModeOffersOnlyAllowAndTurnsAPostedDenyIntoAllow) {
    const struct {
        bool UserGroupMode;
        QList<int> Modes;
        // The mode expected in the written record after 0 is posted: kept as 0 on a card, turned
        // into 1 in user group mode.
        quint8 Written;
    } cases[] = {{false, {0, 1}, 0}, {true, {1}, 1}};
    for (const auto& c : cases) {
        auto frame = Frame(nullptr, false, c.UserGroupMode);
        auto* grid = qobject_cast<TGridView*>(frame->OverridesGrid());
        QList<int> modes;
        for (const TImageComboItems::TItem& item :
             grid->Column(QString::fromLatin1(TCardPrivileges::Mode)).Combo.Items)
            modes << item.Value;
        EXPECT_EQ(modes, c.Modes) << c.UserGroupMode;
        frame->AppendOverride();
        TCardPrivileges& p = frame->Privileges();
        ASSERT_TRUE(p.EditOverride(1, TCardPrivileges::DoorId, Variant(101)));
        ASSERT_TRUE(p.EditOverride(1, TCardPrivileges::Mode, Variant(0)));
        TPrivilegeChanges expected;
        expected.Overrides = {{101, RowChange::Added, c.Written}};
        EXPECT_EQ(Written(*frame), Bytes(expected)) << c.UserGroupMode;
    }
    // The door list: every node but the controllers, the I/O modules and the like.
    auto frame = Frame(nullptr);
    auto* grid = qobject_cast<TGridView*>(frame->OverridesGrid());
    EXPECT_TRUE(grid->Column(QString::fromLatin1(TCardPrivileges::DoorId)).Combo.Items.isEmpty());
    // The door list is filled when its popup is prepared, and is empty until then. Node 103 is
    // left out and the rest come in object order, which gives 101, 102, 201.
    grid->InitPopup(QString::fromLatin1(TCardPrivileges::DoorId));
    QList<int> doors;
    for (const TImageComboItems::TItem& item :
         grid->Column(QString::fromLatin1(TCardPrivileges::DoorId)).Combo.Items)
        doors << item.Value;
    EXPECT_EQ(doors, (QList<int>{101, 102, 201}));
}

// Deletion depends on where an override comes from. One that belongs to the card alone disappears
// from view, while one the user groups also give stays, struck out, and can be restored; on a new
// card there is nothing stored to remove, so its own override leaves no record behind.
TEST_F(CardGroupEditorTest, DeletingAndRestoringOverrides) {
    const TPrivilegeSection loaded{
        {}, {O(101, 1, false, false, true), O(102, 0, false, true, true), O(201, 1, true, true, false)}};
    const struct {
        const char* What;
        bool NewRecord;
        int Door;
        int Records;         // visible afterwards
        bool CanRestoreThen; // of the record, when it is still there
        QList<TPrivilegeOverrideChange> Written;
    } cases[] = {
        {"own override: hidden, written removed", false, 101, 2, false, {{101, RowChange::Removed, 1}}},
        {"own override of a new card: gone", true, 101, 2, false, {}},
        {"denied by the card, given by the groups: struck out",
         false,
         102,
         3,
         true,
         {{102, RowChange::Removed, 0}}},
        {"given by the groups, new card: marked removed", true, 201, 3, true, {{201, RowChange::Removed, 1}}},
    };
    for (const auto& c : cases) {
        // The tree is not built here, so deleting and restoring have to work on the table alone.
        auto frame = Frame(&loaded, c.NewRecord, false, false);
        TCardPrivileges& p = frame->Privileges();
        // A reference to the frame's own table, so moving its cursor moves the record that counts
        // as focused. That is how the loop below chooses what DeleteFocusedOverride acts on.
        TMemTable& t = p.Overrides();
        for (t.First(); !t.Eof() && t.Value(QString::fromLatin1(TCardPrivileges::DoorId)).ToInt() != c.Door;
             t.Next()) {
        }
        ASSERT_FALSE(t.Eof()) << c.What;
        frame->DeleteFocusedOverride();
        EXPECT_EQ(t.RecordCount(), c.Records) << c.What;
        TPrivilegeChanges expected;
        expected.Overrides = c.Written;
        EXPECT_EQ(Written(*frame), Bytes(expected)) << c.What;
        // Three records mean the deleted one is still shown. The loop looks for its door again
        // instead of relying on where the deletion left the cursor, and it needs no end check
        // because the record is known to be there.
        if (t.RecordCount() == 3) {
            for (t.First(); t.Value(QString::fromLatin1(TCardPrivileges::DoorId)).ToInt() != c.Door;
                 t.Next()) {
            }
            EXPECT_EQ(frame->CanRestoreFocusedOverride(), c.CanRestoreThen) << c.What;
            frame->RestoreFocusedOverride();
            // Back to the user groups' privilege: nothing left to write.
            EXPECT_EQ(Written(*frame), QByteArray(8, '\0')) << c.What;
        }
    }
    // A record just added goes at once.
    auto frame = Frame(&loaded);
    frame->AppendOverride();
    ASSERT_EQ(frame->Privileges().Overrides().RecordCount(), 4);
    frame->DeleteFocusedOverride();
    EXPECT_EQ(frame->Privileges().Overrides().RecordCount(), 3);
    // An own allowed override is not the user groups': nothing to restore.
    frame->Privileges().Overrides().First();
    EXPECT_FALSE(frame->CanRestoreFocusedOverride());
    // Given by the groups yet stored on the card as allowed: restoring marks it returned.
    const TPrivilegeSection mixed{{}, {O(201, 1, false, true, false)}};
    // Restoring is itself a change here, unlike in the cases above: the override was loaded as
    // held by the user groups but not following them, so going back to them has to be written.
    auto other = Frame(&mixed);
    other->Privileges().Overrides().First();
    ASSERT_TRUE(other->CanRestoreFocusedOverride());
    other->RestoreFocusedOverride();
    TPrivilegeChanges returned;
    returned.Overrides = {{201, RowChange::Restored, 1}};
    EXPECT_EQ(Written(*other), Bytes(returned));
}

// Ctrl+Delete in the grid is the frame's own deletion of the focused record: a loaded override
// is written as removed, not dropped from the grid unwritten.
TEST_F(CardGroupEditorTest, CtrlDeleteAndThePopupDeleteTheOverrideOfTheFocusedRow) {
    const TPrivilegeSection loaded{
        {}, {O(101, 1, false, false, true), O(102, 0, false, false, true), O(201, 1, true, true, false)}};
    const struct {
        const char* What;
        int Row; // of the grid, focused when the key goes
        int Rows;
        QList<TPrivilegeOverrideChange> Written;
    } cases[] = {
        {"own override: hidden, written removed", 1, 2, {{102, RowChange::Removed, 0}}},
        {"given by the groups: struck out, written removed", 2, 3, {{201, RowChange::Removed, 1}}},
    };
    // By the key in the grid, and by "Kustuta kirje" of the popup opened over the row.
    for (const bool byKey : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(byKey ? "Ctrl+Delete" : "the popup's deletion");
            auto frame = Frame(&loaded);
            auto* grid = qobject_cast<TGridView*>(frame->OverridesGrid());
            ASSERT_NE(grid, nullptr);
            // The table stands on another record than the grid's focus.
            frame->Privileges().Overrides().First();
            grid->setCurrentIndex(grid->model()->index(c.Row, 0));
            if (byKey) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
                QApplication::sendEvent(grid, &press);
            } else {
                frame->DeleteFocusedOverride();
            }
            EXPECT_EQ(grid->model()->rowCount(), c.Rows) << c.What;
            EXPECT_TRUE(frame->HasChanges()) << c.What;
            TPrivilegeChanges expected;
            expected.Overrides = c.Written;
            EXPECT_EQ(Written(*frame), Bytes(expected)) << c.What;
        }
    // A record just added goes at once, with nothing to write.
    auto frame = Frame(&loaded);
    auto* grid = qobject_cast<TGridView*>(frame->OverridesGrid());
    frame->AppendOverride();
    ASSERT_EQ(grid->model()->rowCount(), 4);
    // Row 3 is the appended record. It was never stored, so removing it drops the row for good and
    // leaves the change set empty, whereas a loaded record would be written as removed.
    grid->setCurrentIndex(grid->model()->index(3, 0));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_FALSE(frame->HasChanges());
}

// A new choice of user groups replaces what the old choice gave and leaves the card's own entries
// alone. The result becomes the new starting point, so it does not count as a change of the card.
TEST_F(CardGroupEditorTest, ReapplyingUserGroupsReplacesOnlyWhatTheyGave) {
    // Group 11 and door 102 come from the old user groups and have to go. Groups 12 and 14 and
    // door 101 are the card's own and have to stay.
    const TPrivilegeSection card{
        {G(11, true, true, true), G(12, false, false, true), G(14, false, true, true)},
        {O(101, 1, false, false, true), O(102, 1, true, true, false)}};
    // The new selection gives Kontor and Garaaž, and door 201; Garaaž is the card's own already.
    const TPrivilegeSection groups{
        {G(13, true, true, true), G(14, true, true, true), G(12, false, false, false)},
        {O(201, 1, true, true, false), O(101, 1, true, true, false)}};
    // The same steps run with and without a tree; with one, the rows have to be brought up to date
    // as well, which the checks on rows 11 and 13 confirm.
    for (const bool built : {false, true}) {
        auto frame = Frame(&card, false, false, built);
        TBufferProtocol bytes = SectionBytes(groups);
        frame->ReapplyUserGroupPrivileges(&bytes);
        EXPECT_TRUE(bytes.AtEnd());
        TCardPrivileges& p = frame->Privileges();
        // The originals are cleared together with the current flags. If OriginalChecked stayed
        // true, dropping the old user group would be written as a removal made on the card.
        EXPECT_EQ(p.Group(11), TCardGroupState{}) << built;
        EXPECT_EQ(p.Group(12), (TCardGroupState{true, true, false, false, false})) << built;
        EXPECT_EQ(p.Group(13), (TCardGroupState{true, true, true, true, true})) << built;
        // Group 14 stays the card's own, with ByGroup false, but InGroup is now true because the
        // new selection also holds it. A later click that follows a clearing would therefore make
        // it follow the user groups.
        EXPECT_EQ(p.Group(14), (TCardGroupState{true, true, false, false, true})) << built;
        QList<int> doors;
        TMemTable& t = p.Overrides();
        for (t.First(); !t.Eof(); t.Next())
            doors << t.Value(QString::fromLatin1(TCardPrivileges::DoorId)).ToInt();
        EXPECT_EQ(doors, (QList<int>{101, 201})) << built;
        EXPECT_FALSE(frame->HasChanges()) << built;
        if (built) {
            EXPECT_EQ(RowOf(*frame, 11)->checkState(), Qt::Unchecked);
            EXPECT_EQ(RowOf(*frame, 13)->checkState(), Qt::Checked);
        }
        // No user groups any more: what they gave goes, the card's own stays.
        frame->ReapplyUserGroupPrivileges(nullptr);
        EXPECT_EQ(p.Group(13), TCardGroupState{}) << built;
        EXPECT_TRUE(p.Group(12).Checked) << built;
        EXPECT_EQ(t.RecordCount(), 1) << built;
    }
}

// The frames of a user's cards that were never looked at answer with the same bytes as the ones
// that were, whatever was done to both.
TEST_F(CardGroupEditorTest, AFrameNeverShownWritesWhatAShownOneWrites) {
    const TPrivilegeSection card{
        {G(11, true, true, true), G(12, false, false, true), G(99, false, false, true)},
        {O(101, 0, false, false, true), O(201, 1, true, true, false)}};
    const TPrivilegeSection groups{{G(13, true, true, true)}, {O(102, 1, true, true, false)}};
    const struct {
        const char* What;
        bool NewRecord;
        bool Reapply;
        bool DeleteFirst;
        bool Append;
    } cases[] = {
        {"as loaded", false, false, false, false},
        {"new card", true, false, false, false},
        {"reapplied", false, true, false, false},
        {"first override deleted", false, false, true, false},
        {"new card, reapplied, a record added", true, true, false, true},
    };
    for (const auto& c : cases) {
        // frames[0] has no tree and frames[1] has one; both start from the same section and flags,
        // so any difference later comes from the tree.
        std::unique_ptr<TDLGCardGroupEditor> frames[2] = {Frame(&card, c.NewRecord, false, false),
                                                          Frame(&card, c.NewRecord, false, true)};
        for (auto& frame : frames) {
            if (c.Reapply) {
                // Each frame gets a buffer of its own, because reading moves the position to the
                // end and the second frame would find nothing in a shared one.
                TBufferProtocol bytes = SectionBytes(groups);
                frame->ReapplyUserGroupPrivileges(&bytes);
            }
            if (c.DeleteFirst) {
                frame->Privileges().Overrides().First();
                frame->DeleteFocusedOverride();
            }
            if (c.Append) {
                frame->AppendOverride();
                // The appended record is the current one, so RecNo points at it. The result of the
                // edit is not checked; what matters is that both frames treat door 103 alike.
                frame->Privileges().EditOverride(frame->Privileges().Overrides().RecNo(),
                                                 TCardPrivileges::DoorId, Variant(103));
            }
        }
        // The page gives the grid its menu at once; that builds no tree.
        EXPECT_NE(frames[0]->OverridesGrid(), nullptr) << c.What;
        EXPECT_FALSE(frames[0]->Built()) << c.What;
        EXPECT_EQ(frames[0]->HasChanges(), frames[1]->HasChanges()) << c.What;
        EXPECT_EQ(Written(*frames[0]), Written(*frames[1])) << c.What;
        // HasChanges is true exactly when something other than the empty change set, eight zero
        // bytes, would be written. A page that asks it before saving can thus neither skip a
        // change nor save without one.
        EXPECT_EQ(frames[0]->HasChanges(), Written(*frames[0]) != QByteArray(8, '\0')) << c.What;
    }
    // A changed group of a frame never shown is written in the tree's order.
    auto unshown = Frame(nullptr, false, false, false);
    // The groups are changed in the order 11, 12, 13 in one frame and clicked as 13, 12, 11 in the
    // other. Both must write 12, 11, 13, the order of the tree rows, so the unshown frame has to
    // work out that order without having any rows.
    for (int id : {11, 12, 13})
        unshown->Privileges().CheckChanged(id, true, false);
    auto shown = Frame(nullptr);
    for (int id : {13, 12, 11})
        Click(*shown, RowOf(*shown, id));
    EXPECT_EQ(Written(*unshown), Written(*shown));
    EXPECT_EQ(TPrivilegeChanges::Read(*std::make_unique<TBufferProtocol>(Written(*shown))).Groups,
              (QList<TPrivilegeGroupChange>{{12, 1}, {11, 1}, {13, 1}}));
}

// The counts in column 3 come from the service's query. The test checks that they are shown, that
// a changed channel brings a fresh count, and that a refusal does not keep the tree from being
// made.
TEST_F(CardGroupEditorTest, ChannelRowsShowTheirCardCountAndFollowTheChannel) {
    QHash<int, int> counts{{1, 7}, {2, 15000}};
    // Captured by reference, so raising counts[1] to 8 below changes what the next query answers.
    OfferCardCounts([&](int channel) { return counts.value(channel); });
    auto frame = Frame(nullptr);
    TVeskoraTreeList* tree = frame->PrivilegesTree();
    TLinkedTreeNode* a = RowOf(*frame, 1);
    TLinkedTreeNode* b = RowOf(*frame, 2);
    EXPECT_EQ(tree->DisplayText(a, 3), QStringLiteral("7"));
    EXPECT_EQ(tree->DisplayText(b, 3), QStringLiteral("15000"));
    // Group and door rows have no count.
    EXPECT_FALSE(tree->indexFromItem(RowOf(*frame, 11), 3).data(Qt::DisplayRole).isValid());
    EXPECT_FALSE(tree->indexFromItem(RowOf(*frame, 101), 3).data(Qt::DisplayRole).isValid());
    counts[1] = 8;
    // Changing the address makes the channel report a change, and its row then shows the new count
    // of 8. Without such a change the row would have no reason to ask again.
    ChannelById(1)->SetAddress(QStringLiteral("2/9600-8-N-1"));
    EXPECT_EQ(tree->DisplayText(a, 3), QStringLiteral("8"));
    EXPECT_EQ(tree->DisplayText(b, 3), QStringLiteral("15000"));
    EXPECT_TRUE(host.Errors().isEmpty());

    // A refused count is reported once, and the tree is there without it.
    host.Service().OnQuery(QString(WireNames::Query::ChannelCardCounts),
                           [](const QList<Variant>&) -> TQueryResult {
                               throw EVeskoraReplyError(QStringLiteral("Puudub õigus: kaartide arv kanalis"));
                           });
    auto refused = Frame(nullptr);
    // One error for the whole frame, not one for each of the two channels. The rows are still
    // made, and the count column shows 0.
    EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Puudub õigus: kaartide arv kanalis")});
    ASSERT_NE(RowOf(*refused, 1), nullptr);
    EXPECT_EQ(refused->PrivilegesTree()->DisplayText(RowOf(*refused, 1), 3), QStringLiteral("0"));
    EXPECT_NE(RowOf(*refused, 11), nullptr);
}

// The filter and the expansion are kept in the plugin, not in the frame, so a frame made later
// takes them over. The test follows both through the first frame, then a second, and back to the
// first.
TEST_F(CardGroupEditorTest, TheFilterAndTheExpansionFollowTheButtonsAndTheSettings) {
    const TPrivilegeSection loaded{{G(12, false, false, true)}, {}};
    auto frame = Frame(&loaded);
    frame->GroupsItem(QStringLiteral("bbShowOnlySelected"))->Click();
    EXPECT_TRUE(plugin->ShowOnlySelected());
    // Lists the rows a user could see. ForEachRow also visits hidden rows, and a row under a
    // hidden parent need not be hidden itself, so each one is checked up to the top.
    const auto shown = [&] {
        QStringList out;
        frame->PrivilegesTree()->ForEachRow([&](TLinkedTreeNode* row) {
            bool hidden = false;
            for (TLinkedTreeNode* p = row; p; p = p->parent())
                hidden = hidden || p->isHidden();
            if (!hidden) out << row->text(0);
        });
        return out;
    };
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Kanal A"), QStringLiteral("Ladu")}));
    // Doors made later go with their group.
    frame->PrivilegesTree()->expand(frame->PrivilegesTree()->indexFromItem(RowOf(*frame, 12)));
    // Door 102 belongs to both 12 and 11. Group 11 is filtered out, so the door row made under it
    // must stay out of sight, and Uks 2 is listed once, under Ladu.
    frame->PrivilegesTree()->expand(frame->PrivilegesTree()->indexFromItem(RowOf(*frame, 11)));
    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("Kanal A"), QStringLiteral("Ladu"), QStringLiteral("Uks 2")}));
    // Another card's frame opens as the operator left the last one.
    frame->GroupsItem(QStringLiteral("bbCollapseAll"))->Click();
    EXPECT_FALSE(plugin->GroupsExpanded());
    auto next = Frame(nullptr, false, false, false);
    // The stored view is restored before the tree exists, so the frame has to remember it and
    // apply it when EnsureBuilt makes the rows.
    next->RestoreViewState();
    next->EnsureBuilt();
    EXPECT_TRUE(next->GroupsItem(QStringLiteral("bbShowOnlySelected"))->Down());
    EXPECT_TRUE(next->GroupsItem(QStringLiteral("bbCollapseAll"))->Down());
    EXPECT_FALSE(RowOf(*next, 1)->isExpanded());
    frame->GroupsItem(QStringLiteral("bbShowAll"))->Click();
    EXPECT_FALSE(plugin->ShowOnlySelected());
    EXPECT_FALSE(frame->GroupsItem(QStringLiteral("bbShowOnlySelected"))->Down());
    frame->GroupsItem(QStringLiteral("bbExpandAll"))->Click();
    EXPECT_TRUE(RowOf(*frame, 1)->isExpanded());
    // Group 11 was expanded by hand earlier. The button opens the channel rows only, leaving the
    // groups under them closed, so their doors do not fill the tree.
    EXPECT_FALSE(RowOf(*frame, 11)->isExpanded());
    EXPECT_TRUE(plugin->GroupsExpanded());
}

// The filter names itself by the button's caption as a user reads it, accelerator marks removed,
// for as long as it applies: "Näita kõiki" and the user's Escape both take the caption away.
TEST_F(CardGroupEditorTest, TheFilterIsNamedByItsButtonsCaptionWithoutAcceleratorMarks) {
    const struct {
        const char* Caption;
        const char* Shown;
        bool ByEscape;
    } cases[] = {
        {"Näita ainult valituid", "Näita ainult valituid", false},
        {"Näita &ainult valituid", "Näita ainult valituid", true},
        {"&Valitud && märgitud", "Valitud & märgitud", false},
        {"Ainult valitud&", "Ainult valitud", true},
    };
    const TPrivilegeSection loaded{{G(12, false, false, true)}, {}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        auto frame = Frame(&loaded);
        TVeskoraTreeList* tree = frame->PrivilegesTree();
        TBarItem* button = frame->GroupsItem(QStringLiteral("bbShowOnlySelected"));
        button->SetCaption(QString::fromUtf8(c.Caption));
        button->Click();
        ASSERT_TRUE(tree->Filtered());
        EXPECT_EQ(tree->FilterCaption(), QString::fromUtf8(c.Shown));
        // The filter's name is given as the tooltip of the column headers; columns 0 and 2 are
        // checked, so it is not tied to the first column alone.
        for (int column : {0, 2})
            EXPECT_EQ(tree->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(),
                      QString::fromUtf8(c.Shown));
        // The column captions stay what they were.
        EXPECT_EQ(tree->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QStringLiteral("Grupp"));
        if (c.ByEscape) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(tree, &escape);
            // Escape is handled by the tree, but the button has to come up with it. Otherwise it
            // would stay pressed while no filter applies.
            EXPECT_FALSE(button->Down());
        } else {
            frame->GroupsItem(QStringLiteral("bbShowAll"))->Click();
        }
        EXPECT_FALSE(tree->Filtered());
        EXPECT_EQ(tree->FilterCaption(), QString());
        EXPECT_FALSE(tree->model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }
}

// A record appended and left without a door is cancelled when the focus leaves the grid: it is
// neither kept nor written. Going into the grid's own editor is no leaving, and a record that
// has its door stays.
TEST_F(CardGroupEditorTest, ARecordLeftWithoutADoorGoesWhenTheFocusLeavesTheGrid) {
    const struct {
        const char* Name;
        QList<TPrivilegeOverride> Loaded;
        // One appended record per entry. The last case appends two without a door, which may stand
        // side by side: the rule of one record per door does not apply until a door is given.
        QList<qint32> DoorsGiven; // doors given to appended records, one per record; 0 gives none
        bool IntoEditorFirst;
        QList<qint32> Kept;
        QList<TPrivilegeOverrideChange> Written;
    } cases[] = {
        {"appended alone", {}, {0}, false, {}, {}},
        {"appended beside a loaded one", {O(101, 1, false, false, true)}, {0}, false, {101}, {}},
        {"one with a door, one without", {}, {102, 0}, false, {102}, {{102, RowChange::Added, 1}}},
        {"two without", {O(101, 0, false, false, true)}, {0, 0}, true, {101}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPrivilegeSection loaded{{}, c.Loaded};
        auto frame = Frame(&loaded);
        // Focus moves only in a window that is shown and active, so the frame is shown, activated
        // and the events are run first. The ASSERT on the active window stops the test there,
        // rather than letting the later focus checks fail for an unrelated reason.
        frame->resize(600, 400);
        frame->show();
        frame->activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), frame.get());
        auto* grid = qobject_cast<TGridView*>(frame->OverridesGrid());
        TCardPrivileges& p = frame->Privileges();
        for (qint32 door : c.DoorsGiven) {
            frame->AppendOverride();
            // Appending puts the focus into the grid. The cancelling depends on it, since the grid
            // cannot lose a focus it never had.
            ASSERT_TRUE(grid->hasFocus());
            if (door) {
                ASSERT_TRUE(
                    p.EditOverride(p.Overrides().RecordCount(), TCardPrivileges::DoorId, Variant(door)));
            }
        }
        const int appended = int(c.Loaded.size() + c.DoorsGiven.size());
        if (c.IntoEditorFirst) {
            const QModelIndex cell = grid->currentIndex();
            // Opens the cell's editor, a child widget that takes the focus from the grid itself.
            // The record count must not change then, or a user could never choose the door the
            // record is waiting for.
            grid->edit(cell);
            QWidget* editor = grid->indexWidget(cell);
            ASSERT_NE(editor, nullptr);
            editor->setFocus();
            ASSERT_TRUE(editor->hasFocus());
            EXPECT_EQ(p.Overrides().RecordCount(), appended) << "an editor of the grid is in the grid";
        }
        EXPECT_EQ(p.Overrides().RecordCount(), appended);
        // Moving to the tree leaves the grid and its editors, and this is what cancels the records
        // without a door.
        frame->PrivilegesTree()->setFocus();
        ASSERT_TRUE(frame->PrivilegesTree()->hasFocus());
        QList<qint32> kept;
        // Records are read by number, which moves the table's cursor, so this comes after the
        // focus has left. A doorless record would be listed as 0, and none of the expected lists
        // contains one.
        for (int recNo = 1; recNo <= p.Overrides().RecordCount(); ++recNo) {
            p.Overrides().SetRecNo(recNo);
            const Variant door = p.Overrides().Value(QString::fromLatin1(TCardPrivileges::DoorId));
            kept << (door.IsEmpty() ? 0 : door.ToInt()); // 0: a record without a door
        }
        EXPECT_EQ(kept, c.Kept);
        EXPECT_EQ(grid->model()->rowCount(), c.Kept.size());
        TPrivilegeChanges expected;
        expected.Overrides = c.Written;
        EXPECT_EQ(Written(*frame), Bytes(expected));
    }
}

// A host may open an update bracket before the tree exists. The frame counts it and passes it on
// when the tree is made; if it were lost, the tree would redraw inside a bracket that is still
// open.
TEST_F(CardGroupEditorTest, UpdateBracketsOpenedBeforeTheTreeHoldItOnceBuilt) {
    auto frame = Frame(nullptr, false, false, false);
    frame->BeginTreeUpdate();
    EXPECT_EQ(frame->TreeUpdateCount(), 1);
    frame->EnsureBuilt();
    EXPECT_EQ(frame->PrivilegesTree()->UpdateCount(), 1);
    frame->EndTreeUpdate();
    frame->EndTreeUpdate(); // unpaired: closes nothing
    EXPECT_EQ(frame->TreeUpdateCount(), 0);
}

// Widths are stored in the plugin and applied when the frame is shown. Only a drag by the operator
// may store new ones; widths set by the program must leave the settings alone.
TEST_F(CardGroupEditorTest, ColumnWidthsAndTheGridsShareAreKeptForTheNextFrame) {
    plugin->SetGroupColumnWidth(123);
    plugin->SetDescriptionColumnWidth(77);
    // 5/16 of 1000 pixels is 312.5: halves go to the even neighbour.
    plugin->SetOverrideDoorsRelativeSize(0.3125);
    auto frame = Frame(nullptr, false, false, false);
    frame->resize(1000, 400);
    frame->show();
    QApplication::processEvents();
    TVeskoraTreeList* tree = frame->PrivilegesTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->columnWidth(0), 123);
    EXPECT_EQ(tree->columnWidth(2), 77);
    EXPECT_EQ(frame->OverridesGrid()->width(), 312);

    // The columns following their content change no setting.
    EXPECT_EQ(plugin->GroupColumnWidth(), 123);
    EXPECT_EQ(plugin->DescriptionColumnWidth(), 77);
    // The operator drags the group column wider: the description takes what is left of the tree.
    const auto drag = [&](int column, int width) {
        QWidget* header = tree->header()->viewport();
        const QPoint at(tree->header()->sectionViewportPosition(column) + 2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, header->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &press);
        tree->header()->resizeSection(column, width);
        QMouseEvent release(QEvent::MouseButtonRelease, at, header->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &release);
    };
    drag(0, 150);
    EXPECT_EQ(plugin->GroupColumnWidth(), 150);
    // The two columns share the tree's width: with 150 for the groups, the description gets the
    // viewport's width less 150. Dragging column 2 to 60 works the other way round.
    EXPECT_EQ(plugin->DescriptionColumnWidth(), tree->viewport()->width() - 150);
    drag(2, 60);
    EXPECT_EQ(plugin->DescriptionColumnWidth(), 60);
    EXPECT_EQ(plugin->GroupColumnWidth(), tree->viewport()->width() - 60);
    // Applying the stored widths is no resize by the operator.
    plugin->SetGroupColumnWidth(90);
    plugin->SetDescriptionColumnWidth(40);
    // Were this taken for a drag, setting column 0 to 90 would give the description the rest of
    // the viewport and overwrite the stored 40.
    frame->RestoreColumnWidths();
    EXPECT_EQ(tree->columnWidth(0), 90);
    EXPECT_EQ(plugin->DescriptionColumnWidth(), 40);
}

// An enabled group stands out when it is checked without following the user groups, or unchecked
// although they hold it. When disabled, a checked own group is still bold and an untouched one is
// plain.
TEST(CardPrivilegeStyles, AGroupStandsOutWhereTheCardDecidesAgainstItsUserGroups) {
    const struct {
        bool Enabled;
        // State in the order Checked, OriginalChecked, ByGroup, OriginalByGroup, InGroup. The
        // third row has only InGroup set, so the user groups hold the group and the card does not.
        TCardGroupState State;
        TPrivilegeStyle Style;
    } cases[] = {
        {true, {true, true, false, false, false}, TPrivilegeStyle::NotByGroup},  // checked, own
        {true, {true, true, true, true, true}, TPrivilegeStyle::Default},        // following the user groups
        {true, {false, false, false, false, true}, TPrivilegeStyle::NotByGroup}, // refused against them
        {true, {false, false, false, false, false}, TPrivilegeStyle::Default},
        {false, {true, true, false, false, false}, TPrivilegeStyle::DisabledBold},
        {false, {false, false, false, false, false}, TPrivilegeStyle::Disabled},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCardPrivileges::GroupStyle(c.Enabled, c.State), c.Style)
            << c.Enabled << c.State.Checked << c.State.ByGroup << c.State.InGroup;
}

// Font and colour tell two separate things: bold and struck out show where the override comes
// from, grey shows that its door is disabled, and both can apply to one row.
TEST_F(CardGroupEditorTest, OverrideRowsShowWhoseTheyAreAndWhetherTheirDoorWorks) {
    // A disabled door is added only for this test, before the frame is made, and does not disturb
    // the object lists other tests expect.
    TObjectRecord off = Node(105, QStringLiteral("Uks 5"), 2, QStringLiteral("AR725E"), 2);
    off.Enabled = false;
    host.AddObject(off);
    // The order of the overrides is the order of the grid rows, and the rows table below is
    // matched to it by index.
    const TPrivilegeSection loaded{{},
                                   {O(101, 1, false, false, true), O(105, 0, false, false, true),
                                    O(102, 1, true, true, false), O(201, 1, true, true, true)}};
    auto frame = Frame(&loaded);
    auto* grid = qobject_cast<TGridView*>(frame->OverridesGrid());
    const auto font = [&](int row) { return grid->model()->index(row, 0).data(Qt::FontRole).value<QFont>(); };
    const auto grey = [&](int row) {
        return grid->model()->index(row, 0).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::gray);
    };
    const struct {
        const char* What;
        bool Bold, Struck, Grey;
    } rows[] = {
        {"own override", true, false, false},
        {"own override of a disabled door", true, false, true},
        {"given by the user groups, not stored on the card", false, true, false},
        {"given by the user groups and on the card", false, false, false},
    };
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(font(r).bold(), rows[r].Bold) << rows[r].What;
        EXPECT_EQ(font(r).strikeOut(), rows[r].Struck) << rows[r].What;
        EXPECT_EQ(grey(r), rows[r].Grey) << rows[r].What;
    }
    // A removed override of the user groups stays, struck out.
    frame->Privileges().Overrides().SetRecNo(4);
    frame->DeleteFocusedOverride();
    ASSERT_EQ(grid->model()->rowCount(), 4);
    EXPECT_TRUE(font(3).strikeOut());
}

// Rows refer to objects that the service can delete or replace at any time. The privileges are
// kept by id apart from the rows, so rows made again get their checks back.
TEST_F(CardGroupEditorTest, RowsOfObjectsThatGoAreMadeAgainFromTheObjectsThereAre) {
    const TPrivilegeSection loaded{{G(12, false, false, true)}, {}};
    auto frame = Frame(&loaded);
    frame->show();
    frame->PrivilegesTree()->expand(frame->PrivilegesTree()->indexFromItem(RowOf(*frame, 11)));
    ASSERT_NE(RowOf(*frame, 101), nullptr);

    // A group deleted by the service; its row goes, the others stay as they were.
    host.RemoveObject(14);
    // Lets pending events run before the tree is examined, so that work put off until then has
    // been done.
    QApplication::processEvents();
    EXPECT_EQ(RowOf(*frame, 14), nullptr);
    ASSERT_NE(RowOf(*frame, 12), nullptr);
    EXPECT_EQ(RowOf(*frame, 12)->checkState(), Qt::Checked);

    // The whole list reloaded inside the host's bracket: the rows come back once it closes.
    frame->BeginTreeUpdate();
    host.LoadObjects(QList<TObjectRecord>{
        Channel(1, QStringLiteral("Kanal A")),
        Node(101, QStringLiteral("Uks 1"), 1, QStringLiteral("AR725E"), 1),
        GroupOf(11, QStringLiteral("Peauks"), 1, true, {101}),
        GroupOf(12, QStringLiteral("Ladu uus"), 1, false, {101}),
        GroupOf(16, QStringLiteral("Uus grupp"), 1, false, {}),
    });
    QApplication::processEvents();
    // While the bracket is open the rows of the old objects are gone and no new ones are made, so
    // nothing in the tree refers to an object that no longer exists.
    EXPECT_EQ(frame->PrivilegesTree()->topLevelItemCount(), 0);
    frame->EndTreeUpdate();
    // The new groups come as 11, 12, 16 and each is placed in front of the last, giving 16, 12,
    // 11. Channel 2 and its groups are not in the new list and so have no rows.
    EXPECT_EQ(Layout(*frame), QStringList{QStringLiteral("Kanal A: Uus grupp,Ladu uus,Peauks")});
    // Group 12 returns under another name but with the same id, and keeps the check it was loaded
    // with. Losing and remaking rows is no edit, so nothing is written.
    EXPECT_EQ(RowOf(*frame, 12)->checkState(), Qt::Checked);
    EXPECT_EQ(RowOf(*frame, 13), nullptr);
    EXPECT_EQ(Written(*frame), QByteArray(8, '\0'));
}
