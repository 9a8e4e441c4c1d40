#pragma once

#include "core/MemTable.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QCheckBox;
class QGroupBox;
class TBarItem;
class TBufferProtocol;
class TGridView;
class TPopupMenu;
struct TPrivilegeChanges;
struct TImageComboItems;

// The access modes of a card as its editors list them (erAccessMode), each with its code.
TImageComboItems AccessModeItems();

// What the cards page asks of the privileges frame of one card.
class ICardFrame {
public:
    virtual ~ICardFrame();
    virtual QWidget* Widget() = 0;
    virtual bool HasChanges() const = 0;
    virtual TPrivilegeChanges PrivilegeChanges() const = 0;
    // The section of the user groups, rewound; none drops what the user groups gave.
    virtual void ReapplyUserGroupPrivileges(TBufferProtocol* section) = 0;
    virtual void RestoreColumnWidths() = 0;
    virtual void RestoreViewState() = 0;
    virtual QAbstractItemView* OverridesGrid() const = 0;
    virtual void AppendOverride() = 0;
    virtual void DeleteFocusedOverride() = 0;
    virtual bool CanRestoreFocusedOverride() const = 0;
    virtual void RestoreFocusedOverride() = 0;
    // The update bracket of the privileges tree; each call checks the tree's own count first.
    virtual void BeginTreeUpdate() = 0;
    virtual void EndTreeUpdate() = 0;
};

// Makes a frame: parent, caption, user-group mode, new-record flag, the section it reads (none
// for a card without one).
using TCardFrameMaker =
    std::function<std::unique_ptr<ICardFrame>(QWidget*, const QString&, bool, bool, TBufferProtocol*)>;
// The frame of this library (TDLGCardGroupEditor).
TCardFrameMaker CardGroupEditorMaker();

// The rows behind the cards grid; every stored row, also those the filter hides, is reachable.
class TCardsTable : public TMemTable {
public:
    int StorageCount() const { return int(SaveRows().Rows.size()); }
};

// The page "Soyal" (tsAccess) of the host's user editor: the cards of the user (or the one row of
// the user group) being edited, each with its privileges frame, of which only the focused card's
// is shown. Nothing is stored until the host saves the record ("PostUserRecord").
//
// Users and user groups are numbered apart, so an id alone does not say which it is: the
// request's form does. The cards form of "GetUserInfo" names a user; a user group's one row reads
// what the group gives through the user-group form naming the group itself, and goes back in
// "SetUserInfo" as a new row without a number, which is how the service knows a user group.
class TCardsPage : public QWidget {
    Q_OBJECT
public:
    // Fields of the cards table, in column order.
    static constexpr const char* CardNumber = "CARD_NUMBER";
    static constexpr const char* CardCode = "CARD_CODE";
    static constexpr const char* AccessModeField = "ACCESS_MODE";
    static constexpr const char* GuardCard = "GUARD_CARD";
    static constexpr const char* Inception = "INCEPTION";
    static constexpr const char* Expiration = "EXPIRATION";
    static constexpr const char* Id = "ID";
    static constexpr const char* Change = "CHANGE";
    static constexpr const char* GroupPtr = "GROUP_PTR";
    static constexpr const char* Notes = "NOTES";

    explicit TCardsPage(QWidget* parent = nullptr);
    ~TCardsPage() override;

    void SetFrameMaker(TCardFrameMaker maker) { m_makeFrame = std::move(maker); }

    // --- what the host's user editor drives ---
    void StartCardsEditing();
    void LoadCards();
    // Sends the changes (if any) with "SetUserInfo", then empties the page; a refusal raises and
    // keeps the rows.
    void PostCards();
    void DiscardCards();
    void AddCardForNewUser(const QString& cardNumber);
    void AddCardForUser(const QString& cardNumber, qint64 userId);
    void BeginTreeUpdates();
    void EndTreeUpdates();

    // Writes the "SetUserInfo" payload of the rows; false when nothing is to be saved.
    bool WriteChanges(TBufferProtocol& out, qint64 recordId);

    // --- the grid's own work ---
    // A new card row, focused, with its frame shown.
    void AppendCard();
    // The focused card: a saved one is marked deleted, a new one goes at once.
    void DeleteFocusedCard();
    // The page became visible (tsAccessShow).
    void PageShown();

    bool Loaded() const { return m_loaded; }
    bool UserGroupMode() const { return m_userGroupMode; }
    bool NewRecord() const { return m_newRecord; }
    qint64 RecordId() const { return m_recordId; }
    QString PendingCardNumber() const { return m_pendingCardNumber; }
    bool Reapplied() const { return m_reapplied; }
    TCardsTable& Cards() { return m_cards; }
    TGridView* tvUserCards() const { return m_tvUserCards; }
    QGroupBox* grpGroups() const { return m_grpGroups; }
    TPopupMenu* bpmCards() const { return m_bpmCards; }
    // "Näita PIN koode": the codes of the grid are masked until it is checked; only an account
    // that gets the codes from the service sees it.
    QCheckBox* chkShowPins() const { return m_chkShowPins; }
    // The frames in the order they were made, and the one shown.
    QList<ICardFrame*> Frames() const;
    ICardFrame* FocusedFrame() const { return m_focused; }
    // The frame of a visible row (from 1); none when it has none.
    ICardFrame* FrameOfRow(int recNo) const;
    // Texts of the "Kood" cell: "****" stays, other values "%.4d" (0 when not a number).
    static QString CodeText(const Variant& value);
    // The popup as opened over that control (a grid's viewport or the panel); the items a user
    // sees are then visible.
    void PreparePopup(QWidget* under);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TFrameEntry {
        int Handle = 0;
        std::unique_ptr<ICardFrame> Frame;
        bool PopupAttached = false;
    };
    void AttachPopup(TFrameEntry& entry);
    ICardFrame* MakeFrame(bool newRecord, TBufferProtocol* section);
    TBufferProtocol* UserGroupSection();
    // Appends a row with the new card's values and its frame; number and mode as given.
    void AppendNewRow(const Variant& number, int mode);
    void FocusRow(int recNo);
    void FocusedRowChanged();
    void FreeFrame(int handle);
    void Reapply();
    // Reads the card rows and their frames from a cards-form reply.
    void ReadCards(TBufferProtocol& reply);
    void ApplyGridHeight();
    void ApplyPinToggle();
    void GeneratePinClicked();
    void lisaKirjeClick();
    void kustutaKirjeClick();
    void taastaClick();
    void ReportRefusal(const QString& text);

    TCardsTable m_cards;
    TGridView* m_tvUserCards = nullptr;
    QGroupBox* m_grpGroups = nullptr;
    TPopupMenu* m_bpmCards = nullptr;
    QCheckBox* m_chkShowPins = nullptr;
    TBarItem* m_bbAddRecord = nullptr;
    TBarItem* m_bbDeleteRecord = nullptr;
    TBarItem* m_bbRestoreOverride = nullptr;
    TCardFrameMaker m_makeFrame;
    std::vector<TFrameEntry> m_frames;
    ICardFrame* m_focused = nullptr;
    int m_nextHandle = 1;
    qint64 m_recordId = 0;
    bool m_userGroupMode = false;
    bool m_modeKnown = false;
    bool m_newRecord = false;
    bool m_loaded = false;
    bool m_reapplied = false;
    // Rows written by the page itself keep the change code they are given.
    bool m_filling = false;
    std::unique_ptr<TBufferProtocol> m_userGroupSection;
    bool m_userGroupSectionFetched = false;
    QString m_pendingCardNumber;
    QPointer<QWidget> m_gridSite;
};
