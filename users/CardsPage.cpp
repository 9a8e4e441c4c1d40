/*
 * Edits the access cards of one user, or the single card row of a user group, as rows of an
 * in-memory table shown in a grid, with a privileges frame beside each live row. Row and frame are
 * tied by a number: the frame's handle is stored in the row's GroupPtr field. StartCardsEditing
 * picks the record, LoadCards fills the table and frames once the page is visible or a card number
 * is waiting, and PostCards checks, sends and then discards them. Each row carries a change code
 * that decides what is sent. While m_filling is set the page itself is writing, and the table's
 * hooks leave the rows alone.
 */
#include "users/CardsPage.h"

#include "core/BufferProtocol.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/SoyalConst.h"
#include "model/UserInfo.h"
#include "plugin/SecretField.h"
#include "plugin/SoyalAccess.h"
#include "ui/Bars.h"
#include "ui/FormKit.h"
#include "ui/GridView.h"
#include "ui/HostObjects.h"
#include "ui/RestyledDelegate.h"
#include "ui/VeskoraClient.h"
#include "users/CardNumberEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

// Defined out of line so that the interface's virtual table has one home.
ICardFrame::~ICardFrame() = default;

namespace {

const QColor SuspendedText(0xC0, 0xC0, 0xC0);
constexpr int GridHeight = 81;
const char* const FLastEditorNil = "FLastEditor = nil; Please report this error!";

// Rows of suspended cards are drawn silver, except where selected.
namespace SuspendedRows {
bool Suspended(const QModelIndex& index, int modeColumn) {
    // The mode is read from the same row's mode column, so a cell of any column can ask. Null is
    // ruled out before toInt, which would turn it into 0, the mode listed first in
    // AccessModeItems.
    const QVariant mode = index.sibling(index.row(), modeColumn).data(Qt::EditRole);
    return mode.isValid() && !mode.isNull() && mode.toInt() == AccessMode::Suspended;
}
void Silver(QStyleOptionViewItem& option, const QModelIndex& index, int modeColumn) {
    if (!(option.state & QStyle::State_Selected) && Suspended(index, modeColumn)) {
        // Both roles are set because it is up to the style which of them it draws a cell's text
        // with.
        option.palette.setColor(QPalette::Text, SuspendedText);
        option.palette.setColor(QPalette::WindowText, SuspendedText);
    }
}
} // namespace SuspendedRows

// The card number cell, silver on suspended rows like the others.
class TNumberCellDelegate : public TCardNumberDelegate {
public:
    TNumberCellDelegate(TCardNumberEdit::TCheck check, std::function<void(const QString&)> refused,
                        int modeColumn, QObject* parent)
        : TCardNumberDelegate(std::move(check), std::move(refused), parent), m_modeColumn(modeColumn) {}
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills the option from the model first; run after Silver, it could put the
        // model's own text colour back.
        TCardNumberDelegate::initStyleOption(option, index);
        SuspendedRows::Silver(*option, index, m_modeColumn);
    }

private:
    int m_modeColumn;
};

// The "Kood" cell: "%.4d" or "****", typed as up to four digits, with the glyph button that asks
// the service for a new code. A code is masked in the grid until the page's toggle shows the
// codes; the cell's editor shows it, since the operator who opens the cell types or generates a
// code that must be read out to the card's holder.
class TCodeCellDelegate : public QStyledItemDelegate {
public:
    TCodeCellDelegate(std::function<QString()> generate, std::function<bool()> shown, int modeColumn,
                      QWidget* parent)
        : QStyledItemDelegate(parent), m_generate(std::move(generate)), m_shown(std::move(shown)),
          m_modeColumn(modeColumn), m_grid(parent) {}

    // Masking happens here, on the text drawn, so the model keeps the real code. A code of 7
    // becomes "0007" and, while codes are hidden, only its length of 4 goes to MaskedText. The
    // service's own placeholder is drawn as it came, having no digits to hide.
    QString displayText(const QVariant& value, const QLocale&) const override {
        const QString text =
            TCardsPage::CodeText(value.isNull() ? Variant::Null() : Variant(value.toString()));
        if (text == HiddenCardCode || m_shown()) return text;
        return MaskedText(m_grid, int(text.size()));
    }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        SuspendedRows::Silver(*option, index, m_modeColumn);
    }
    // Builds the code editor with its validator and button as children, so they go when the cell
    // closes. The generator is copied into the lambda, which therefore needs nothing from the
    // delegate, and the connection ends with the editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("edCardCode"));
        edit->setFrame(false);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,4}")), edit));
        QAction* pin = edit->addAction(parent->style()->standardIcon(QStyle::SP_BrowserReload),
                                       QLineEdit::TrailingPosition);
        pin->setObjectName(QStringLiteral("btnGeneratePin"));
        const auto generate = m_generate;
        QObject::connect(pin, &QAction::triggered, edit,
                         Reported([edit, generate] { edit->setText(generate()); }));
        return edit;
    }
    // The text is stored without padding: a typed 7 is kept as "7", and CodeText adds the zeros
    // when it is drawn.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit) return;
        const QString text = edit->text().trimmed();
        // An emptied code is the code 0.
        model->setData(index, text.isEmpty() ? QStringLiteral("0") : text);
    }

private:
    std::function<QString()> m_generate;
    std::function<bool()> m_shown;
    int m_modeColumn;
    QWidget* m_grid;
};

QString CheckNumber(const QString& text) {
    // Shared by the number cell's editor and by PostCards, so typing and saving apply the same
    // check. Without the plug-in the general check runs with 0 as its second argument.
    TSoyalAccess* plugin = SoyalAccess();
    return plugin ? plugin->CheckCardNumber(text) : CheckCardNumber(text, 0);
}

// Every new card starts with the workstation's default code.
QString NewCardCode() {
    // Falls back to the built-in code when there is no plug-in to hold a workstation setting.
    const TSoyalAccess* plugin = SoyalAccess();
    return QString::number(plugin ? plugin->DefaultCardCode() : TSoyalAccess::FactoryCardCode);
}

} // namespace

TImageComboItems AccessModeItems() {
    // The mode's value is the index into this array, so the order of the texts must follow the
    // AccessMode values and there must be one text for each value from 0 to AccessMode::Last. A
    // text inserted in the middle would relabel every mode after it.
    static constexpr const char* modes[] = {
        QT_TRANSLATE_NOOP("TCardsPage", "Peatatud"), QT_TRANSLATE_NOOP("TCardsPage", "Ainult kaart"),
        QT_TRANSLATE_NOOP("TCardsPage", "Kaart / PIN"), QT_TRANSLATE_NOOP("TCardsPage", "Kaart + PIN"),
        QT_TRANSLATE_NOOP("TCardsPage", "Ukse järgi")};
    TImageComboItems items{QStringLiteral("erAccessMode"), {}};
    for (int v = 0; v <= AccessMode::Last; ++v)
        items.Items.append({v, QCoreApplication::translate("TCardsPage", modes[v])});
    return items;
}

namespace {

// Null when there is no plug-in or the host's object is of another type; CurrentId accepts that
// null.
THostDataset* Dataset(bool userGroup) {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return nullptr;
    return qobject_cast<THostDataset*>(
        plugin->HostObject(userGroup ? QStringLiteral("Data.cdUserGroups") : QStringLiteral("Data.cdUsers")));
}

// Gives 0 for "no record": no dataset, a closed table, no ID field or an empty id.
// StartCardsEditing and PostCards treat 0 as a record that has no id yet.
qint64 CurrentId(THostDataset* dataset) {
    if (!dataset || !dataset->Table.Active() || dataset->Table.FieldIndex(QStringLiteral("ID")) < 0) return 0;
    const Variant id = dataset->Table.Value(QStringLiteral("ID"));
    return id.IsEmpty() ? 0 : id.ToInt64();
}

} // namespace

// Sets up the table and its hooks first, then the grid, the privileges box and the popup menu that
// work on it. No cards are loaded here.
TCardsPage::TCardsPage(QWidget* parent) : QWidget(parent), m_makeFrame(CardGroupEditorMaker()) {
    setObjectName(QStringLiteral("tsAccess"));
    setWindowTitle(QStringLiteral("Soyal"));

    struct TFieldDef {
        const char* Name;
        TFieldType Type;
        const char* Caption;
    };
    // The order here is the order of the table's fields. Id, Change and GroupPtr are the page's
    // own bookkeeping and have no caption; Notes has one although its column is hidden below.
    static constexpr TFieldDef fields[] = {
        {CardNumber, TFieldType::String, QT_TRANSLATE_NOOP("TCardsPage", "Kaardi number")},
        {CardCode, TFieldType::String, QT_TRANSLATE_NOOP("TCardsPage", "Kood")},
        {AccessModeField, TFieldType::Integer, QT_TRANSLATE_NOOP("TCardsPage", "Läbipääs")},
        {GuardCard, TFieldType::Boolean, QT_TRANSLATE_NOOP("TCardsPage", "Valvur")},
        {Inception, TFieldType::DateTime, QT_TRANSLATE_NOOP("TCardsPage", "Algus")},
        {Expiration, TFieldType::DateTime, QT_TRANSLATE_NOOP("TCardsPage", "Aegumine")},
        {Id, TFieldType::Integer, nullptr},
        {Change, TFieldType::Integer, nullptr},
        {GroupPtr, TFieldType::Integer, nullptr},
        {Notes, TFieldType::String, QT_TRANSLATE_NOOP("TCardsPage", "Märkmed")},
    };
    for (const TFieldDef& f : fields) {
        const QString name = QString::fromLatin1(f.Name);
        m_cards.AddField(name, f.Type);
        if (f.Caption) m_cards.SetFieldLabel(name, QCoreApplication::translate("TCardsPage", f.Caption));
    }
    m_cards.Open();
    // Looked up once and captured by value, so the filter does not search for the field by name on
    // every row.
    const int changeField = m_cards.FieldIndex(QString::fromLatin1(Change));
    // Deleted saved cards stay in the data until the save, out of sight.
    m_cards.SetFilter([changeField](const TMemTable& t, int row) {
        const Variant c = t.RowValue(row, changeField);
        return c.IsEmpty() || c.ToInt() != RowChange::Removed;
    });
    // Keeps the change code in step with user edits. A row without an Id stays Added however often
    // it is edited, a saved card becomes Changed, and a Removed one keeps its code. Rows posted
    // while m_filling is set keep the code they were given, which is how loaded cards stay
    // Unchanged.
    m_cards.BeforePost = [this](TMemTable& t) {
        if (m_filling) return;
        const QString change = QString::fromLatin1(Change);
        if (t.Value(QString::fromLatin1(Id)).IsEmpty())
            t.SetValue(change, int(RowChange::Added));
        else if (t.Value(change).ToInt() != RowChange::Removed)
            t.SetValue(change, int(RowChange::Changed));
    };
    // A row the grid adds (Insert, "Lisa kirje") is a new card with its own frame.
    m_cards.AfterInsert = [this](TMemTable& t) {
        // ReadCards and AppendNewRow make the frame and set the fields themselves, so the hook
        // must stay out or the row would get a second frame.
        if (m_filling) return;
        t.SetValue(QString::fromLatin1(CardCode), NewCardCode());
        t.SetValue(QString::fromLatin1(AccessModeField), int(AccessMode::ByDoor));
        t.SetValue(QString::fromLatin1(GuardCard), false);
        t.SetValue(QString::fromLatin1(Change), int(RowChange::Added));
        // MakeFrame puts the new entry last, and the next line depends on that to store the right
        // handle. The null section lets it fall back to the privileges of the user's groups.
        ICardFrame* frame = MakeFrame(true, nullptr);
        t.SetValue(QString::fromLatin1(GroupPtr), m_frames.back().Handle);
        Q_UNUSED(frame);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tvUserCards = new TGridView(this);
    m_tvUserCards->setObjectName(QStringLiteral("tvUserCards"));
    m_tvUserCards->SetTable(&m_cards);
    TGridColumn& mode = m_tvUserCards->Column(QString::fromLatin1(AccessModeField));
    mode.Editor = TGridEditor::Combo;
    mode.ClearOnDelete = true;
    mode.Combo = AccessModeItems();
    m_tvUserCards->Column(QString::fromLatin1(GuardCard)).Editor = TGridEditor::CheckBox;
    m_tvUserCards->Column(QString::fromLatin1(Inception)).Editor = TGridEditor::Date;
    m_tvUserCards->Column(QString::fromLatin1(Expiration)).Editor = TGridEditor::Date;
    for (const char* hidden : {Id, Change, GroupPtr, Notes})
        m_tvUserCards->SetColumnVisible(QString::fromLatin1(hidden), false);
    const int modeColumn = m_cards.FieldIndex(QString::fromLatin1(AccessModeField));
    // Each column first gets a wrapper that draws through the grid's own delegate and adds the
    // silver text. The number and code columns are given their own delegates afterwards, replacing
    // the wrapper, and therefore do the silvering themselves.
    QAbstractItemDelegate* inner = m_tvUserCards->itemDelegate();
    for (int c = 0; c < m_cards.FieldCount(); ++c)
        m_tvUserCards->setItemDelegateForColumn(
            c, new TRestyledDelegate(
                   inner,
                   [modeColumn](QStyleOptionViewItem& option, const QModelIndex& index) {
                       SuspendedRows::Silver(option, index, modeColumn);
                   },
                   m_tvUserCards));
    m_tvUserCards->setItemDelegateForColumn(
        m_cards.FieldIndex(QString::fromLatin1(CardNumber)),
        new TNumberCellDelegate(
            &CheckNumber, [this](const QString& text) { ReportRefusal(text); }, modeColumn, m_tvUserCards));
    // The check box is created further down. The lambda reaches it through the page when a cell's
    // text is wanted, not now, so the order of creation does no harm.
    m_tvUserCards->setItemDelegateForColumn(
        m_cards.FieldIndex(QString::fromLatin1(CardCode)),
        new TCodeCellDelegate([] { return SoyalAccess()->GeneratePin(); },
                              [this] { return m_chkShowPins->isChecked(); }, modeColumn, m_tvUserCards));
    m_tvUserCards->verticalHeader()->setDefaultSectionSize(18);
    m_tvUserCards->verticalHeader()->setMinimumSectionSize(18);
    // Deleting has to go through DeleteFocusedCard, which also frees the row's frame and keeps a
    // saved card in the table until the save.
    m_tvUserCards->SetNoDeleting([this] { DeleteFocusedCard(); });
    m_tvUserCards->installEventFilter(this);
    connect(m_tvUserCards->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            Reported([this] { FocusedRowChanged(); }));
    layout->addWidget(m_tvUserCards);
    m_chkShowPins = new QCheckBox(tr("Näita PIN koode"), this);
    m_chkShowPins->setObjectName(QStringLiteral("chkShowPins"));
    // Masking is decided at drawing time, so repainting the viewport is enough; no data changes
    // when the toggle does.
    connect(m_chkShowPins, &QCheckBox::toggled, m_tvUserCards->viewport(), qOverload<>(&QWidget::update));
    layout->addWidget(m_chkShowPins);

    m_grpGroups = new QGroupBox(this);
    m_grpGroups->setObjectName(QStringLiteral("grpGroups"));
    new QVBoxLayout(m_grpGroups);
    m_grpGroups->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grpGroups, 1);

    m_bpmCards = new TPopupMenu(QStringLiteral("bpmCards"), this);
    m_bbAddRecord = new TBarItem(QStringLiteral("bbAddRecord"), tr("Lisa kirje"), this);
    m_bbDeleteRecord = new TBarItem(QStringLiteral("bbDeleteRecord"), tr("Kustuta kirje"), this);
    m_bbRestoreOverride = new TBarItem(QStringLiteral("bbRestoreOverride"), tr("Taasta grupi õigus"), this);
    m_bbAddRecord->OnClick = [this](TBarItem*) { lisaKirjeClick(); };
    m_bbDeleteRecord->OnClick = [this](TBarItem*) { kustutaKirjeClick(); };
    m_bbRestoreOverride->OnClick = [this](TBarItem*) { taastaClick(); };
    for (TBarItem* item : {m_bbAddRecord, m_bbDeleteRecord, m_bbRestoreOverride})
        m_bpmCards->AddItem(item);
    // Runs before the menu appears, to remember which widget was clicked and decide whether the
    // restore item is shown. The click handlers act on that remembered widget.
    m_bpmCards->OnPopup = [this](const QPoint& at, bool&) { PreparePopup(QApplication::widgetAt(at)); };
    for (QWidget* w : {static_cast<QWidget*>(m_tvUserCards), static_cast<QWidget*>(m_grpGroups)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { m_bpmCards->PopupAt(w->mapToGlobal(at)); });
    }
    // Comes last because it also resets the PIN check box, which must exist by then.
    ApplyGridHeight();
}

TCardsPage::~TCardsPage() {
    // The frames are destroyed while the group box still exists. Their widgets are its children,
    // and a deleted child takes itself off its parent, so nothing is deleted twice.
    m_focused = nullptr;
    m_frames.clear();
}

// Gives the four-digit form of a code: "42" becomes "0042", while an empty value and text that is
// not a number both become "0000". The hidden-code placeholder is returned unchanged.
QString TCardsPage::CodeText(const Variant& value) {
    if (value.IsEmpty()) return QString::asprintf("%.4d", 0);
    const QString text = value.ToString();
    if (text == HiddenCardCode) return text;
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    return QString::asprintf("%.4d", ok ? code : 0);
}

QList<ICardFrame*> TCardsPage::Frames() const {
    QList<ICardFrame*> frames;
    for (const TFrameEntry& e : m_frames)
        frames.append(e.Frame.get());
    return frames;
}

// recNo counts visible rows from 1, while storage rows count from 0 and include removed cards.
// With a removed card in storage row 0, record 1 is storage row 1. Null means no such row, no
// handle, or no frame with that handle.
ICardFrame* TCardsPage::FrameOfRow(int recNo) const {
    const int row = m_cards.StorageRow(recNo);
    if (row < 0) return nullptr;
    const Variant handle = m_cards.RowValue(row, m_cards.FieldIndex(QString::fromLatin1(GroupPtr)));
    if (handle.IsEmpty()) return nullptr;
    for (const TFrameEntry& e : m_frames)
        if (e.Handle == handle.ToInt()) return e.Frame.get();
    return nullptr;
}

// --- editing a record ------------------------------------------------------------------------

void TCardsPage::ApplyGridHeight() {
    if (m_userGroupMode) {
        m_tvUserCards->setFixedHeight(0);
        m_tvUserCards->hide();
    } else {
        // GridHeight is meant for 96 dpi: at 144 dpi the scale is 1.5 and 81 becomes 121.5,
        // rounded to 122.
        const double scale = logicalDpiY() / 96.0;
        m_tvUserCards->setFixedHeight(int(std::lround(GridHeight * scale)));
        m_tvUserCards->show();
    }
    ApplyPinToggle();
}

// The codes are masked again for every record opened. An account that gets "****" from the
// service has nothing to show.
void TCardsPage::ApplyPinToggle() {
    // Cleared even when the box is about to be hidden, because the code cells look at its checked
    // state and not at whether it is visible.
    m_chkShowPins->setChecked(false);
    const TSoyalAccess* plugin = SoyalAccess();
    m_chkShowPins->setVisible(!m_userGroupMode && plugin &&
                              plugin->CommandAvailable(WireNames::Command::SetUserInfo));
}

void TCardsPage::StartCardsEditing() {
    // Painting of the privileges box stops while its frames are replaced. The local object turns
    // it on again on every way out, also when loading throws.
    m_grpGroups->setUpdatesEnabled(false);
    struct TRedraw {
        QGroupBox* Panel;
        ~TRedraw() {
            Panel->setUpdatesEnabled(true);
            Panel->update();
        }
    } redraw{m_grpGroups};
    if (m_loaded) DiscardCards();
    TSoyalAccess* plugin = SoyalAccess();
    auto* editingGroup =
        plugin ? qobject_cast<THostBoolean*>(plugin->HostObject(QStringLiteral("User.EditingUserGroup")))
               : nullptr;
    // Without the host's flag the record is taken to be a user.
    const bool userGroup = editingGroup && editingGroup->Value();
    THostDataset* dataset = Dataset(userGroup);
    m_recordId = CurrentId(dataset);
    // A record still being inserted has no id to rely on, so it is set to 0 and PostCards asks the
    // dataset again once the host has stored it.
    m_newRecord = dataset && dataset->Table.Active() && dataset->Table.State() == TMemTable::TState::Insert;
    if (m_newRecord) m_recordId = 0;
    // The layout is redone on the first record and when the kind of record changes, not for each
    // record opened.
    if (!m_modeKnown || userGroup != m_userGroupMode) {
        m_userGroupMode = userGroup;
        m_modeKnown = true;
        ApplyGridHeight();
    }
    // A hidden page puts off the request to the service until PageShown. A waiting card number
    // forces the load at once, since otherwise the new card would not be in the table when the
    // record is saved.
    if (isEnabled() && (isVisible() || !m_pendingCardNumber.isEmpty())) LoadCards();
}

void TCardsPage::ReadCards(TBufferProtocol& reply) {
    const auto field = [](const char* name) { return QString::fromLatin1(name); };
    for (const TUserCard& card : TUserCardsReply::Read(reply).Cards) {
        // The card's privileges go into a buffer of their own, rewound so that the frame reads it
        // from the start. The buffer lasts for one pass of the loop.
        TBufferProtocol section;
        card.Privileges.Write(section);
        section.Rewind();
        MakeFrame(m_newRecord, &section);
        m_cards.Append();
        m_cards.SetValue(field(Id), card.Id);
        m_cards.SetValue(field(CardCode), card.Code);
        m_cards.SetValue(field(CardNumber), card.Number);
        m_cards.SetValue(field(AccessModeField), int(card.Mode));
        m_cards.SetValue(field(Inception), card.Inception);
        m_cards.SetValue(field(Expiration), card.Expiration);
        m_cards.SetValue(field(GuardCard), card.Guard);
        m_cards.SetValue(field(Notes), card.Notes);
        // Set explicitly, as BeforePost is switched off by the m_filling that LoadCards has set.
        m_cards.SetValue(field(Change), int(RowChange::Unchanged));
        m_cards.SetValue(field(GroupPtr), m_frames.back().Handle);
        m_cards.Post();
    }
}

void TCardsPage::LoadCards() {
    DiscardCards();
    TSoyalAccess* plugin = SoyalAccess();
    // Returning here leaves m_loaded false, so the next showing of the page tries again.
    if (!plugin || !plugin->Online()) return;
    m_filling = true;
    // If the request or the reading throws, this still lifts m_filling and redraws the grid;
    // m_loaded stays false, so the partly filled table is discarded by the next load.
    struct TFilled {
        TCardsPage* Page;
        ~TFilled() {
            Page->m_filling = false;
            Page->m_tvUserCards->Refresh();
        }
    } filled{this};
    // A user group's privileges are requested in AppendNewRow instead, with a different form of
    // the same command.
    if (!m_userGroupMode) {
        plugin->SendCommand(
            WireNames::Command::GetUserInfo,
            [&](TBufferProtocol& p) {
                TGetUserInfoRequest{m_recordId, false, {}}.Write(p);
            },
            [&](TBufferProtocol& reply) { ReadCards(reply); });
    }
    // A waiting number becomes one more row after the user's stored cards: two cards and a waiting
    // number give three rows. A user group arrives here with an empty table and gets its single
    // row, with no number and the suspended mode.
    if (!m_pendingCardNumber.isEmpty() || (m_userGroupMode && m_cards.RecordCount() == 0)) {
        if (m_userGroupMode)
            AppendNewRow(Variant::Null(), AccessMode::Suspended);
        else
            AppendNewRow(Variant(m_pendingCardNumber), AccessMode::ByDoor);
    }
    m_pendingCardNumber.clear();
    ApplyPinToggle();
    // FocusedRowChanged ignores calls while the page is not loaded or is being filled, so both
    // flags must be settled before FocusRow, or no frame would be shown.
    m_loaded = true;
    m_filling = false;
    m_tvUserCards->Refresh();
    if (m_cards.RecordCount() > 0) FocusRow(1);
}

// Adds an unsaved card with its frame. In user-group mode, an existing group's current privileges
// are fetched first; for a user, or a group not yet stored, the frame is made as that of a new
// record.
void TCardsPage::AppendNewRow(const Variant& number, int mode) {
    const auto field = [](const char* name) { return QString::fromLatin1(name); };
    // A user group has one row; its frame shows what the group gives now, asked in the user-group
    // form for the group itself (the cards form names users only).
    std::unique_ptr<TBufferProtocol> own;
    if (m_userGroupMode && !m_newRecord && m_recordId != 0 && SoyalAccess() && SoyalAccess()->Online()) {
        own = std::make_unique<TBufferProtocol>();
        SoyalAccess()->SendCommand(
            WireNames::Command::GetUserInfo,
            [&](TBufferProtocol& p) {
                TGetUserInfoRequest{m_recordId, true, {qint32(m_recordId)}}.Write(p);
            },
            [&](TBufferProtocol& reply) { own->Assign(reply.Data()); });
        own->Rewind();
    }
    // The old state is kept and put back, because LoadCards calls this with m_filling already set
    // and still needs it afterwards.
    const bool filling = m_filling;
    m_filling = true;
    // An existing user group's frame starts from what the service keeps for it, not from the
    // default groups of a new record.
    MakeFrame(!own, own.get());
    m_cards.Append();
    // An empty Id marks the card as not yet saved: deleting it drops the row outright, and saving
    // it sends a null card id.
    m_cards.SetValue(field(Id), Variant::Null());
    m_cards.SetValue(field(CardNumber), number);
    m_cards.SetValue(field(CardCode), NewCardCode());
    m_cards.SetValue(field(AccessModeField), mode);
    m_cards.SetValue(field(GuardCard), false);
    m_cards.SetValue(field(Change), int(RowChange::Added));
    m_cards.SetValue(field(GroupPtr), m_frames.back().Handle);
    m_cards.Post();
    m_filling = filling;
}

// Gives the privileges of the user's selected groups, fetched at most once until DiscardCards or
// Reapply resets them. All new frames of the record share this one buffer. Null when no group is
// selected or the service is offline; as nothing was asked then, the next call tries again.
TBufferProtocol* TCardsPage::UserGroupSection() {
    if (!m_userGroupSection && !m_userGroupSectionFetched) {
        TSoyalAccess* plugin = SoyalAccess();
        auto* list = plugin ? qobject_cast<THostIdList*>(
                                  plugin->HostObject(QStringLiteral("User.UserGroupsSelectionList")))
                            : nullptr;
        if (list && !list->Ids.isEmpty() && plugin->Online()) {
            // Set before the command, so a request that throws is not repeated for each further
            // frame.
            m_userGroupSectionFetched = true;
            auto copy = std::make_unique<TBufferProtocol>();
            plugin->SendCommand(
                WireNames::Command::GetUserInfo,
                [&](TBufferProtocol& p) {
                    TGetUserInfoRequest{m_recordId, true, list->Ids}.Write(p);
                },
                [&](TBufferProtocol& reply) { copy->Assign(reply.Data()); });
            m_userGroupSection = std::move(copy);
        }
    }
    // The last reader left the position somewhere inside the buffer, so it goes back to the start
    // on every call.
    if (m_userGroupSection) m_userGroupSection->Rewind();
    return m_userGroupSection.get();
}

// Makes a privileges frame, places it in the group box and appends it to m_frames. Callers take
// its handle from m_frames.back(), so they must do so before another frame is made. The returned
// pointer is borrowed; the entry owns the frame.
ICardFrame* TCardsPage::MakeFrame(bool newRecord, TBufferProtocol* section) {
    if (!section && !m_userGroupMode) section = UserGroupSection();
    std::unique_ptr<ICardFrame> frame =
        m_makeFrame(m_grpGroups, tr("Kaardi õigused"), m_userGroupMode, newRecord, section);
    if (!frame) throw EBugCheckError(QStringLiteral("Card privileges frame not made"));
    QWidget* w = frame->Widget();
    w->setParent(m_grpGroups);
    m_grpGroups->layout()->addWidget(w);
    // A user group's one frame is shown right away. A user's frames stay hidden until
    // FocusedRowChanged shows the one for the current row.
    w->setVisible(m_userGroupMode);
    frame->RestoreViewState();
    ICardFrame* made = frame.get();
    // The handle counter is not reset when cards are discarded, so a new frame does not get the
    // number of an old one.
    m_frames.push_back({m_nextHandle++, std::move(frame)});
    // A frame builds its tree and grid when first shown; the popup goes onto its grid then.
    if (m_userGroupMode) AttachPopup(m_frames.back());
    return made;
}

void TCardsPage::AttachPopup(TFrameEntry& entry) {
    // Called each time a user's frame gets the focus; without this test the menu would be
    // connected again and open several times per click.
    if (entry.PopupAttached) return;
    // Set even when the frame has no grid to give, which is why a user's frame must already have
    // been shown before this is called.
    entry.PopupAttached = true;
    if (QAbstractItemView* overrides = entry.Frame->OverridesGrid()) {
        overrides->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(overrides, &QWidget::customContextMenuRequested, this, [this, overrides](const QPoint& at) {
            // Scroll areas report the click position relative to their viewport, so it is the
            // viewport that maps it to the screen.
            m_bpmCards->PopupAt(overrides->viewport()->mapToGlobal(at));
        });
    }
}

void TCardsPage::FreeFrame(int handle) {
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
        if (it->Handle != handle) continue;
        // Cleared before the frame is destroyed, or FocusedRowChanged would later raise and hide a
        // deleted widget. A handle that is not found changes nothing.
        if (m_focused == it->Frame.get()) m_focused = nullptr;
        m_frames.erase(it);
        return;
    }
}

void TCardsPage::FocusRow(int recNo) {
    // Records count from 1, model rows from 0.
    const QModelIndex index = m_tvUserCards->Model()->index(recNo - 1, 0);
    m_tvUserCards->setCurrentIndex(index);
    // Called directly as well, because the selection gives no signal when the row number stays the
    // same, as when record 2 is deleted and record 3 moves into its place. After a signal has done
    // the work, this second call finds the frame already focused and returns.
    FocusedRowChanged();
}

// Brings up the frame that belongs to the grid's current row and hides the one shown before.
void TCardsPage::FocusedRowChanged() {
    if (!m_loaded || m_filling) return;
    const QModelIndex current = m_tvUserCards->currentIndex();
    if (!current.isValid()) return;
    const int recNo = current.row() + 1;
    if (recNo > m_cards.RecordCount()) return;
    const int row = m_cards.StorageRow(recNo);
    // A row without a handle has no frame yet and is passed over. A handle that leads to no frame
    // breaks the pairing of rows and frames, and raises the error below.
    if (m_cards.RowValue(row, m_cards.FieldIndex(QString::fromLatin1(GroupPtr))).IsEmpty()) return;
    ICardFrame* previous = m_focused;
    ICardFrame* frame = FrameOfRow(recNo);
    if (!frame) throw EBugCheckError(QString::fromLatin1(FLastEditorNil));
    if (frame == previous) return;
    // The old frame is raised so that it covers the new one while that is shown and built, and it
    // is hidden last. The box is thus never empty in between.
    if (previous) previous->Widget()->raise();
    m_focused = frame;
    frame->Widget()->setVisible(true);
    for (TFrameEntry& e : m_frames)
        if (e.Frame.get() == frame) AttachPopup(e);
    // Widths and view state come after showing, since the frame's tree and grid do not exist
    // before its first show.
    frame->RestoreColumnWidths();
    frame->RestoreViewState();
    if (previous) previous->Widget()->setVisible(false);
}

void TCardsPage::AppendCard() {
    if (!m_loaded) return;
    // The table's AfterInsert hook gives the new row its defaults and frame, so FocusRow finds a
    // handle there. Nothing is focused when the grid declines to append.
    if (m_tvUserCards->AppendRecord()) FocusRow(m_cards.RecordCount());
}

void TCardsPage::DeleteFocusedCard() {
    const QModelIndex current = m_tvUserCards->currentIndex();
    if (!m_loaded || m_cards.RecordCount() == 0 || !current.isValid()) return;
    const int recNo = current.row() + 1;
    // The table's cursor is moved to the grid's row first, because the Value, Edit and Delete
    // calls below work on the current record.
    m_cards.SetRecNo(recNo);
    const Variant handle = m_cards.Value(QString::fromLatin1(GroupPtr));
    if (!handle.IsEmpty()) FreeFrame(handle.ToInt());
    m_filling = true;
    // A card with an Id exists at the service, so it is kept as Removed for WriteChanges to
    // report, and its handle is emptied because the frame is gone. A card that was never saved
    // just disappears.
    if (!m_cards.Value(QString::fromLatin1(Id)).IsEmpty()) {
        m_cards.Edit();
        m_cards.SetValue(QString::fromLatin1(GroupPtr), Variant::Null());
        m_cards.SetValue(QString::fromLatin1(Change), int(RowChange::Removed));
        m_cards.Post();
    } else {
        m_cards.Delete();
    }
    m_filling = false;
    m_tvUserCards->Refresh();
    // Focus stays at the same position or moves to the last row: deleting record 3 of 3 focuses 2,
    // deleting 2 of 3 focuses the former third.
    if (m_cards.RecordCount() > 0) FocusRow(std::min(recNo, m_cards.RecordCount()));
}

// Drops the cards, their frames and the cached group privileges, along with any edits not yet
// saved. Used before a load, when another record is opened and after a save.
void TCardsPage::DiscardCards() {
    m_userGroupSection.reset();
    m_userGroupSectionFetched = false;
    // Both are cleared before the frames go, so a row change signalled while the table closes
    // makes FocusedRowChanged return instead of touching a destroyed frame.
    m_loaded = false;
    m_focused = nullptr;
    m_frames.clear();
    const bool filling = m_filling;
    m_filling = true;
    m_cards.Close();
    m_cards.Open();
    m_filling = filling;
    m_tvUserCards->Refresh();
    m_reapplied = false;
}

// --- showing the page ------------------------------------------------------------------------

void TCardsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // PageShown may throw, and Qt does not support exceptions leaving an event handler, hence the
    // wrapper.
    ReportFailures([this] { PageShown(); });
}

void TCardsPage::PageShown() {
    if (!isVisible() || !isEnabled()) return;
    // Loads what StartCardsEditing put off while the page was hidden.
    if (!m_loaded) LoadCards();
    TSoyalAccess* plugin = SoyalAccess();
    auto* changed = plugin ? qobject_cast<THostBoolean*>(
                                 plugin->HostObject(QStringLiteral("User.UserGroupsSelectionChanged")))
                           : nullptr;
    // Once the groups have been reapplied, each later showing of the same record does it again
    // even if the host's flag is down, so the frames follow further changes of the selection.
    // DiscardCards ends this.
    if (m_loaded && !m_userGroupMode && ((changed && changed->Value()) || m_reapplied)) Reapply();
    if (m_focused && m_focused->Widget()->isVisible()) m_focused->Widget()->setFocus();
}

void TCardsPage::Reapply() {
    m_reapplied = true;
    // The cached reply belongs to the earlier selection, so it is dropped and the service asked
    // anew.
    m_userGroupSection.reset();
    m_userGroupSectionFetched = false;
    TBufferProtocol* section = UserGroupSection();
    for (const TFrameEntry& e : m_frames) {
        // All frames read the same buffer, and each must start at its beginning. With no groups
        // selected they are passed null.
        if (section) section->Rewind();
        e.Frame->ReapplyUserGroupPrivileges(section);
    }
}

// --- saving ----------------------------------------------------------------------------------

bool TCardsPage::WriteChanges(TBufferProtocol& out, qint64 recordId) {
    // Collects the rows that differ into one request and writes it to out. Returns false, with out
    // untouched, when there is nothing to send.
    const auto f = [this](const char* name) { return m_cards.FieldIndex(QString::fromLatin1(name)); };
    const int id = f(Id), change = f(Change), handle = f(GroupPtr);
    TSetUserInfoRequest request{recordId, {}};
    // Storage rows are walked rather than records, because removed cards are hidden by the filter
    // and still have to be reported.
    for (int row = 0; row < m_cards.StorageCount(); ++row) {
        const int code = m_cards.RowValue(row, change).ToInt();
        ICardFrame* frame = nullptr;
        if (const Variant h = m_cards.RowValue(row, handle); !h.IsEmpty())
            for (const TFrameEntry& e : m_frames)
                if (e.Handle == h.ToInt()) frame = e.Frame.get();
        // Privileges are edited in the frame and do not touch the row's code, so both are tested.
        // Of an untouched card, a card with only its privileges edited and a removed card, the
        // first is skipped and the other two are sent.
        const bool privileges = frame && frame->HasChanges();
        if (code == RowChange::Unchanged && !privileges) continue;
        TCardChange card;
        const Variant cardId = m_cards.RowValue(row, id);
        card.CardId = cardId.IsEmpty() ? Variant::Null() : cardId;
        card.Change = quint8(code);
        if (card.HasFields()) {
            const Variant cardCode = m_cards.RowValue(row, f(CardCode));
            card.Code = cardCode.IsEmpty() ? QString() : cardCode.ToString();
            card.Number = m_cards.RowValue(row, f(CardNumber));
            const Variant mode = m_cards.RowValue(row, f(AccessModeField));
            card.Mode = quint8(mode.IsEmpty() ? 0 : mode.ToInt());
            card.Inception = m_cards.RowValue(row, f(Inception));
            card.Expiration = m_cards.RowValue(row, f(Expiration));
            const Variant guard = m_cards.RowValue(row, f(GuardCard));
            card.Guard = !guard.IsEmpty() && guard.ToBool();
            card.Notes = m_cards.RowValue(row, f(Notes));
        }
        if (privileges && code != RowChange::Removed) card.Privileges = frame->PrivilegeChanges();
        request.Cards.append(std::move(card));
    }
    if (request.Cards.isEmpty()) return false;
    request.Write(out);
    return true;
}

// Saves in a fixed order: finish the cell being edited, check the numbers, find the record's id,
// send, discard. An exception on the way leaves the cards loaded, so the user's edits are still
// there.
void TCardsPage::PostCards() {
    if (!m_loaded) return;
    // A value still in an open cell editor has to reach the table before the rows are checked and
    // written.
    m_tvUserCards->PostEditor();
    if (QWidget* editor = m_tvUserCards->focusWidget();
        editor && editor != m_tvUserCards && m_tvUserCards->isAncestorOf(editor))
        editor->clearFocus();
    const int number = m_cards.FieldIndex(QString::fromLatin1(CardNumber));
    const int change = m_cards.FieldIndex(QString::fromLatin1(Change));
    if (m_userGroupMode) {
        // A group's row carries no card number. With m_filling set, emptying it does not alter the
        // row's change code.
        m_filling = true;
        for (int r = 1; r <= m_cards.RecordCount(); ++r) {
            m_cards.SetRecNo(r);
            m_cards.Edit();
            m_cards.SetValue(number, Variant::Null());
            m_cards.Post();
        }
        m_filling = false;
    } else {
        for (int row = 0; row < m_cards.StorageCount(); ++row) {
            const int code = m_cards.RowValue(row, change).ToInt();
            // Unchanged and removed cards are not checked, so an old number that would be refused
            // today does not block saving another card.
            if (code != RowChange::Added && code != RowChange::Changed) continue;
            const Variant text = m_cards.RowValue(row, number);
            CheckNumber(text.IsEmpty() ? QString() : text.ToString());
        }
    }
    // A new record has its id only now, where the host's dataset stands after storing it.
    const qint64 recordId = m_newRecord || m_recordId == 0 ? CurrentId(Dataset(m_userGroupMode)) : m_recordId;
    TBufferProtocol payload;
    if (WriteChanges(payload, recordId)) {
        TSoyalAccess* plugin = SoyalAccess();
        // The reply's bytes are copied out and handed to the client once the command has finished.
        QByteArray reply;
        plugin->SendCommand(
            WireNames::Command::SetUserInfo, [&](TBufferProtocol& p) { p.WriteBytes(payload.Data()); },
            [&](TBufferProtocol& r) { reply = r.Data(); });
        if (!reply.isEmpty()) plugin->Client()->TakeSetUserInfoReply(reply, m_userGroupMode);
    }
    DiscardCards();
}

void TCardsPage::AddCardForNewUser(const QString& cardNumber) {
    // The number waits only for the duration of the call below: a LoadCards that runs within it
    // adds the card. The local object clears the number afterwards, also on an exception, so it
    // cannot end up on a record opened later.
    m_pendingCardNumber = cardNumber;
    struct TClear {
        QString& Pending;
        ~TClear() { Pending.clear(); }
    } clear{m_pendingCardNumber};
    SoyalAccess()->Client()->NewUserRecord();
}

void TCardsPage::AddCardForUser(const QString& cardNumber, qint64 userId) {
    // Waits in the same way as for a new user, but here the card is added after those the user
    // already has.
    m_pendingCardNumber = cardNumber;
    struct TClear {
        QString& Pending;
        ~TClear() { Pending.clear(); }
    } clear{m_pendingCardNumber};
    SoyalAccess()->Client()->OpenUser(userId);
}

void TCardsPage::BeginTreeUpdates() {
    if (!m_loaded) return;
    for (const TFrameEntry& e : m_frames)
        e.Frame->BeginTreeUpdate();
}

void TCardsPage::EndTreeUpdates() {
    if (!m_loaded) return;
    // A frame made since the matching BeginTreeUpdates has no open update; its own count test then
    // ignores this call.
    for (const TFrameEntry& e : m_frames)
        e.Frame->EndTreeUpdate();
}

// --- grid and popup --------------------------------------------------------------------------

bool TCardsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tvUserCards) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
                AppendCard();
                // Consumed here, so the grid does not also handle the Insert key.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the grid ends its in-place editing.
            if (!m_tvUserCards->isAncestorOf(QApplication::focusWidget())) m_tvUserCards->PostEditor();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TCardsPage::PreparePopup(QWidget* under) {
    m_gridSite = under;
    QAbstractItemView* view = nullptr;
    // The widget under the mouse is usually a view's viewport, so the parents are searched for the
    // view itself. Restoring is offered only over the focused frame's grid, not over the card
    // grid.
    for (QWidget* w = under; w && !view; w = w->parentWidget())
        view = qobject_cast<QAbstractItemView*>(w);
    m_bbRestoreOverride->setVisible(m_focused && view && view != m_tvUserCards &&
                                    m_focused->CanRestoreFocusedOverride());
}

namespace {
// The nearest item view at or above the widget, or null if there is none; a null widget gives null
// too.
QAbstractItemView* ViewOf(QWidget* site) {
    for (QWidget* w = site; w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) return view;
    return nullptr;
}
} // namespace

void TCardsPage::lisaKirjeClick() {
    // The same menu item adds a card over the card grid and an override over a frame's grid. On
    // the bare group box, which lies in no view, it adds a card and moves the focus to the card
    // grid.
    if (QAbstractItemView* view = ViewOf(m_gridSite)) {
        if (view == m_tvUserCards)
            AppendCard();
        else if (m_focused)
            m_focused->AppendOverride();
    } else if (qobject_cast<QGroupBox*>(m_gridSite.data())) {
        AppendCard();
        m_tvUserCards->setFocus();
    }
}

void TCardsPage::kustutaKirjeClick() {
    QAbstractItemView* view = ViewOf(m_gridSite);
    // Outside a grid there is no row to delete, so unlike adding, the bare group box does nothing
    // here.
    if (!view) return;
    if (view == m_tvUserCards)
        DeleteFocusedCard();
    else if (m_focused)
        m_focused->DeleteFocusedOverride();
}

void TCardsPage::taastaClick() {
    QAbstractItemView* view = ViewOf(m_gridSite);
    if (m_focused && view && view != m_tvUserCards) m_focused->RestoreFocusedOverride();
}

void TCardsPage::ReportRefusal(const QString& text) {
    if (IVeskoraClient* client = HostClient()) client->ShowError(text);
}
