#include "schedules/Timezone725Frame.h"

#include "plugin/ClientObjects.h"
#include "schedules/TimezoneStdFrame.h"
#include "ui/FormKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace {

// The translation context is spelled out because the arrays stand outside the class; the
// constructor's tr() looks the texts up. The order is Monday to Sunday, as in the columns from Mon
// on.
constexpr const char* DayCaptions[] = {
    QT_TRANSLATE_NOOP("TfTimezone725Frame", "E"), QT_TRANSLATE_NOOP("TfTimezone725Frame", "T"),
    QT_TRANSLATE_NOOP("TfTimezone725Frame", "K"), QT_TRANSLATE_NOOP("TfTimezone725Frame", "N"),
    QT_TRANSLATE_NOOP("TfTimezone725Frame", "R"), QT_TRANSLATE_NOOP("TfTimezone725Frame", "L"),
    QT_TRANSLATE_NOOP("TfTimezone725Frame", "P")};
constexpr const char* DayHints[] = {QT_TRANSLATE_NOOP("TfTimezone725Frame", "Esmaspäev"),
                                    QT_TRANSLATE_NOOP("TfTimezone725Frame", "Teisipäev"),
                                    QT_TRANSLATE_NOOP("TfTimezone725Frame", "Kolmapäev"),
                                    QT_TRANSLATE_NOOP("TfTimezone725Frame", "Neljapäev"),
                                    QT_TRANSLATE_NOOP("TfTimezone725Frame", "Reede"),
                                    QT_TRANSLATE_NOOP("TfTimezone725Frame", "Laupäev"),
                                    QT_TRANSLATE_NOOP("TfTimezone725Frame", "Pühapäev")};
// Indexed by TColumn, so a column added or moved there needs the same change here.
constexpr const char* ColumnNames[] = {"tvTimezonesOpen",    "tvTimezonesClose", "tvTimezonesMon",
                                       "tvTimezonesTue",     "tvTimezonesWed",   "tvTimezonesThu",
                                       "tvTimezonesFri",     "tvTimezonesSat",   "tvTimezonesSun",
                                       "tvTimezonesHoliday", "tvTimezonesMain",  "tvTimezonesExtra"};

// Hours and minutes only, in both the cell and its editor.
class TTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* editor = new QTimeEdit(parent);
        editor->setDisplayFormat(QStringLiteral("HH:mm"));
        editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
        return editor;
    }
    // The new-item row's caption lies in this column too, spanning the row.
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        if (value.typeId() != QMetaType::QTime) return QStyledItemDelegate::displayText(value, locale);
        return value.toTime().toString(QStringLiteral("HH:mm"));
    }
};

// The holiday column stands apart from the weekdays by its shade. The palettes' alternate base is
// too close to the base to see, so the shade is taken part of the way from the base to the mid
// tone: plainly darker, while the text keeps its contrast.
class THolidayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = TfTimezone725Frame::HolidayShade(option->palette);
    }
};

// The nonzero times matter: a row with both times at zero counts as empty and would be dropped on
// the next load.
T725TimezoneEntry NewRowDefaults() {
    T725TimezoneEntry entry;
    entry.Open = DateTimeUtil::EncodeTime(8, 0);
    entry.Close = DateTimeUtil::EncodeTime(17, 0);
    entry.Days = 0x1F; // Monday to Friday
    entry.Outputs = 1; // main
    return entry;
}

} // namespace

QColor TfTimezone725Frame::HolidayShade(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor mid = palette.color(QPalette::Mid);
    constexpr double Weight = 0.45;
    return QColor::fromRgbF(float(base.redF() + (mid.redF() - base.redF()) * Weight),
                            float(base.greenF() + (mid.greenF() - base.greenF()) * Weight),
                            float(base.blueF() + (mid.blueF() - base.blueF()) * Weight));
}

// Entry k starts at byte 24·k: two times of 8 bytes, then days at +16 and outputs at +17. Entry 2
// thus starts at 48, with its days at 64 and its outputs at 65. Bytes +18 to +23 and the unused
// entries stay zero from the initialisation of the table.
TAr725EProperties::TTimezoneTable T725TimezoneEntry::Pack(const std::vector<T725TimezoneEntry>& entries) {
    TAr725EProperties::TTimezoneTable table{};
    int k = 0;
    for (const T725TimezoneEntry& e : entries) {
        // Entries past the sixteenth are dropped silently, which keeps the writes inside the
        // table.
        if (k >= Count) break;
        quint8* at = table.data() + Size * k++;
        TMemoryStream times;
        times.WriteDateTime(e.Open);
        times.WriteDateTime(e.Close);
        std::memcpy(at, times.Data().constData(), 16);
        at[16] = e.Days;
        // Only the two known output bits are written.
        at[17] = e.Outputs & 0x03;
    }
    return table;
}

// Skipping empty entries closes gaps: with entries 0 and 3 filled, the result has two elements,
// and packing them again puts them at 0 and 1.
std::vector<T725TimezoneEntry> T725TimezoneEntry::Unpack(const TAr725EProperties::TTimezoneTable& table) {
    std::vector<T725TimezoneEntry> entries;
    for (int k = 0; k < Count; ++k) {
        const quint8* at = table.data() + Size * k;
        TMemoryStream times(QByteArray(reinterpret_cast<const char*>(at), 16));
        T725TimezoneEntry e;
        e.Open = times.ReadDateTime();
        e.Close = times.ReadDateTime();
        e.Days = at[16];
        e.Outputs = at[17];
        // Only the times decide; an entry with days or outputs set but both times zero is skipped
        // too.
        if (!e.Empty()) entries.push_back(e);
    }
    return entries;
}

TfTimezone725Frame::TfTimezone725Frame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TfTimezone725Frame"));
    auto* layout = new QVBoxLayout(this);
    cbxWaitFirstCard =
        Named<QCheckBox>(this, "cbxWaitFirstCard", tr("Jäta uks avatuks alles peale esimest kaarti"));
    cbxAutoOpenTimezone = Named<QCheckBox>(this, "cbxAutoOpenTimezone", tr("Luba automaatne avanemine"));
    cbxUploadToDoor = Named<QCheckBox>(this, "cbxUploadToDoor", tr("Lae ajatsoon kontrollerisse"));
    tvTimezones = Named<QTableWidget>(this, "tvTimezones", 0, int(ColumnCount));
    QStringList captions{tr("Ava"), tr("Sulge")};
    for (const char* day : DayCaptions)
        captions.append(tr(day));
    captions << tr("P", "holiday") << tr("Pea") << tr("Lisa");
    tvTimezones->setHorizontalHeaderLabels(captions);
    for (int c = 0; c < ColumnCount; ++c) {
        QTableWidgetItem* header = tvTimezones->horizontalHeaderItem(c);
        header->setData(Qt::UserRole, QString::fromLatin1(ColumnNames[c]));
        // Sunday and the holiday are both "P": the hint and the accessible name tell them apart.
        const QString hint = ColumnHint(c);
        if (c >= Mon && c <= Holiday) header->setToolTip(hint);
        header->setData(Qt::AccessibleTextRole, hint);
    }
    tvTimezones->setItemDelegateForColumn(Open, new TTimeDelegate(tvTimezones));
    tvTimezones->setItemDelegateForColumn(Close, new TTimeDelegate(tvTimezones));
    tvTimezones->setItemDelegateForColumn(Holiday, new THolidayDelegate(tvTimezones));
    tvTimezones->setSortingEnabled(false);
    tvTimezones->horizontalHeader()->setSectionsMovable(false);
    FitColumns();
    tvTimezones->verticalHeader()->hide();
    tvTimezones->installEventFilter(this);
    for (QCheckBox* box : {cbxWaitFirstCard, cbxAutoOpenTimezone, cbxUploadToDoor}) {
        box->setChecked(true);
        layout->addWidget(box);
    }
    layout->addWidget(tvTimezones);
    connect(tvTimezones, &QTableWidget::cellChanged, this,
            [this](int row, int column) { ReportFailures([&] { CellChanged(row, column); }); });
    connect(tvTimezones, &QTableWidget::cellPressed, this, [this](int row, int) {
        ReportFailures([&] {
            if (m_newItemRow && row == RowCount()) StartNewRow();
        });
    });
    UpdateNewItemRow();
    resize(std::max(560, minimumSizeHint().width()), 420);
}

// The table outlives this part of the frame while the widget base deletes its children, and may
// still tell of a changed or pressed cell on the way out (an editor closing commits its value).
TfTimezone725Frame::~TfTimezone725Frame() {
    if (tvTimezones) {
        tvTimezones->removeEventFilter(this);
        tvTimezones->disconnect(this);
    }
}

QString TfTimezone725Frame::ColumnHint(int column) {
    if (column >= Mon && column <= Sun) return tr(DayHints[column - Mon]);
    switch (column) {
    case Open:
        return tr("Ava");
    case Close:
        return tr("Sulge");
    case Holiday:
        return tr("Püha");
    case Main:
        return tr("Pea");
    case Extra:
        return tr("Lisa");
    default:
        return {};
    }
}

// The times keep the width of their editor and the check boxes share the rest of the view, so that
// every column is in sight at the dialog's size and the check boxes follow its resizes. The grid
// is never narrower than the columns at their least.
void TfTimezone725Frame::FitColumns() {
    QHeaderView* header = tvTimezones->horizontalHeader();
    QTimeEdit probe;
    probe.setFont(tvTimezones->font());
    probe.setDisplayFormat(QStringLiteral("HH:mm"));
    probe.setButtonSymbols(QAbstractSpinBox::NoButtons);
    // A little room beside the time, so that it does not touch the lines.
    const int timeWidth =
        std::max({probe.sizeHint().width(), header->sectionSizeHint(Open), header->sectionSizeHint(Close)}) +
        2 * tvTimezones->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    int checkWidth = 0;
    for (int c = Mon; c < ColumnCount; ++c)
        checkWidth = std::max(checkWidth, header->sectionSizeHint(c));
    // A column of check boxes needs its box and a focus frame's margin on each side at least.
    QStyle* style = tvTimezones->style();
    QStyleOptionViewItem option;
    option.initFrom(tvTimezones);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tvTimezones) + 1;
    checkWidth =
        std::max(checkWidth,
                 style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tvTimezones).width() +
                     2 * margin);
    header->setMinimumSectionSize(std::min(timeWidth, checkWidth));
    for (int c = 0; c < ColumnCount; ++c) {
        header->setSectionResizeMode(c, c == Open || c == Close ? QHeaderView::Fixed : QHeaderView::Stretch);
        if (c == Open || c == Close) header->resizeSection(c, timeWidth);
    }
    const int scrollBar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tvTimezones);
    tvTimezones->setMinimumWidth(2 * timeWidth + (ColumnCount - 2) * checkWidth + scrollBar +
                                 2 * tvTimezones->frameWidth());
    tvTimezones->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TfTimezone725Frame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitColumns();
    QWidget::changeEvent(event);
}

// Also the index of the new-item row when there is one, since that row is always last.
int TfTimezone725Frame::RowCount() const {
    return tvTimezones->rowCount() - (m_newItemRow ? 1 : 0);
}

void TfTimezone725Frame::SetRow(int row, const T725TimezoneEntry& entry) {
    const bool loading = std::exchange(m_loading, true);
    tvTimezones->setSpan(row, 0, 1, 1);
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QTableWidgetItem();
        if (c == Open || c == Close) {
            item->setData(Qt::EditRole, TfTimezoneStdFrame::ToTime(c == Open ? entry.Open : entry.Close));
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            bool on = false;
            if (c >= Mon && c <= Sun) on = entry.Days & (1 << (c - Mon));
            if (c == Holiday) on = entry.Days & 0x80;
            // A check box has no text: its column says what it stands for.
            item->setData(Qt::AccessibleTextRole, ColumnHint(c));
            if (c == Main) on = entry.Outputs & 1;
            if (c == Extra) on = entry.Outputs & 2;
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
        tvTimezones->setItem(row, c, item);
    }
    m_loading = loading;
}

// The reverse of SetRow. A cell without an item reads as time zero or as unticked, so a partly
// filled row can still be read.
T725TimezoneEntry TfTimezone725Frame::RowEntry(int row) const {
    T725TimezoneEntry e;
    auto time = [&](int c) {
        const QTableWidgetItem* item = tvTimezones->item(row, c);
        return item ? TfTimezoneStdFrame::FromTime(item->data(Qt::EditRole).toTime()) : 0.0;
    };
    auto checked = [&](int c) {
        const QTableWidgetItem* item = tvTimezones->item(row, c);
        return item && item->checkState() == Qt::Checked;
    };
    e.Open = time(Open);
    e.Close = time(Close);
    for (int d = 0; d < 7; ++d)
        if (checked(Mon + d)) e.Days |= quint8(1 << d);
    if (checked(Holiday)) e.Days |= 0x80;
    if (checked(Main)) e.Outputs |= 1;
    if (checked(Extra)) e.Outputs |= 2;
    return e;
}

// Leaves out the new-item row and stops at 16, the number of entries Pack can hold.
std::vector<T725TimezoneEntry> TfTimezone725Frame::Entries() const {
    std::vector<T725TimezoneEntry> entries;
    for (int row = 0; row < RowCount() && row < T725TimezoneEntry::Count; ++row)
        entries.push_back(RowEntry(row));
    return entries;
}

// Replaces all rows. Empty entries get no row, so grid rows and the indexes of the given vector
// can differ.
void TfTimezone725Frame::SetEntries(const std::vector<T725TimezoneEntry>& entries) {
    const bool loading = std::exchange(m_loading, true);
    tvTimezones->clearContents();
    tvTimezones->setRowCount(0);
    // setRowCount(0) has removed the new-item row as well, so the flag must follow before
    // UpdateNewItemRow counts again.
    m_newItemRow = false;
    for (const T725TimezoneEntry& e : entries) {
        if (e.Empty()) continue;
        const int row = tvTimezones->rowCount();
        tvTimezones->insertRow(row);
        SetRow(row, e);
    }
    m_loading = loading;
    UpdateNewItemRow();
    // The new-item row is left unfocused.
    tvTimezones->setCurrentCell(-1, -1);
}

// Keeps the new-item row present exactly while there are fewer than 16 entries. Every change in
// the number of rows has to end with this call.
void TfTimezone725Frame::UpdateNewItemRow() {
    const bool loading = std::exchange(m_loading, true);
    // Counted before m_newItemRow changes, because RowCount depends on the flag. The result is the
    // position to insert at or to remove.
    const int rows = RowCount();
    const bool wanted = rows < T725TimezoneEntry::Count;
    if (wanted && !m_newItemRow) {
        tvTimezones->insertRow(rows);
        auto* item = new QTableWidgetItem(tr("Uue ajatsooni lisamiseks vajuta siia"));
        item->setFlags(Qt::ItemIsEnabled);
        tvTimezones->setItem(rows, 0, item);
        tvTimezones->setSpan(rows, 0, 1, ColumnCount);
    } else if (!wanted && m_newItemRow) {
        tvTimezones->removeRow(rows);
    }
    m_newItemRow = wanted;
    m_loading = loading;
}

// Started as entry 15, the new row is the sixteenth, so no new-item row follows it and the next
// call returns -1.
int TfTimezone725Frame::StartNewRow() {
    if (!m_newItemRow) return -1;
    const int row = RowCount();
    // The new-item row becomes the started row; entering it counts as a change at once.
    const bool loading = std::exchange(m_loading, true);
    tvTimezones->removeRow(row);
    // Cleared before the insert so that RowCount takes in the started row when UpdateNewItemRow
    // runs.
    m_newItemRow = false;
    tvTimezones->insertRow(row);
    SetRow(row, NewRowDefaults());
    m_loading = loading;
    UpdateNewItemRow();
    tvTimezones->setCurrentCell(row, Open);
    return row;
}

// May remove the row, after which the rows below move up by one; callers must not go on using the
// index when it returns false.
bool TfTimezone725Frame::PostRow(int row) {
    if (row < 0 || row >= RowCount()) return false;
    const T725TimezoneEntry entry = RowEntry(row);
    // Both times must be zero: a row from 00:00 to 06:00 stays.
    if (entry.Open == 0.0 && entry.Close == 0.0) {
        DeleteRow(row);
        return false;
    }
    UpdateNewItemRow();
    return true;
}

void TfTimezone725Frame::DeleteRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    const bool loading = std::exchange(m_loading, true);
    tvTimezones->removeRow(row);
    m_loading = loading;
    // Brings the new-item row back when the table was full before.
    UpdateNewItemRow();
}

// The change raises cellChanged and so runs PostRow: clearing the second of two times removes the
// whole row.
void TfTimezone725Frame::ClearTime(int row, bool close) {
    if (QTableWidgetItem* item = tvTimezones->item(row, close ? Close : Open))
        item->setData(Qt::EditRole, QTime(0, 0));
}

void TfTimezone725Frame::CellChanged(int row, int column) {
    // The new-item row has no entry to post, and changes made under the guard are not edits.
    if (m_loading || row >= RowCount()) return;
    // Ticks need no posting; they are read from the cells when the table is saved or sent.
    if (column == Open || column == Close) PostRow(row);
}

bool TfTimezone725Frame::eventFilter(QObject* watched, QEvent* event) {
    // On the new-item row, Enter and F2 start a row and edit its open time, and a typed key
    // starts one and goes on into that editor, as a press of the mouse starts one.
    if (watched == tvTimezones && event->type() == QEvent::KeyPress && m_newItemRow &&
        tvTimezones->currentRow() == RowCount()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool opens =
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F2;
        const bool typed = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                           !key->text().isEmpty() && key->text().front().isPrint();
        if (opens || typed) {
            int row = -1;
            ReportFailures([&] { row = StartNewRow(); });
            if (row >= 0 && opens) {
                tvTimezones->editItem(tvTimezones->item(row, Open));
                return true;
            }
        }
    }
    if (watched == tvTimezones && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = tvTimezones->currentIndex();
        if (key->key() == Qt::Key_Delete && !(key->modifiers() & Qt::ControlModifier) && current.isValid() &&
            current.row() < RowCount() && (current.column() == Open || current.column() == Close)) {
            ClearTime(current.row(), current.column() == Close);
            return true;
        }
    }
    if (watched == tvTimezones && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int row = tvTimezones->currentRow();
        if (key->key() == Qt::Key_Delete && key->modifiers() & Qt::ControlModifier && row >= 0 &&
            row < RowCount()) {
            DeleteRow(row);
            return true;
        }
    }
    // Leaving the grid, not going into one of its cell editors, unfocuses the rows.
    if (watched == tvTimezones && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
        !tvTimezones->isAncestorOf(QApplication::focusWidget()))
        tvTimezones->setCurrentCell(-1, -1);
    return QWidget::eventFilter(watched, event);
}

// The upload box is left as it is, since it is not read from the properties.
void TfTimezone725Frame::LoadFromProperties(const TAr725EProperties& properties) {
    cbxAutoOpenTimezone->setChecked(properties.AutoOpenEnabled());
    // The box has the opposite sense: ticked means waiting for the first card, not opening at
    // once. SaveToProperties inverts it back.
    cbxWaitFirstCard->setChecked(!properties.OpenByTimezoneAtOnce());
    SetEntries(T725TimezoneEntry::Unpack(properties.GetTimezoneTable()));
}

void TfTimezone725Frame::SaveToProperties(TAr725EProperties& properties) const {
    properties.SetAutoOpenEnabled(cbxAutoOpenTimezone->isChecked());
    properties.SetOpenByTimezoneAtOnce(!cbxWaitFirstCard->isChecked());
    const TAr725EProperties::TTimezoneTable table = ReadTable();
    // The table is set only when it differs. A stored table with gaps counts as different even
    // without an edit, because loading closed them.
    if (table != properties.GetTimezoneTable()) properties.SetTimezoneTable(table);
}

// A node of another kind leaves the frame unchanged; one of the right kind without matching
// properties shows the values of a newly made properties object.
void TfTimezone725Frame::LoadFromNode(const TClientNode& node) {
    if (PropertyEditorOf(node.NodeType()) != TPropertyEditorKind::E725) return;
    if (const auto* properties = dynamic_cast<const TAr725EProperties*>(node.Properties())) {
        LoadFromProperties(*properties);
    } else {
        const TAr725EProperties defaults(nullptr);
        LoadFromProperties(defaults);
    }
}

// Reads the cells as they stand and leaves the node's properties object to the node. The
// first-card box goes out as ticked, not inverted as in SaveToProperties.
void TfTimezone725Frame::SendToNode(TClientNode& node) const {
    const TAr725EProperties::TTimezoneTable table = ReadTable();
    node.SetDoorTimezone(cbxAutoOpenTimezone->isChecked(), cbxWaitFirstCard->isChecked(),
                         cbxUploadToDoor->isChecked(),
                         QByteArray(reinterpret_cast<const char*>(table.data()), int(table.size())));
}
