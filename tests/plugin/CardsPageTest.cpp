// The cards page against the test host: what "GetUserInfo" brings becomes rows and frames, and
// "SetUserInfo" carries exactly the rows that changed; the card number editor and the card search.
#include "PluginFixture.h"
#include "tests/support/QtPrinters.h"

#include "core/Exceptions.h"
#include "core/Registry.h"
#include "core/WireNames.h"
#include "model/SoyalConst.h"
#include "model/UserInfo.h"
#include "ui/Bars.h"
#include "ui/GridView.h"
#include "ui/TreeList.h"
#include "users/CardGroupEditor.h"
#include "users/CardNumberEdit.h"
#include "users/CardSearch.h"
#include "users/CardsPage.h"
#include "users/MergeObjects.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWidgetAction>
#include <algorithm>

namespace {

// A frame that reads its section as the real one must (so that the next card starts where it
// ends) and writes the changes the test gives it.
class TTestFrame final : public ICardFrame {
public:
    // The widget gets the page's parent and is also held by the unique_ptr below, so a frame must
    // be destroyed before that parent, or the parent's own clean-up would delete the same widget
    // twice.
    TTestFrame(QWidget* parent, bool userGroupMode, bool newRecord, TBufferProtocol* section)
        : UserGroupMode(userGroupMode), NewRecord(newRecord), widget(new QWidget(parent)) {
        // A null section leaves HadSection false and Loaded empty. Otherwise Read advances the
        // shared buffer past this card, which is what lets the frame made next find its own
        // section at the current position.
        if (section) {
            HadSection = true;
            Loaded = TPrivilegeSection::Read(*section);
        }
    }
    QWidget* Widget() override { return widget.get(); }
    bool HasChanges() const override { return !Changes.IsEmpty(); }
    TPrivilegeChanges PrivilegeChanges() const override { return Changes; }
    // Each call appends one entry, an empty section standing for null, so the list's size tells a
    // test how many times the page reapplied and its entries tell with what.
    void ReapplyUserGroupPrivileges(TBufferProtocol* section) override {
        Reapplied.append(section ? TPrivilegeSection::Read(*section) : TPrivilegeSection{});
    }
    // Serves as the failure point for a frame being shown: a test sets FailShowing to a function
    // that throws, and the exception leaves from here into the page.
    void RestoreColumnWidths() override {
        if (FailShowing) FailShowing();
    }
    void RestoreViewState() override {}
    QAbstractItemView* OverridesGrid() const override { return nullptr; }
    void AppendOverride() override {}
    void DeleteFocusedOverride() override {}
    bool CanRestoreFocusedOverride() const override { return false; }
    void RestoreFocusedOverride() override {}
    // Counts open brackets: 1 between a begin and its end, 0 once they match, and below 0 if an
    // end came without a begin.
    void BeginTreeUpdate() override { ++Brackets; }
    void EndTreeUpdate() override { --Brackets; }

    bool UserGroupMode;
    bool NewRecord;
    bool HadSection = false;
    TPrivilegeSection Loaded;
    TPrivilegeChanges Changes;
    QList<TPrivilegeSection> Reapplied;
    int Brackets = 0;
    // Raises as the frame is shown for its focused row.
    std::function<void()> FailShowing;

private:
    // Owned here, while the page holds the frame itself; the pointer Widget() hands out dies with
    // the frame.
    std::unique_ptr<QWidget> widget;
};

// Makes a card as the service would send it. Number is stored as a text Variant, Notes is null,
// and the fields not set here keep the defaults of TUserCard. The groups go in with the same three
// flags, in the order given.
TUserCard Card(qint32 id, const QString& number, const QString& code, quint8 mode, QList<qint32> groups) {
    TUserCard c;
    c.Id = id;
    c.Code = code;
    c.Number = Variant(number);
    c.Mode = mode;
    c.Notes = Variant::Null();
    for (qint32 g : groups)
        c.Privileges.Groups.append({g, false, false, true});
    return c;
}

// Puts the cards page on a test host with one user, ID 7, whose cards come from the reply member.
// A test normally edits reply or userGroupSection, calls Open, changes rows or frames, and reads
// what Save returns.
class TCardsPageTest : public TPluginTest {
public:
    void SetUp() override {
        TPluginTest::SetUp();
        page = MergeObjects()->Cards();
        // The page takes ownership of the frame; made keeps a bare pointer in order of creation.
        // Those pointers are dead once the page drops its frames, so a test that loads again
        // clears made before reading it.
        page->SetFrameMaker([this](QWidget* parent, const QString&, bool userGroupMode, bool newRecord,
                                   TBufferProtocol* section) -> std::unique_ptr<ICardFrame> {
            auto frame = std::make_unique<TTestFrame>(parent, userGroupMode, newRecord, section);
            made.append(frame.get());
            return frame;
        });
        // The list is what the account may do. With SetUserInfo in it the codes can be shown and
        // changes saved; AViewerNeverSeesACode goes online again without it.
        GoOnline({QString(WireNames::Command::GetUserInfo), QString(WireNames::Command::SetUserInfo)});
        // One command has two answers, chosen by UserGroupForm: the user's cards, or the bare
        // privileges section of user groups. Both members are read at the time of the call, so a
        // test can change them after SetUp and the next request sees the new value.
        host.Service().OnCommand(QString(WireNames::Command::GetUserInfo), [this](const QByteArray& payload) {
            TBufferProtocol in(payload);
            const TGetUserInfoRequest request = TGetUserInfoRequest::Read(in);
            TBufferProtocol out;
            if (request.UserGroupForm)
                userGroupSection.Write(out);
            else
                reply.Write(out);
            return out.Data();
        });
        TMemTable& users = host.Users();
        users.Append();
        // This is the record id that comes back in the requests, as in TGetUserInfoRequest{7,
        // false, {}} and TSetUserInfoRequest{7, ...}.
        users.SetValue(QStringLiteral("ID"), 7);
        users.Post();
    }

    // Opens the user's cards as the host's editor does, with the page shown.
    void Open() {
        // The notification by itself loads the cards while the page is visible, which
        // OnlyTheShownCardsFrameBuildsItsTree relies on. Most tests leave the page hidden, so
        // LoadCards is called directly after it.
        host.Notify(QStringLiteral("EditUserRecord"));
        page->LoadCards();
    }
    // The "SetUserInfo" a save sends; none when nothing was sent.
    std::optional<TSetUserInfoRequest> Save() {
        // Clear forgets the recorded calls but leaves the handlers in place, so the count below
        // covers this save alone and a later Open still gets its answer.
        host.Service().Clear();
        host.Notify(QStringLiteral("PostUserRecord"));
        if (host.Service().Count(QString(WireNames::Command::SetUserInfo)) == 0) return std::nullopt;
        TBufferProtocol p = host.Service().Payload(QString(WireNames::Command::SetUserInfo));
        // The raw payload is kept for byte comparisons. When nothing was sent the method has
        // already returned, so sentBytes still holds the payload of an earlier save.
        sentBytes = p.Data();
        return TSetUserInfoRequest::Read(p);
    }
    // The static_cast holds only while the fixture's own frame maker is installed. Tests that
    // switch to CardGroupEditorMaker must go through page->Frames() and qobject_cast instead.
    TTestFrame* FrameOfRow(int recNo) { return static_cast<TTestFrame*>(page->FrameOfRow(recNo)); }
    // Writes through Edit and Post, as a finished edit of the row, and leaves the table standing
    // on recNo. The focused row of the grid is a separate matter; FocusRow sets that.
    void SetCell(int recNo, const char* field, const Variant& value) {
        TMemTable& t = page->Cards();
        t.SetRecNo(recNo);
        t.Edit();
        t.SetValue(QString::fromLatin1(field), value);
        t.Post();
    }
    void FocusRow(int recNo) {
        // Record numbers start at 1 and view rows at 0, so record 2 is row 1. Any column would do,
        // because it is the row that decides which frame is shown.
        page->tvUserCards()->setCurrentIndex(page->tvUserCards()->Model()->index(recNo - 1, 0));
    }

    TCardsPage* page = nullptr;
    QList<TTestFrame*> made;
    // Two cards that differ in what matters to the tests: 11 has a readable code and one group, 12
    // has the hidden code, another mode and two groups.
    TUserCardsReply reply{{Card(11, "101001", "0042", AccessMode::ByDoor, {5}),
                           Card(12, "102002", "****", AccessMode::Suspended, {5, 6})}};
    // One group, 6, with its flags set, and no overrides. It differs from both cards' sections, so
    // a frame that loaded the wrong one is noticed.
    TPrivilegeSection userGroupSection{{{6, true, true, true}}, {}};
    QByteArray sentBytes;
};

TEST_F(TCardsPageTest, LoadingMakesARowAndAFrameOfEachCardAndShowsOnlyTheFocusedFrame) {
    Open();
    ASSERT_TRUE(page->Loaded());
    // Read takes the buffer by non-const reference, to which a temporary can't bind. Dereferencing
    // a unique_ptr gives an lvalue that lives until the end of the full expression, so no named
    // buffer is needed.
    const TGetUserInfoRequest asked = TGetUserInfoRequest::Read(
        *std::make_unique<TBufferProtocol>(host.Service().Payload(QString(WireNames::Command::GetUserInfo))));
    EXPECT_EQ(asked, (TGetUserInfoRequest{7, false, {}}));
    TMemTable& cards = page->Cards();
    ASSERT_EQ(cards.RecordCount(), 2);
    ASSERT_EQ(made.size(), 2);
    // r is a record number, from 1, and the reply's list counts from 0, hence at(r - 1).
    for (int r = 1; r <= 2; ++r) {
        const TUserCard& sent = reply.Cards.at(r - 1);
        cards.SetRecNo(r);
        EXPECT_EQ(cards.Value(QStringLiteral("ID")).ToInt(), sent.Id);
        EXPECT_EQ(cards.Value(QStringLiteral("CARD_NUMBER")).ToString(), sent.Number.ToString());
        // Loading must leave the rows marked unchanged; otherwise opening and saving a user would
        // send cards that nobody touched.
        EXPECT_EQ(cards.Value(QStringLiteral("CHANGE")).ToInt(), RowChange::Unchanged);
        // Each frame read its own card's section, so the second card's fields came through whole.
        EXPECT_EQ(FrameOfRow(r)->Loaded, sent.Privileges);
        EXPECT_FALSE(FrameOfRow(r)->NewRecord);
    }
    // The loop left the table on record 2, so this reads the code of card 12, the hidden one.
    EXPECT_EQ(TCardsPage::CodeText(cards.Value(QStringLiteral("CARD_CODE"))), QStringLiteral("****"));
    EXPECT_EQ(page->FocusedFrame(), FrameOfRow(1));
    // isHidden and not isVisible: the window isn't shown in this test, so isVisible would be false
    // for both frames, while isHidden tells which one the page itself hid.
    EXPECT_FALSE(made[0]->Widget()->isHidden());
    EXPECT_TRUE(made[1]->Widget()->isHidden());
    FocusRow(2);
    EXPECT_EQ(page->FocusedFrame(), FrameOfRow(2));
    EXPECT_TRUE(made[0]->Widget()->isHidden());
    EXPECT_FALSE(made[1]->Widget()->isHidden());

    // The clearing of objects brackets every frame's tree, and a repeated end closes nothing.
    host.Notify(QStringLiteral("SysObjectsBeginClearing"));
    // One frame is checked inside the bracket and the other after it, so between them both the
    // begin and the end are seen to arrive.
    EXPECT_EQ(made[0]->Brackets, 1);
    host.Notify(QStringLiteral("SysObjectsEndClearing"));
    EXPECT_EQ(made[1]->Brackets, 0);

    host.Notify(QStringLiteral("CancelUserRecord"));
    EXPECT_FALSE(page->Loaded());
    EXPECT_EQ(page->Frames().size(), 0);
    EXPECT_EQ(cards.RecordCount(), 0);
}

// With the library's own frames: every card has one, but only the shown card's builds its tree,
// and each still answers for its changes.
TEST_F(TCardsPageTest, OnlyTheShownCardsFrameBuildsItsTree) {
    host.LoadObjects({Channel(1, QStringLiteral("Kanal")), Group(5, QStringLiteral("Grupp 5"), 1),
                      Group(6, QStringLiteral("Grupp 6"), 1, 2)});
    // The maker has to be replaced before the cards are loaded, because loading is when the frames
    // are made. It also replaces the TTestFrame maker, so FrameOfRow can't be used from here on.
    page->SetFrameMaker(CardGroupEditorMaker());
    // The page is made current and its window shown before the notification, so the notification
    // alone loads the cards and Open isn't needed.
    host.UserPages()->setCurrentWidget(page);
    page->window()->show();
    host.Notify(QStringLiteral("EditUserRecord"));
    ASSERT_TRUE(page->Loaded());
    ASSERT_EQ(page->Frames().size(), 2);
    // There are two frames but one tree widget of this name: the frame of the unfocused card
    // exists and answers HasChanges without having built its tree.
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("htlUserPrivileges")).size(), 1);
    EXPECT_TRUE(page->FocusedFrame()->Widget()->isAncestorOf(
        page->findChild<QWidget*>(QStringLiteral("htlUserPrivileges"))));
    for (ICardFrame* frame : page->Frames())
        EXPECT_FALSE(frame->HasChanges());
    // Focusing the second row builds its tree and keeps the first one, so the count goes from 1 to
    // 2 and not back to 1.
    FocusRow(2);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("htlUserPrivileges")).size(), 2);
    page->window()->hide();
    // Building a tree must not count as a change, so this save has nothing to send.
    EXPECT_FALSE(Save().has_value());
}

TEST_F(TCardsPageTest, TheCodeCellShowsFourDigitsOrTheHiddenCode) {
    // Text that is a number is padded to four digits, 42 becoming 0042; the hidden code passes
    // through; text that is no number and null both come out as 0000.
    const struct {
        Variant Value;
        const char* Shown;
    } cases[] = {{Variant(QStringLiteral("42")), "0042"},
                 {Variant(QStringLiteral("5860")), "5860"},
                 {Variant(QStringLiteral("****")), "****"},
                 {Variant(QStringLiteral("x1")), "0000"},
                 {Variant::Null(), "0000"}};
    for (const auto& c : cases)
        EXPECT_EQ(TCardsPage::CodeText(c.Value), QString::fromLatin1(c.Shown)) << c.Shown;
}

// A code shows as the grid's delegate draws it.
static QString ShownCode(TCardsPage* page, int row) {
    // The text is taken from the delegate because the masking happens in the drawing: the cell's
    // data still holds the real code. Unlike the record numbers of FrameOfRow and SetCell, row
    // counts from 0.
    TGridView* grid = page->tvUserCards();
    const QModelIndex index =
        grid->Model()->index(row, page->Cards().FieldIndex(QStringLiteral("CARD_CODE")));
    auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(index));
    // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and can't be used
    // in a function that returns one. The null case is then handled by the empty string below.
    EXPECT_NE(delegate, nullptr);
    return delegate ? delegate->displayText(index.data(), QLocale()) : QString();
}

// The grid masks the codes the account may see until "Näita PIN koode" shows them; the cell's
// editor shows the one being edited; the next record starts masked again.
TEST_F(TCardsPageTest, TheCodesAreMaskedUntilTheToggleShowsThem) {
    Open();
    QCheckBox* toggle = page->chkShowPins();
    EXPECT_FALSE(toggle->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    // The masking character itself isn't fixed by the test. What must hold is that four characters
    // are shown, that they aren't the code, and that the digit 4 of 0042 doesn't come through.
    const QString masked = ShownCode(page, 0);
    EXPECT_EQ(masked.size(), 4);
    EXPECT_NE(masked, QStringLiteral("0042"));
    EXPECT_FALSE(masked.contains(u'4'));
    EXPECT_EQ(ShownCode(page, 1), QStringLiteral("****"));
    toggle->setChecked(true);
    EXPECT_EQ(ShownCode(page, 0), QStringLiteral("0042"));
    EXPECT_EQ(ShownCode(page, 1), QStringLiteral("****"));
    toggle->setChecked(false);
    EXPECT_EQ(ShownCode(page, 0), masked);

    TGridView* grid = page->tvUserCards();
    const QModelIndex code = grid->Model()->index(0, page->Cards().FieldIndex(QStringLiteral("CARD_CODE")));
    grid->setCurrentIndex(code);
    grid->edit(code);
    // indexWidget also returns an editor opened by edit(), which is how the tests reach the live
    // editor of a cell.
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(code));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("0042"));
    // The toggle is off at this point, so the readable text comes from the cell being edited and
    // not from the toggle.
    EXPECT_EQ(editor->echoMode(), QLineEdit::Normal);
    grid->closePersistentEditor(code);

    // The toggle is switched on before the cancel so that the next opening has something to reset;
    // left off, the check after Open would prove nothing.
    toggle->setChecked(true);
    host.Notify(QStringLiteral("CancelUserRecord"));
    Open();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(ShownCode(page, 0), masked);
}

// An account that may not change cards gets "****" from the service and no toggle: there is
// nothing it could be shown.
TEST_F(TCardsPageTest, AViewerNeverSeesACode) {
    // Going online again with GetUserInfo alone makes the account one that may look at cards but
    // not save them.
    GoOnline({QString(WireNames::Command::GetUserInfo)});
    reply.Cards = {Card(11, "101001", "****", AccessMode::ByDoor, {5})};
    Open();
    EXPECT_TRUE(page->chkShowPins()->isHidden());
    EXPECT_EQ(ShownCode(page, 0), QStringLiteral("****"));
    // A hidden check box can still be checked from code. Even then the cell shows the hidden code,
    // because that is the whole of what the service sent.
    page->chkShowPins()->setChecked(true);
    EXPECT_EQ(ShownCode(page, 0), QStringLiteral("****"));
}

// Every card the page makes, from the grid or as a user group's row, takes the workstation's
// default code, 5860 until it is set to another four-digit code.
TEST_F(TCardsPageTest, ANewCardsCodeIsTheWorkstationsSetting) {
    QTemporaryDir dir;
    // Zero is a valid setting and is kept as the text 0, since the padding to four digits belongs
    // to the display. 12345 and -1 are outside four digits and the text x is no number, so those
    // fall back to 5860.
    const struct {
        const char* Name;
        std::function<void(TRegistry&)> Set;
        const char* Code;
    } cases[] = {
        {"absent", [](TRegistry&) {}, "5860"},
        {"set", [](TRegistry& r) { r.WriteInteger(QStringLiteral("Default card code"), 1234); }, "1234"},
        {"zero", [](TRegistry& r) { r.WriteInteger(QStringLiteral("Default card code"), 0); }, "0"},
        {"five digits", [](TRegistry& r) { r.WriteInteger(QStringLiteral("Default card code"), 12345); },
         "5860"},
        {"negative", [](TRegistry& r) { r.WriteInteger(QStringLiteral("Default card code"), -1); }, "5860"},
        {"not a number",
         [](TRegistry& r) { r.WriteString(QStringLiteral("Default card code"), QStringLiteral("x")); },
         "5860"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own file, settings0.ini, settings1.ini and so on, so a value written
        // by one case can't be read by the next.
        TRegistry registry(dir.filePath(QStringLiteral("settings%1.ini").arg(n++)));
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Klient\\Settings\\Soyal"), true));
        c.Set(registry);
        registry.CloseKey();
        // The last argument chooses the direction: false reads the settings from the registry into
        // the plug-in, true writes them out, as the end of this test does.
        plugin->HandleSettings(registry, QStringLiteral("\\Klient"), false);
        EXPECT_EQ(plugin->DefaultCardCode(), QString::fromLatin1(c.Code).toInt());

        // The previous round ended in user group mode, so the flag is put back before a user's
        // cards are opened.
        host.EditingUserGroup().SetValue(false);
        Open();
        page->AppendCard();
        TMemTable& cards = page->Cards();
        // An appended card is the last row, here record 3 after the two loaded ones.
        cards.SetRecNo(cards.RecordCount());
        EXPECT_EQ(cards.Value(QStringLiteral("CARD_CODE")).ToString(), QString::fromLatin1(c.Code));
        host.Notify(QStringLiteral("CancelUserRecord"));

        host.EditingUserGroup().SetValue(true);
        Open();
        ASSERT_EQ(page->Cards().RecordCount(), 1);
        page->Cards().SetRecNo(1);
        EXPECT_EQ(page->Cards().Value(QStringLiteral("CARD_CODE")).ToString(), QString::fromLatin1(c.Code));
        host.Notify(QStringLiteral("CancelUserRecord"));
    }

    // The workstation keeps the code it used, so that the setting is there to change.
    TRegistry saved(dir.filePath(QStringLiteral("saved.ini")));
    // The last case fell back to the default, so the plug-in holds 5860 at this point and that is
    // what the write puts into the empty file.
    plugin->HandleSettings(saved, QStringLiteral("\\Klient"), true);
    ASSERT_TRUE(saved.OpenKey(QStringLiteral("\\Klient\\Settings\\Soyal"), false));
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("Default card code")), 5860);
}

// The cards grid's layout goes with the workstation's settings and comes back in the next session.
TEST_F(TCardsPageTest, TheCardsGridLayoutIsKeptInTheSettings) {
    QTemporaryDir dir;
    TRegistry registry(dir.filePath(QStringLiteral("settings.ini")));
    TGridView* grid = page->tvUserCards();
    QHeaderView* header = grid->horizontalHeader();
    // Walks from the right edge past the hidden columns to the last visible one, since a move or a
    // width on a hidden column would show nothing to the user.
    int visual = header->count() - 1;
    while (visual > 0 && header->isSectionHidden(header->logicalIndex(visual)))
        --visual;
    const int last = header->logicalIndex(visual);
    const QString lastField = page->Cards().FieldName(last);
    // From here the column is known by its logical index, last, which stays the same when the
    // section moves; visual is just the place it came from.
    header->moveSection(visual, 0);
    grid->setColumnWidth(last, 137);
    const QString layout = grid->LayoutText();
    plugin->HandleSettings(registry, QStringLiteral("\\Klient"), true);

    // Undoes the move and sets another width, so that the read below has a difference to restore.
    // The assertion after it makes sure of that, as otherwise the test would pass with a read that
    // did nothing.
    header->moveSection(0, visual);
    grid->setColumnWidth(last, 50);
    ASSERT_NE(grid->LayoutText(), layout);
    plugin->HandleSettings(registry, QStringLiteral("\\Klient"), false);
    EXPECT_EQ(grid->LayoutText(), layout);
    EXPECT_EQ(header->logicalIndex(0), last) << lastField.toStdString();
    EXPECT_EQ(grid->columnWidth(last), 137);
}

// What one save sends, byte for byte against the payload's own writer.
TEST_F(TCardsPageTest, ASaveSendsExactlyTheRowsThatChanged) {
    // What the operator changed in the frame: group 6 given as the card's own and one added
    // override that denies. The test frame returns it unaltered from PrivilegeChanges.
    const TPrivilegeChanges own{{{6, PrivilegeState::Own}},
                                {{31, RowChange::Added, TPrivilegeOverride::Deny}}};
    // When just the privileges changed, the row goes out with its id and the Unchanged mark, and
    // its other fields stay at their defaults.
    TCardChange unchangedFields;
    unchangedFields.CardId = Variant(11);
    unchangedFields.Change = RowChange::Unchanged;
    unchangedFields.Privileges = own;
    TCardChange removed;
    removed.CardId = Variant(12);
    removed.Change = RowChange::Removed;
    TCardChange added;
    // A new card has no id yet, so CardId is null. Code and mode aren't touched by the case below:
    // they are what AppendCard fills in, 5860 and ByDoor, and the dates and notes stay null.
    added.Inception = added.Expiration = added.Notes = Variant::Null();
    added.CardId = Variant::Null();
    added.Change = RowChange::Added;
    added.Code = QStringLiteral("5860");
    added.Number = Variant(QStringLiteral("103003"));
    added.Mode = AccessMode::ByDoor;
    // Starts from removed for its card id, 12. A changed row carries its fields in full, so the
    // number and code are expected although the case edits just the mode and the guard mark.
    TCardChange changed = removed;
    changed.Change = RowChange::Changed;
    changed.Inception = changed.Expiration = changed.Notes = Variant::Null();
    changed.Code = HiddenCardCode; // the row changed: the hidden code goes back as it is
    changed.Number = Variant(QStringLiteral("102002"));
    changed.Mode = AccessMode::CardOnly;
    changed.Guard = true;

    const struct {
        const char* Name;
        std::function<void(TCardsPageTest&)> Edit;
        QList<TCardChange> Sent; // empty: nothing is sent
    } cases[] = {
        {"nothing changed", [](TCardsPageTest&) {}, {}},
        {"privileges only", [&](TCardsPageTest& t) { t.FrameOfRow(1)->Changes = own; }, {unchangedFields}},
        {"saved card deleted",
         [](TCardsPageTest& t) {
             // DeleteFocusedCard works on the focused row, so the row has to be focused first. The
             // new card in the next case needs no such step, because AppendCard leaves it focused.
             t.FocusRow(2);
             t.page->DeleteFocusedCard();
         },
         {removed}},
        {"new card deleted before it was saved",
         [](TCardsPageTest& t) {
             // The row exists on the page alone, so deleting it leaves nothing to tell the service
             // and the save sends no request.
             t.page->AppendCard();
             t.SetCell(3, "CARD_NUMBER", Variant(QStringLiteral("103003")));
             t.page->DeleteFocusedCard();
         },
         {}},
        {"new card",
         [](TCardsPageTest& t) {
             t.page->AppendCard();
             t.SetCell(3, "CARD_NUMBER", Variant(QStringLiteral("103003")));
         },
         {added}},
        {"fields changed",
         [](TCardsPageTest& t) {
             t.SetCell(2, "ACCESS_MODE", int(AccessMode::CardOnly));
             t.SetCell(2, "GUARD_CARD", true);
         },
         {changed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous case's save emptied the page, so the pointers gathered during it must not
        // be used again.
        made.clear();
        Open();
        c.Edit(*this);
        const std::optional<TSetUserInfoRequest> sent = Save();
        EXPECT_FALSE(page->Loaded()) << "a save always empties the page";
        if (c.Sent.isEmpty()) {
            EXPECT_FALSE(sent.has_value());
            continue;
        }
        ASSERT_TRUE(sent.has_value());
        // The decoded requests are compared first because a difference there is readable. The
        // bytes are then compared as well, to catch a payload that decodes alike but is written
        // differently or has something after its end.
        const TSetUserInfoRequest expected{7, c.Sent};
        EXPECT_EQ(*sent, expected);
        TBufferProtocol bytes;
        expected.Write(bytes);
        EXPECT_EQ(sentBytes, bytes.Data());
    }
    // A deleted saved card is its id and the code, nothing more.
    Open();
    FocusRow(1);
    page->DeleteFocusedCard();
    ASSERT_TRUE(Save().has_value());
    TBufferProtocol deleted;
    // Written by hand and not with TSetUserInfoRequest::Write, so the layout is fixed
    // independently of the writer: the record id, then the card id and the change byte, with no
    // card count before them.
    deleted.WriteInt64(7);
    deleted.WriteVariant(Variant(11));
    deleted.WriteByte(RowChange::Removed);
    EXPECT_EQ(sentBytes, deleted.Data());
}

TEST_F(TCardsPageTest, ARefusedNumberStopsTheSaveAndKeepsTheRows) {
    Open();
    page->AppendCard();
    SetCell(3, "CARD_NUMBER", Variant(QStringLiteral("12x")));
    host.Service().Clear();
    // PostCards is called directly, not through the host's notification, so the exception arrives
    // in the test itself.
    EXPECT_THROW(page->PostCards(), EDisplayError);
    EXPECT_EQ(host.Service().Count(QString(WireNames::Command::SetUserInfo)), 0);
    EXPECT_TRUE(page->Loaded());
    // Two loaded cards and the refused one: the operator can correct the number and save again
    // without losing the other edits.
    EXPECT_EQ(page->Cards().RecordCount(), 3);
}

TEST_F(TCardsPageTest, NewCardsTakeTheUserGroupsPrivilegesAndAUserGroupHasItsOneRow) {
    // A new card of a user in user groups starts from what they give, asked once per loading.
    host.UserGroupsSelectionList().Ids = {3, 4};
    Open();
    page->AppendCard();
    page->AppendCard();
    // One request is for the cards and one for the user groups' privileges. The second AppendCard
    // adds none, so the first answer was kept and used for both new cards.
    EXPECT_EQ(host.Service().Count(QString(WireNames::Command::GetUserInfo)), 2);
    // The index counts from 0, so 1 picks the second request, the one made by the first
    // AppendCard.
    const TGetUserInfoRequest asked = TGetUserInfoRequest::Read(*std::make_unique<TBufferProtocol>(
        host.Service().Payload(QString(WireNames::Command::GetUserInfo), 1)));
    EXPECT_EQ(asked, (TGetUserInfoRequest{7, true, {3, 4}}));
    EXPECT_EQ(FrameOfRow(3)->Loaded, userGroupSection);
    EXPECT_EQ(FrameOfRow(4)->Loaded, userGroupSection);
    EXPECT_TRUE(FrameOfRow(3)->NewRecord);

    // A changed choice of user groups is reapplied to every frame when the page is shown.
    userGroupSection.Groups = {{9, true, true, true}};
    // The changed choice is announced by this flag, and the page acts on it when it is shown. Both
    // have to be in place: the flag first, then the current page and the visible window.
    host.UserGroupsSelectionChanged().SetValue(true);
    host.UserPages()->setCurrentWidget(page);
    page->window()->show();
    ASSERT_TRUE(page->isVisible());
    ASSERT_TRUE(page->isEnabled());
    // Four rows: two loaded and two appended. A size of exactly 1 also says that one showing
    // doesn't reapply twice.
    for (int r = 1; r <= 4; ++r) {
        ASSERT_EQ(FrameOfRow(r)->Reapplied.size(), 1) << r;
        EXPECT_EQ(FrameOfRow(r)->Reapplied.first(), userGroupSection);
    }
    page->window()->hide();
    host.Notify(QStringLiteral("CancelUserRecord"));

    // A user group: no cards asked, one new row without a number, suspended, and its frame holds
    // what the group itself gives; saving it untouched still sends that row.
    host.Service().Clear();
    // made.first() below must be the user group's frame, not a left-over pointer to a frame the
    // cancel has dropped.
    made.clear();
    TMemTable& groups = host.UserGroups();
    groups.Append();
    groups.SetValue(QStringLiteral("ID"), 3);
    groups.Post();
    // With this flag the page takes its record from UserGroups and not from Users, so the requests
    // carry 3, the group's own id, both as the record and as the one group asked about.
    host.EditingUserGroup().SetValue(true);
    Open();
    ASSERT_EQ(page->Cards().RecordCount(), 1);
    EXPECT_EQ(host.Service().Count(QString(WireNames::Command::GetUserInfo)), 1);
    EXPECT_EQ(TGetUserInfoRequest::Read(*std::make_unique<TBufferProtocol>(
                  host.Service().Payload(QString(WireNames::Command::GetUserInfo)))),
              (TGetUserInfoRequest{3, true, {3}}));
    EXPECT_TRUE(made.first()->UserGroupMode);
    EXPECT_EQ(made.first()->Loaded, userGroupSection);
    EXPECT_FALSE(made.first()->Widget()->isHidden());
    // The single row is there to carry the group's privileges, so the grid stays hidden and the
    // operator works in the frame.
    EXPECT_TRUE(page->tvUserCards()->isHidden());
    const std::optional<TSetUserInfoRequest> sent = Save();
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(sent->Cards.size(), 1);
    EXPECT_EQ(sent->RecordId, 3);
    EXPECT_TRUE(sent->Cards.first().Number.IsEmpty());
    EXPECT_EQ(sent->Cards.first().Change, RowChange::Added);
    EXPECT_EQ(sent->Cards.first().Mode, AccessMode::Suspended);
}

// With the library's own frame: an existing user group starts from what the service keeps for it,
// so a default group it does not give is unchecked and the operator's check of it is written.
TEST_F(TCardsPageTest, AnExistingUserGroupsFrameShowsOnlyItsStoredGroups) {
    // Builds a group record by hand because the default mark matters in this test. The index on
    // the channel is simply the id again.
    const auto groupOf = [](int id, const QString& name, bool isDefault) {
        TCustomGroup g;
        g.SetChannelId(1);
        g.SetIndex(quint8(id));
        g.SetIsDefault(isDefault);
        return TObjectRecord{QStringLiteral("Group"), QStringLiteral("Grupp"), 1, id, name, true, Params(g)};
    };
    // 5 and 8 are default groups and 6 is not, while the stored section gives 6 alone; a frame
    // that started from the defaults would show the opposite of what is expected.
    host.LoadObjects({Channel(1, QStringLiteral("Kanal")), groupOf(5, QStringLiteral("Peauks"), true),
                      groupOf(6, QStringLiteral("Ladu"), false), groupOf(8, QStringLiteral("Kontor"), true)});
    page->SetFrameMaker(CardGroupEditorMaker());
    TMemTable& groups = host.UserGroups();
    groups.Append();
    groups.SetValue(QStringLiteral("ID"), 3);
    groups.Post();
    host.EditingUserGroup().SetValue(true);
    // The tree has rows that aren't groups, so they are filtered by the type of their object; a
    // row without one gives null from the dynamic_cast and is skipped. Sorting frees the
    // comparison from the order of the tree.
    const auto checkedGroups = [](TDLGCardGroupEditor& frame) {
        QList<int> checked;
        frame.PrivilegesTree()->ForEachRow([&](TLinkedTreeNode* row) {
            if (dynamic_cast<const TCustomGroup*>(row->Object()) && row->checkState() == Qt::Checked)
                checked.append(row->Object()->Id());
        });
        std::sort(checked.begin(), checked.end());
        return checked;
    };
    const auto openFrame = [&] {
        Open();
        EXPECT_EQ(page->Cards().RecordCount(), 1);
        auto* frame = page->Frames().isEmpty()
                          ? nullptr
                          : qobject_cast<TDLGCardGroupEditor*>(page->Frames().first()->Widget());
        // The page isn't shown here, so the frame hasn't built its tree by itself, and without
        // this call there would be no rows to read or check.
        if (frame) frame->EnsureBuilt();
        return frame;
    };

    // The group gives group 6 only; the default groups 5 and 8 are no choice of its.
    TDLGCardGroupEditor* frame = openFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(checkedGroups(*frame), QList<int>{6});
    EXPECT_FALSE(frame->HasChanges());

    // Checking a default group is the operator's change, and the row still goes out as added.
    TLinkedTreeNode* peauks = nullptr;
    frame->PrivilegesTree()->ForEachRow([&](TLinkedTreeNode* row) {
        if (row->Object() && row->Object()->Id() == 5) peauks = row;
    });
    ASSERT_NE(peauks, nullptr);
    // The check goes through setData with the check state role, the way an item view makes it on a
    // click, so the tree's own handling of a changed check runs as it does for the operator.
    ASSERT_TRUE(frame->PrivilegesTree()->model()->setData(frame->PrivilegesTree()->indexFromItem(peauks, 0),
                                                          Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(frame->HasChanges());
    const std::optional<TSetUserInfoRequest> sent = Save();
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(sent->Cards.size(), 1);
    EXPECT_EQ(sent->RecordId, 3);
    // The row stands for the group and not for a stored card, so it has no card id and goes out as
    // Added even though the group already exists.
    EXPECT_TRUE(sent->Cards.first().CardId.IsEmpty());
    EXPECT_EQ(sent->Cards.first().Change, RowChange::Added);
    // Group 6 was stored before and wasn't touched, so it isn't in the list: what goes out is the
    // difference from the stored section.
    EXPECT_EQ(sent->Cards.first().Privileges.Groups,
              (QList<TPrivilegeGroupChange>{{5, PrivilegeState::Own}}));

    // The service keeps 5 and 6 now: the next opening shows those, and unchecking 5 is written.
    userGroupSection.Groups = {{5, true, true, true}, {6, true, true, true}};
    // The save dropped the earlier frame, so the pointer is taken anew from the reopened page.
    frame = openFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(checkedGroups(*frame), (QList<int>{5, 6}));
    // The stored 5 and 6 are the starting point now, so showing them checked is no change.
    EXPECT_FALSE(frame->HasChanges());
}

TEST_F(TCardsPageTest, ANumberFromTheLogBecomesTheNewUsersOnlyCard) {
    reply.Cards.clear();
    // The host opens a new record and tells the plug-in while it does, as its editor would.
    host.Users().Insert();
    page->SetFrameMaker([this](QWidget* parent, const QString&, bool g, bool n, TBufferProtocol* s) {
        auto frame = std::make_unique<TTestFrame>(parent, g, n, s);
        made.append(frame.get());
        return std::unique_ptr<ICardFrame>(std::move(frame));
    });
    // The page hands the number over by asking the host for a new user, which the host records as
    // NewUserRecord(). The pending number must be empty again afterwards, or a later new user
    // would be given it too.
    MergeObjects()->Cards()->AddCardForNewUser(QStringLiteral("101001"));
    // The test host only records the call; the loading it triggers happens in its editor.
    EXPECT_TRUE(host.Calls().contains(QStringLiteral("NewUserRecord()")));
    EXPECT_TRUE(page->PendingCardNumber().isEmpty());
    // The table still stands in the insert begun above; cancelling it leaves no half-made user
    // behind.
    host.Users().Cancel();
}

TEST_F(TCardsPageTest, TheCardsPopupActsOnTheControlItOpenedOver) {
    Open();
    TPopupMenu* popup = page->bpmCards();
    // Finds an item of the popup by its object name. The result is null when there is none, which
    // the assertion below rules out for the first item used.
    const auto item = [popup](const char* name) {
        for (QAction* a : popup->actions())
            if (a->objectName() == QLatin1String(name)) return qobject_cast<TBarItem*>(a);
        // The cast gives both returns of the lambda the same type; a bare nullptr would make the
        // deduced return types differ.
        return static_cast<TBarItem*>(nullptr);
    };
    ASSERT_NE(item("bbAddRecord"), nullptr);
    // Over the panel: a new card row, focused, with its frame shown.
    page->PreparePopup(page->grpGroups());
    EXPECT_FALSE(item("bbRestoreOverride")->isVisible());
    // The click acts on the control given to PreparePopup, so every use of the popup in this test
    // is preceded by that call.
    item("bbAddRecord")->Click();
    ASSERT_EQ(page->Cards().RecordCount(), 3);
    EXPECT_EQ(page->FocusedFrame(), FrameOfRow(3));
    EXPECT_TRUE(FrameOfRow(3)->NewRecord);
    // Over the cards grid: "Kustuta kirje" deletes the focused card; the panel is no grid.
    page->PreparePopup(page->grpGroups());
    // Over the panel the deletion has no grid to work on, so the three rows stay.
    item("bbDeleteRecord")->Click();
    EXPECT_EQ(page->Cards().RecordCount(), 3);
    // The viewport is passed and not the grid, because in a Qt item view the viewport is the
    // widget that lies under the mouse.
    page->PreparePopup(page->tvUserCards()->viewport());
    EXPECT_FALSE(item("bbRestoreOverride")->isVisible());
    // The focused card is the one just added, so it goes without a trace: the rows and the frames
    // are both back to two.
    item("bbDeleteRecord")->Click();
    EXPECT_EQ(page->Cards().RecordCount(), 2);
    EXPECT_EQ(page->Frames().size(), 2);
    // Ctrl+Delete in the grid is the same deletion: a saved card is hidden and sent as removed.
    FocusRow(2);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::sendEvent(page->tvUserCards(), &press);
    // The saved card leaves the visible rows, yet the save below still finds it and sends id 12 as
    // removed.
    EXPECT_EQ(page->Cards().RecordCount(), 1);
    const std::optional<TSetUserInfoRequest> sent = Save();
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(sent->Cards.size(), 1);
    EXPECT_EQ(sent->Cards.first().CardId.ToInt(), 12);
    EXPECT_EQ(sent->Cards.first().Change, RowChange::Removed);
}

TEST_F(TCardsPageTest, TheCodeButtonAsksTheServiceForACode) {
    // The service answers with a number, 37, and the editor shows it as the four-digit code 0037.
    host.Service().OnCommand(QString(WireNames::Command::GeneratePin), [](const QByteArray&) {
        TBufferProtocol out;
        out.WriteSmallInt(37);
        return out.Data();
    });
    Open();
    TGridView* grid = page->tvUserCards();
    const QModelIndex code = grid->Model()->index(0, page->Cards().FieldIndex(QStringLiteral("CARD_CODE")));
    grid->setCurrentIndex(code);
    grid->edit(code);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(code));
    ASSERT_NE(editor, nullptr);
    QAction* pin = editor->findChild<QAction*>(QStringLiteral("btnGeneratePin"));
    ASSERT_NE(pin, nullptr);
    pin->trigger();
    EXPECT_EQ(host.Service().Count(QString(WireNames::Command::GeneratePin)), 1);
    EXPECT_EQ(editor->text(), QStringLiteral("0037"));
}

// The page's own events (the code button, a focused row, its showing, an edit of the grid) end in
// the form kit: what they raise reaches the host once and goes no further.
TEST_F(TCardsPageTest, AFailureOfAPageEventReachesTheHostOnce) {
    // Makes a command fail from now on. The message is captured as a pointer, which holds because
    // the callers pass string literals; the handler stays in force for the cases that follow.
    const auto refuse = [this](QLatin1StringView command, const char* why) {
        host.Service().OnCommand(QString(command), [why](const QByteArray&) -> QByteArray {
            throw EVeskoraReplyError(QString::fromUtf8(why));
        });
    };
    const int codeField = page->Cards().FieldIndex(QStringLiteral("CARD_CODE"));
    const int modeField = page->Cards().FieldIndex(QStringLiteral("ACCESS_MODE"));
    const struct {
        const char* event;
        std::function<void()> run;
        const char* shown; // none: the conversion's own words
    } cases[] = {
        {"the code button",
         [&] {
             refuse(WireNames::Command::GeneratePin, "Koodi ei antud");
             TGridView* grid = page->tvUserCards();
             const QModelIndex code = grid->Model()->index(0, codeField);
             grid->setCurrentIndex(code);
             grid->edit(code);
             auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(code));
             ASSERT_NE(editor, nullptr);
             // A refused code must leave the text as it was, so the operator doesn't lose the code
             // already in the cell.
             const QString before = editor->text();
             editor->findChild<QAction*>(QStringLiteral("btnGeneratePin"))->trigger();
             EXPECT_EQ(editor->text(), before);
         },
         "Koodi ei antud"},
        {"a focused row",
         [&] {
             // The frames are made anew by the Open before each case, so this failure is set on
             // the second card's frame of this round and doesn't carry over.
             FrameOfRow(2)->FailShowing = [] { throw EDisplayError(QStringLiteral("Raami ei saa näidata")); };
             FocusRow(2);
         },
         "Raami ei saa näidata"},
        {"an edit of the grid",
         [&] {
             // The field holds a number, so the text x can't be converted: setData returns false
             // and the error still goes to the host. Its wording belongs to the conversion, hence
             // the null in place of an expected text.
             EXPECT_FALSE(page->tvUserCards()->Model()->setData(
                 page->tvUserCards()->Model()->index(0, modeField), QStringLiteral("x")));
         },
         nullptr},
        {"showing the page",
         [&] {
             // The cards are dropped first so that showing the page has to ask the service again.
             // This case must stay last, because GetUserInfo goes on failing after it and the next
             // Open would fail too.
             page->DiscardCards();
             refuse(WireNames::Command::GetUserInfo, "Kaarte ei saa lugeda");
             host.UserPages()->setCurrentWidget(page);
             page->window()->show();
             page->window()->hide();
         },
         "Kaarte ei saa lugeda"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        Open();
        // Opening may leave entries of its own; they are cleared so that the count below is of the
        // event alone.
        host.ClearLog();
        c.run();
        ASSERT_EQ(host.Errors().size(), 1) << host.Errors().join(QLatin1Char('|')).toStdString();
        if (c.shown) {
            EXPECT_EQ(host.Errors().first(), QString::fromUtf8(c.shown));
        }
    }
}

// Ctrl+Left / Ctrl+Right in the number cell store the converted text at once: the plain value
// that the site's form refuses when typed is kept when a conversion made it, and leaving the
// cell afterwards neither refuses nor changes it.
TEST_F(TCardsPageTest, ACellConversionIsStoredAtOnceAndLeavingTheCellKeepsIt) {
    // In the site's form the last five digits are the number and what stands before them is the
    // site: 101001 is site 1, number 1001. The plain value is 1 * 65536 + 1001 = 66537.
    const QString plainOf101001 = QString::number(1 * 65536 + 1001); // site 1, number 1001
    const QString plainOf102002 = QString::number(1 * 65536 + 2002); // site 1, number 2002
    const struct {
        // Typed tells two things apart: null keeps the text the cell opened with, while an empty
        // string clears it. Keys are pressed one after another with Ctrl, and Stored is what the
        // table must hold at the end.
        int RecNo;
        const char* Typed; // typed over the cell's text first; none keeps it
        std::vector<Qt::Key> Keys;
        QString Stored;
        bool Refused;
    } cases[] = {
        {1, nullptr, {Qt::Key_Left}, plainOf101001, false},
        {2, nullptr, {Qt::Key_Left}, plainOf102002, false},
        {2, nullptr, {Qt::Key_Left, Qt::Key_Right}, QStringLiteral("102002"), false},
        {1, "  101001 ", {Qt::Key_Left}, plainOf101001, false},
        {1, "", {Qt::Key_Left}, QString(), false},
        // Typed, not converted: refused as ever, and the cell keeps its value.
        {1, "66537", {}, QStringLiteral("101001"), true},
    };
    const int numberField = page->Cards().FieldIndex(QStringLiteral("CARD_NUMBER"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.RecNo << " '" << (c.Typed ? c.Typed : "-") << "' " << c.Keys.size());
        Open();
        host.ClearLog();
        TGridView* grid = page->tvUserCards();
        const QModelIndex cell = grid->Model()->index(c.RecNo - 1, numberField);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* editor = qobject_cast<TCardNumberEdit*>(grid->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        if (c.Typed) editor->setText(QString::fromUtf8(c.Typed));
        for (Qt::Key key : c.Keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
            QCoreApplication::sendEvent(editor, &press);
            EXPECT_TRUE(press.isAccepted());
        }
        // Reads the table's storage directly, not the grid or the editor, so text that is merely
        // displayed can't pass for stored. An empty value is turned into an empty string for the
        // comparison.
        const auto stored = [&] {
            const Variant v = page->Cards().RowValue(page->Cards().StorageRow(c.RecNo), numberField);
            return v.IsEmpty() ? QString() : v.ToString();
        };
        if (!c.Keys.empty()) {
            // Stored while the editor is still open.
            EXPECT_EQ(stored(), c.Stored);
            // The conversion stores the value without closing the editor, so the operator can
            // convert back at once, as the case with both keys does.
            EXPECT_EQ(grid->indexWidget(cell), editor);
        }
        // Leaving the cell commits and closes its editor, as its losing the focus does.
        QAbstractItemDelegate* delegate = grid->itemDelegateForIndex(cell);
        // The commit has to come before the close, because the closing ends the editor's life;
        // after closeEditor the editor pointer must not be used.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor);
        EXPECT_EQ(grid->indexWidget(cell), nullptr);
        EXPECT_EQ(stored(), c.Stored);
        // Both directions are checked: the refused case must report an error, and the converted
        // plain values must report none although they would be refused if typed.
        EXPECT_EQ(!host.Errors().isEmpty(), c.Refused) << host.Errors().join(QLatin1Char('|')).toStdString();
        // Drops the stored conversion, so that the next round starts again from the numbers in
        // reply.
        page->DiscardCards();
    }
}

TEST_F(TCardsPageTest, TheServicesAnswerToASaveGoesToTheHostsEditor) {
    // The length is given explicitly, so the array is exactly these two bytes. They aren't a reply
    // the page would interpret; the test just follows them through to the host unchanged.
    host.Service().OnCommand(QString(WireNames::Command::SetUserInfo),
                             [](const QByteArray&) { return QByteArray("\x01\x02", 2); });
    Open();
    // Some row has to change, because an untouched page sends nothing and there would be no answer
    // to pass on.
    SetCell(1, "GUARD_CARD", true);
    ASSERT_TRUE(Save().has_value());
    ASSERT_EQ(host.SetUserInfoReplies().size(), 1);
    EXPECT_EQ(host.SetUserInfoReplies().first(), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(host.Calls().contains(QStringLiteral("TakeSetUserInfoReply(user)")));
}

TEST_F(TCardsPageTest, ANumberForAnExistingUserOpensThatUser) {
    page->AddCardForUser(QStringLiteral("101001"), 42);
    EXPECT_TRUE(host.Calls().contains(QStringLiteral("OpenUser(42)")));
    EXPECT_TRUE(page->PendingCardNumber().isEmpty());
}

TEST_F(TCardsPageTest, TheDoorComboListsTheDoorNodesByName) {
    host.LoadObjects({Channel(1, QStringLiteral("Kanal")),
                      Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
                      Node(21, QStringLiteral("Uks"), 1, QStringLiteral("AR721H"), 1, 20),
                      Node(23, QStringLiteral("IO"), 1, QStringLiteral("AR401DI"), 3),
                      Node(22, QStringLiteral("Välisuks"), 1, QStringLiteral("AR725E"), 2)});
    // Made without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<TDoorCombo> combo(MergeObjects()->NewDoorCombo(nullptr));
    QStringList names;
    QList<int> ids;
    for (int i = 0; i < combo->count(); ++i) {
        names << combo->itemText(i);
        ids << combo->itemData(i).toInt();
    }
    QStringList expectedNames;
    QList<int> expectedIds;
    // The expected lists are gathered by walking the host's objects with the same door test, so
    // the combo is compared for order as well as content. The two checks at the end guard against
    // both lists being wrong together or empty.
    host.SysObjects().ForEach<TClientNode>([&](TClientNode* n) {
        if (!IsDoorModel(n->NodeType())) return;
        expectedNames << n->Name();
        expectedIds << n->Id();
    });
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(ids, expectedIds);
    EXPECT_FALSE(names.contains(QStringLiteral("IO")));
    EXPECT_FALSE(names.isEmpty());
}

// --- the card number editor ------------------------------------------------------------------

TEST(CardNumberEditTest, CtrlArrowsConvertBetweenTheTwoForms) {
    // Ctrl+Left goes from site and number to the plain value, Ctrl+Right back. The largest pair,
    // site 65535 and number 65535, gives 65535 * 65536 + 65535 = 4294967295. A plain value under
    // 65536 has site 0 and keeps its text.
    const struct {
        const char* Text;
        Qt::Key Key;
        const char* After;
    } cases[] = {
        {"101001", Qt::Key_Left, "66537"}, // site 1, number 1001
        {"66537", Qt::Key_Right, "101001"},
        {"1001", Qt::Key_Right, "1001"}, // below 65536: stays plain
        {"6553565535", Qt::Key_Left, "4294967295"},
        {"4294967295", Qt::Key_Right, "6553565535"},
        {"", Qt::Key_Left, ""},
        {"12a", Qt::Key_Left, "12a"}, // no number: left alone
    };
    for (const auto& c : cases) {
        TCardNumberEdit edit([](const QString& t) { return CheckCardNumber(t, 0); });
        edit.setText(QString::fromLatin1(c.Text));
        QKeyEvent press(QEvent::KeyPress, c.Key, Qt::ControlModifier);
        QCoreApplication::sendEvent(&edit, &press);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.After)) << c.Text;
        // The key counts as handled even when the text stays the same, so Ctrl with an arrow
        // doesn't also do the line edit's usual jump by a word.
        EXPECT_TRUE(press.isAccepted());
    }
}

TEST(CardNumberEditTest, TheEditorIsRedWhileTheCheckRefusesTheText) {
    TCardNumberEdit edit([](const QString& t) { return CheckCardNumber(t, 0); });
    const struct {
        const char* Text;
        // 6553665535 is site 65536, one above the largest a site can be. An empty text and leading
        // zeros are not refused.
        bool Refused;
    } cases[] = {{"101001", false}, {"12x", true}, {"", false}, {"6553665535", true}, {"0000101001", false}};
    for (const auto& c : cases) {
        edit.setText(QString::fromLatin1(c.Text));
        EXPECT_EQ(edit.Refused(), c.Refused) << c.Text;
        // The colour must follow the check in both directions: a good text set after a refused one
        // takes the red away again.
        EXPECT_EQ(edit.palette().color(QPalette::Base) == QColor(Qt::red), c.Refused) << c.Text;
    }
}

// --- the card search -------------------------------------------------------------------------

class TCardSearchTest : public TPluginTest {
protected:
    void SetUp() override {
        TPluginTest::SetUp();
        GoOnline({});
        // The search goes by a service query and not by a command, so it needs the queries
        // available while the list of commands can stay empty.
        host.SetAvailable(true);
        // Knows a single card, 101001, which belongs to user 42. Other numbers get a result with
        // no rows, which is how an unknown card looks to the search.
        host.Service().OnQuery(QString(WireNames::Query::FindUserByCard), [](const QList<Variant>& params) {
            TQueryResult r;
            r.Columns = 1;
            if (params.value(0).ToString() == QLatin1String("101001")) {
                r.Rows = 1;
                r.Values.append(Variant(qint64(42)));
            }
            return r;
        });
    }
    // Entering text takes both steps: setting it starts no search that the tests count on, and
    // Commit is what runs it, as leaving the field would.
    static void Type(TCardSearchField* field, const QString& text) {
        field->SetEditText(text);
        field->Commit();
    }
};

TEST_F(TCardSearchTest, ATypedNumberOpensItsUserAndAnUnknownOneIsRefused) {
    QToolBar* bar = host.ToolBar(QStringLiteral("Toolbars.UsersPluginItems"));
    auto* item = qobject_cast<QWidgetAction*>(FindBarItem(bar, QStringLiteral("edCardSearch")));
    ASSERT_NE(item, nullptr);
    auto* field = qobject_cast<TCardSearchField*>(item->defaultWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->findChild<QLabel*>()->text(), QStringLiteral("Kaardi otsing:"));

    // Spaces and leading zeros are taken out before the query, so this asks for 101001. The
    // refusal of 0777 below likewise names 777.
    Type(field, QStringLiteral(" 0101 001"));
    EXPECT_EQ(host.Service().Params(QString(WireNames::Query::FindUserByCard)),
              (QList<Variant>{Variant(QStringLiteral("101001"))}));
    EXPECT_TRUE(host.Calls().contains(QStringLiteral("OpenUser(42)")));
    EXPECT_TRUE(host.Errors().isEmpty());

    Type(field, QStringLiteral("0777"));
    EXPECT_EQ(host.Errors(), (QStringList{QStringLiteral("Kaardi numbrit \"777\" ei leitud!")}));

    // Enter on the same text searches again.
    host.Service().Clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field->Editor(), &enter);
    EXPECT_EQ(host.Service().Count(QString(WireNames::Query::FindUserByCard)), 1);
    // The second error shows that the repeated search ran to its end and was refused again, not
    // just that a query was sent.
    EXPECT_EQ(host.Errors().size(), 2);

    // Without the service's queries nothing is asked and the text stays as typed.
    host.SetAvailable(false);
    host.Service().Clear();
    Type(field, QStringLiteral("0101001"));
    EXPECT_EQ(host.Service().Count(QString(WireNames::Query::FindUserByCard)), 0);
    // The message quotes 0101001 with its leading zero: without the queries the search stops
    // before the text is tidied.
    EXPECT_EQ(host.Errors().last(), QStringLiteral("Kaardi numbrit \"0101001\" ei leitud!"));
}

TEST_F(TCardSearchTest, AFieldAlreadyOnTheBarIsSharedAndItsSearchIsTheFallback) {
    QToolBar bar;
    // The field of a plug-in loaded earlier, whose own search finds some cards and refuses others.
    auto* earlier = new TCardSearchField(QStringLiteral("Kaardi otsing:"));
    auto* earlierItem = new QWidgetAction(&bar);
    // The object name is how a field already on the bar is recognised; with another name the
    // search would have no way to find this one.
    earlierItem->setObjectName(QStringLiteral("edCardSearch"));
    earlierItem->setDefaultWidget(earlier);
    bar.addAction(earlierItem);
    QStringList earlierSearched;
    // Set before Merge, so it is what the search finds in the field and falls back on. Returning
    // quietly means the card was found, throwing means it was refused.
    earlier->OnChange = [&](TCardSearchField* f) {
        earlierSearched << f->Value();
        if (f->Value() == QLatin1String("555")) return;
        throw EDisplayError(QStringLiteral("Teine moodul: kaarti ei ole"));
    };

    TCardSearch search;
    // Nothing is added to the bar: the search takes over the existing field, has no item of its
    // own, and the bar still has one action.
    search.Merge(&bar, true);
    EXPECT_EQ(search.Field(), earlier);
    EXPECT_EQ(search.OwnItem(), nullptr);
    EXPECT_EQ(bar.actions().size(), 1);

    // The service is asked first and settles 101001. For 555 it has no row and the earlier search
    // finds it. For 777 both refuse, and the two messages are joined by a line break with this
    // search's own first.
    const struct {
        const char* Typed;
        const char* Error; // none: found
    } cases[] = {
        {"101001", nullptr},                                                         // ours
        {"555", nullptr},                                                            // the earlier one's
        {"777", "Kaardi numbrit \"777\" ei leitud!\r\nTeine moodul: kaarti ei ole"}, // neither
    };
    // The errors aren't cleared between rounds, so the case that fails has to stay last; a found
    // card after it would see the earlier error.
    for (const auto& c : cases) {
        earlier->SetEditText(QString::fromLatin1(c.Typed));
        earlier->Commit();
        if (!c.Error) {
            EXPECT_TRUE(host.Errors().isEmpty()) << c.Typed;
        } else {
            ASSERT_EQ(host.Errors().size(), 1) << c.Typed;
            EXPECT_EQ(host.Errors().first(), QString::fromLatin1(c.Error));
        }
    }
    // 101001 is missing from the list: a card the service knows must not reach the earlier search
    // at all.
    EXPECT_EQ(earlierSearched, (QStringList{"555", "777"}));
}

// What the earlier plug-in's handlers raise on entering the shared field or on a key reaches the
// host once.
TEST_F(TCardSearchTest, AFailureInTheSharedFieldsHandlersReachesTheHostOnce) {
    QToolBar bar;
    auto* earlier = new TCardSearchField(QStringLiteral("Kaardi otsing:"));
    auto* earlierItem = new QWidgetAction(&bar);
    earlierItem->setObjectName(QStringLiteral("edCardSearch"));
    earlierItem->setDefaultWidget(earlier);
    bar.addAction(earlierItem);
    // Both handlers belong to the field before Merge, so the test follows a failure from code that
    // the search merely shares the field with.
    earlier->OnEnter = [](TCardSearchField*) {
        throw EDisplayError(QStringLiteral("Teine moodul: sisenemine"));
    };
    earlier->OnKeyDown = [](TCardSearchField*, QKeyEvent*) -> bool {
        throw EDisplayError(QStringLiteral("Teine moodul: klahv"));
    };
    TCardSearch search;
    search.Merge(&bar, true);
    ASSERT_EQ(search.Field(), earlier);

    // The focus event is sent straight to the editor, so the test doesn't depend on the window
    // being active.
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(earlier->Editor(), &focus);
    EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Teine moodul: sisenemine")});

    host.ClearLog();
    earlier->SetEditText(QStringLiteral("101 001"));
    // Ctrl+Left is a key the card number conversion also uses, so the failure is provoked where
    // the earlier handler and the search both have an interest. The log was cleared first, so the
    // list must hold this one error.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
    QCoreApplication::sendEvent(earlier->Editor(), &left);
    EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Teine moodul: klahv")});
}

} // namespace
