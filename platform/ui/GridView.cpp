/*
 * Shows a TMemTable in a table view, edits it in place, and draws a footer under it. The model
 * reads cells by storage row, which leaves the table's current record alone, and writes by moving
 * the table to the record, editing and posting it at once. The delegate makes the editor that a
 * column's settings ask for and passes its value through the model's setData. The view adds the
 * keys for inserting, deleting and clearing, and turns the header's order, widths and visibility
 * into a text and back. The footer listens to view, header and model, and so must attach again
 * when the table changes.
 */
#include "GridView.h"

#include "FormKit.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/MemTable.h"
#include "core/Registry.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

namespace {

// Unassigned and Null both become an invalid QVariant, which the editors and the combo selection
// take as an empty cell.
QVariant ToQVariant(const Variant& v) {
    switch (v.VarType()) {
    case Variant::Type::Unassigned:
    case Variant::Type::Null:
        return {};
    case Variant::Type::Boolean:
        return v.ToBool();
    case Variant::Type::Int:
        return v.ToInt();
    case Variant::Type::Int64:
        return qlonglong(v.ToInt64());
    case Variant::Type::Double:
        return v.ToDouble();
    case Variant::Type::DateTime:
        return DateTimeUtil::ToQDateTime(v.ToDateTime());
    case Variant::Type::String:
        return v.ToString();
    }
    return {};
}

// An empty text is Null except for a text field, which keeps the two apart.
Variant FromQVariant(const QVariant& v, TFieldType type) {
    // An invalid value is how a cleared combo asks for Null, whatever the type of the field.
    if (!v.isValid() || v.isNull()) return Variant::Null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return Variant(v.toInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Variant(qint64(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(v.toDouble());
    case QMetaType::QDate:
        // A date is stored as the midnight that starts it.
        return Variant::FromDateTime(DateTimeUtil::FromQDateTime(QDateTime(v.toDate(), QTime(0, 0))));
    case QMetaType::QDateTime:
        return Variant::FromDateTime(DateTimeUtil::FromQDateTime(v.toDateTime()));
    default: {
        // Any other type goes through its text form and reaches the table as text.
        const QString text = v.toString();
        if (text.isEmpty() && type != TFieldType::String) return Variant::Null();
        return Variant(text);
    }
    }
}

void FillCombo(QComboBox* combo, const TImageComboItems& items) {
    combo->clear();
    for (const TImageComboItems::TItem& item : items.Items)
        combo->addItem(items.IconOf(item.Value), item.Text, item.Value);
}

void SelectValue(QComboBox* combo, const QVariant& value) {
    // An empty value selects nothing, and so does one that is missing from the list, since
    // findData then returns -1.
    combo->setCurrentIndex(value.isValid() && !value.isNull() ? combo->findData(value.toInt()) : -1);
}

// A combo that runs a callback before it drops down, and may clear itself with Delete.
class TGridCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnBeforePopup;
    std::function<void()> OnCleared; // null: Delete does not clear

    void showPopup() override {
        if (OnBeforePopup) OnBeforePopup();
        QComboBox::showPopup();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Without OnCleared the key goes to the ordinary combo handling. The index is set to -1
        // before the callback, because the callback commits whatever is selected at that moment.
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && OnCleared) {
            setCurrentIndex(-1);
            OnCleared();
            return;
        }
        QComboBox::keyPressEvent(event);
    }
};

// A date and time with a button that sets the current moment.
class TGridDateTime : public QWidget {
public:
    explicit TGridDateTime(const QString& format, QWidget* parent)
        : QWidget(parent), Edit(new QDateTimeEdit(this)), Now(new QToolButton(this)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Edit->setCalendarPopup(true);
        Edit->setDisplayFormat(format);
        Now->setObjectName(QStringLiteral("btnNow"));
        Now->setText(QCoreApplication::translate("TGridView", "Nüüd"));
        layout->addWidget(Edit, 1);
        layout->addWidget(Now);
        // The view gives the focus to the editor widget as a whole; the proxy passes it on to the
        // date field, so typing works at once.
        setFocusProxy(Edit);
        QObject::connect(Now, &QToolButton::clicked, Edit,
                         [edit = Edit] { edit->setDateTime(QDateTime::currentDateTime()); });
    }
    QDateTimeEdit* Edit;
    QToolButton* Now;
};

} // namespace

// ---- TMemTableModel -----------------------------------------------------------------------------

TMemTableModel::TMemTableModel(TMemTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {
    // One column setting for each field, at the field's own index; a model column number can
    // therefore be used as a field number throughout.
    if (m_table) m_columns.resize(m_table->FieldCount());
}

TMemTableModel::~TMemTableModel() = default;

void TMemTableModel::Refresh() {
    beginResetModel();
    // Resizing keeps the settings of the columns that remain, so editors and combo lists survive a
    // refresh. It is done inside the reset, where views expect the column count to change.
    m_columns.resize(m_table ? m_table->FieldCount() : 0);
    endResetModel();
}

int TMemTableModel::FieldColumn(const QString& field) const {
    return m_table ? m_table->FieldIndex(field) : -1;
}

TGridColumn& TMemTableModel::Column(int column) {
    if (column < 0 || column >= m_columns.size())
        throw EBugCheckError(QStringLiteral("Grid column %1 out of range").arg(column));
    return m_columns[column];
}

const TGridColumn& TMemTableModel::Column(int column) const {
    // Shares the range check of the other overload; the object is not changed.
    return const_cast<TMemTableModel*>(this)->Column(column);
}

// A handler set in OnError replaces the host's report, so a failure is shown in one place.
void TMemTableModel::Report(const Exception& e) const {
    if (OnError)
        OnError(e);
    else
        ReportFailure(e);
}

int TMemTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no rows beneath them.
    return parent.isValid() || !m_table ? 0 : m_table->RecordCount();
}

int TMemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid() || index.column() >= m_columns.size()) return {};
    // Grid rows count from 0 and records from 1: row 0 is record 1. StorageRow turns the record
    // number into the storage row that RowValue reads, so painting does not move the table's
    // current record.
    const int row = m_table->StorageRow(index.row() + 1);
    if (row < 0) return {};
    const Variant v = m_table->RowValue(row, index.column());
    const TGridColumn& column = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        switch (column.Editor) {
        case TGridEditor::Combo:
            // The cell holds the item's number and shows its text; the number itself is what
            // EditRole gives to the editor.
            return v.IsEmpty() ? QString() : column.Combo.TextOf(v.ToInt());
        case TGridEditor::CheckBox:
            // No text here: the cell shows its state through CheckStateRole.
            return {};
        case TGridEditor::Date:
            return v.IsEmpty() ? QVariant() : QVariant(DateTimeUtil::ToQDateTime(v.ToDateTime()).date());
        case TGridEditor::DateTime:
            return v.IsEmpty()
                       ? QVariant()
                       : QVariant(DateTimeUtil::ToQDateTime(v.ToDateTime()).toString(column.DateTimeFormat));
        default:
            return ToQVariant(v);
        }
    case Qt::EditRole:
        // The editor of a date column works with a plain date, so the time of day is dropped.
        if (column.Editor == TGridEditor::Date && !v.IsEmpty())
            return DateTimeUtil::ToQDateTime(v.ToDateTime()).date();
        return ToQVariant(v);
    case Qt::CheckStateRole:
        // A valid answer would make Qt draw a check box, so the other columns return nothing. An
        // empty value in a check box column shows as unchecked.
        if (column.Editor != TGridEditor::CheckBox) return {};
        return !v.IsEmpty() && v.ToBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
        if (column.Editor != TGridEditor::Combo || v.IsEmpty()) return {};
        if (const QIcon icon = column.Combo.IconOf(v.ToInt()); !icon.isNull()) return icon;
        return {};
    case Qt::FontRole:
    case Qt::ForegroundRole:
        // The callback is given the storage row, not the row of the grid.
        return OnRowStyle ? OnRowStyle(row, role) : QVariant();
    default:
        return {};
    }
}

// One cell's change is a complete edit of its record: move there, edit, set, post. When a step
// raises, the edit is cancelled and reported, and false is returned. The table is left standing on
// the edited record.
bool TMemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_table || !index.isValid() || index.column() >= m_columns.size()) return false;
    const int field = index.column();
    Variant v;
    if (role == Qt::CheckStateRole && m_columns[field].Editor == TGridEditor::CheckBox)
        v = Variant(value.toInt() == Qt::Checked);
    else if (role == Qt::EditRole)
        v = FromQVariant(value, m_table->FieldType(field));
    else
        return false;

    // Taken before the post for comparison: if 5 records become 4, the row numbers after the
    // edited one have shifted and the model is reset. Otherwise the whole row is announced as
    // changed, not just the one cell, since its style may depend on the new value.
    const int before = m_table->RecordCount();
    try {
        m_table->SetRecNo(index.row() + 1);
        m_table->Edit();
        m_table->SetValue(field, v);
        m_table->Post();
    } catch (const Exception& e) {
        m_table->Cancel();
        Report(e);
        return false;
    }
    if (m_table->RecordCount() != before) // a filter took the row away
        Refresh();
    else
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_table && section >= 0 &&
        section < m_columns.size()) {
        const QString label = m_table->FieldLabel(section);
        // A field without a label is headed by its name.
        return label.isEmpty() ? m_table->FieldName(section) : label;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.column() >= m_columns.size()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Check box cells are toggled in place, so they are not marked editable and open no editor.
    if (m_columns[index.column()].Editor == TGridEditor::CheckBox)
        f |= Qt::ItemIsUserCheckable;
    else
        f |= Qt::ItemIsEditable;
    return f;
}

// Appends and posts in one go, so the new record is in the table before the operator fills it in.
// Returns its grid row (record 6 gives 5), or -1 when the table refused it and the failure was
// reported.
int TMemTableModel::AppendRecord() {
    if (!m_table) return -1;
    try {
        m_table->Append();
        m_table->Post();
    } catch (const Exception& e) {
        m_table->Cancel();
        Report(e);
        Refresh();
        return -1;
    }
    Refresh();
    return m_table->RecNo() - 1;
}

bool TMemTableModel::DeleteRecord(int row) {
    if (!m_table || row < 0 || row >= rowCount()) return false;
    try {
        m_table->SetRecNo(row + 1);
        m_table->Delete();
    } catch (const Exception& e) {
        Report(e);
        // Refreshed after a failure too, so that the grid shows what the table really holds.
        Refresh();
        return false;
    }
    Refresh();
    return true;
}

// ---- TGridDelegate ------------------------------------------------------------------------------

class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TGridView* view) : QStyledItemDelegate(view), m_view(view) {}

    // The editor now open, none otherwise; PostEditor uses it to finish an edit that is still in
    // progress.
    QWidget* Editor() const { return m_editor; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = nullptr;
        TMemTableModel* model = m_view->Model();
        TGridColumn& column = model->Column(index.column());
        switch (column.Editor) {
        case TGridEditor::CheckBox:
            return nullptr; // toggled in place
        case TGridEditor::Combo: {
            auto* combo = new TGridCombo(parent);
            FillCombo(combo, column.Combo);
            const int field = index.column();
            // The column is looked up again when the list drops down, as a reference kept from
            // here could be out of date by then. OnInitPopup changes the column's own list, so the
            // cells get their texts from the new items too. Refilling clears the combo, which is
            // why the current value is read first and selected again afterwards.
            combo->OnBeforePopup = [model, field, combo] {
                TGridColumn& c = model->Column(field);
                if (!c.OnInitPopup) return;
                const QVariant current = combo->currentData();
                c.OnInitPopup(c.Combo);
                FillCombo(combo, c.Combo);
                SelectValue(combo, current);
            };
            if (column.ClearOnDelete) {
                auto* self = const_cast<TGridDelegate*>(this);
                // Clearing is committed at once, while the editor stays open: commitData leads to
                // setModelData, which finds no selection and writes Null. The signal needs a
                // delegate that is not const, hence the cast above.
                combo->OnCleared = [self, combo] { emit self->commitData(combo); };
            }
            editor = combo;
            break;
        }
        case TGridEditor::Spin: {
            auto* spin = new QSpinBox(parent);
            spin->setRange(column.Min, column.Max);
            editor = spin;
            break;
        }
        case TGridEditor::Date: {
            auto* date = new QDateEdit(parent);
            date->setCalendarPopup(true);
            editor = date;
            break;
        }
        case TGridEditor::DateTime:
            editor = new TGridDateTime(column.DateTimeFormat, parent);
            break;
        case TGridEditor::Text:
            editor = QStyledItemDelegate::createEditor(parent, option, index);
            break;
        }
        // Remembered from a const method, so the member is mutable. As a QPointer it turns null by
        // itself if the editor is destroyed some other way.
        m_editor = editor;
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // Forgotten before the base class takes over: that one deletes the editor later, and until
        // then PostEditor could still find it.
        if (editor == m_editor) m_editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QVariant value = index.data(Qt::EditRole);
        // TGridCombo and TGridDateTime have no Q_OBJECT of their own, so dynamic_cast tells them
        // apart where qobject_cast could not. A Text column's editor comes from Qt and can itself
        // be a spin box, for an integer value; it is then served by the spin branch.
        if (auto* combo = dynamic_cast<TGridCombo*>(editor)) {
            SelectValue(combo, value);
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(value.isValid() ? value.toInt() : spin->minimum());
        } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            // A date editor cannot stand empty, so an empty cell starts from today, as the date
            // and time editor starts from the present moment.
            date->setDate(value.isValid() ? value.toDate() : QDate::currentDate());
        } else if (auto* stamp = dynamic_cast<TGridDateTime*>(editor)) {
            stamp->Edit->setDateTime(value.isValid() ? value.toDateTime() : QDateTime::currentDateTime());
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = dynamic_cast<TGridCombo*>(editor)) {
            // No selection is written as an invalid value, which FromQVariant turns into Null.
            model->setData(index, combo->currentIndex() < 0 ? QVariant() : combo->currentData());
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            // Takes in digits that were typed but not yet read as the value; without it the former
            // number could be written.
            spin->interpretText();
            model->setData(index, spin->value());
        } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            model->setData(index, date->date());
        } else if (auto* stamp = dynamic_cast<TGridDateTime*>(editor)) {
            model->setData(index, stamp->Edit->dateTime());
        } else {
            QStyledItemDelegate::setModelData(editor, model, index);
        }
    }

private:
    TGridView* m_view;
    mutable QPointer<QWidget> m_editor;
};

// ---- TGridView ----------------------------------------------------------------------------------

TGridView::TGridView(QWidget* parent) : QTableView(parent), m_delegate(new TGridDelegate(this)) {
    setItemDelegate(m_delegate);
    setTabKeyNavigation(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

TGridView::~TGridView() = default;

// The view moves to the new model before the old one is deleted, so it does not point to a deleted
// model in between. Column settings belong to the model: they start afresh here and have to be set
// again after each call. The signals come last, when Table() already gives the new table.
void TGridView::SetTable(TMemTable* table) {
    TMemTableModel* old = m_model;
    m_model = table ? new TMemTableModel(table, this) : nullptr;
    setModel(m_model);
    delete old;
    emit TableChanged();
    emit FocusedRecordChanged();
}

TMemTable* TGridView::Table() const {
    return m_model ? m_model->Table() : nullptr;
}

// Also raises when the grid has no table, so callers may use the result without a check of their
// own.
int TGridView::RequireColumn(const QString& field) const {
    const int column = m_model ? m_model->FieldColumn(field) : -1;
    if (column < 0) throw EBugCheckError(QStringLiteral("Grid column '%1' not found").arg(field));
    return column;
}

TGridColumn& TGridView::Column(const QString& field) {
    return m_model->Column(RequireColumn(field));
}

// The header keeps hidden sections across a model reset (it rebuilds them only when the column
// count changes), so the columns' visibility survives Refresh.
void TGridView::SetColumnVisible(const QString& field, bool visible) {
    setColumnHidden(RequireColumn(field), !visible);
}

bool TGridView::ColumnVisible(const QString& field) const {
    return !isColumnHidden(RequireColumn(field));
}

// Fills the column's list without an editor being opened, so that cells can show the texts of
// their values; the repaint brings these into view.
void TGridView::InitPopup(const QString& field) {
    TGridColumn& column = Column(field);
    if (column.OnInitPopup) column.OnInitPopup(column.Combo);
    if (m_model) viewport()->update();
}

void TGridView::Refresh() {
    if (m_model) m_model->Refresh();
}

// Ends whatever edit is in progress. An open editor is committed first and its value posted by
// setData; after that the table itself may still be in an edit begun elsewhere, which is posted
// here or, if refused, cancelled and reported. A table already browsing needs no more.
void TGridView::PostEditor() {
    if (QWidget* editor = m_delegate->Editor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    TMemTable* table = Table();
    if (!table || !table->Active() || table->State() == TMemTable::TState::Browse) return;
    try {
        table->Post();
    } catch (const Exception& e) {
        table->Cancel();
        m_model->Report(e);
    }
    Refresh();
}

bool TGridView::AppendRecord() {
    if (!m_model) return false;
    // A pending edit is finished first, so that it is not mixed up with the new record.
    PostEditor();
    const int row = m_model->AppendRecord();
    if (row < 0) return false;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c)) {
            const QModelIndex index = m_model->index(row, c);
            // The focus goes to the first column that is not hidden, in field order rather than in
            // the order on screen.
            setCurrentIndex(index);
            scrollTo(index);
            break;
        }
    setFocus();
    return true;
}

// From here on Ctrl+Delete runs the handler and the grid itself deletes nothing. With an empty
// handler the key has no effect.
void TGridView::SetNoDeleting(std::function<void()> deleteFocused) {
    m_noDeleting = true;
    m_deleteFocused = std::move(deleteFocused);
}

// The grid's focus does not move the table, so the handler is given the record the key is for. The
// key press ends the event: what the handler raises goes to the host.
void TGridView::DeleteFocused(const QModelIndex& current) {
    TMemTable* table = Table();
    if (!m_deleteFocused || !table || !table->Active()) return;
    ReportFailures([&] {
        // The table is moved when it is browsing; in the middle of an edit it stays on its record.
        // Grid row 2 is record 3.
        if (table->State() == TMemTable::TState::Browse && current.row() < table->RecordCount())
            table->SetRecNo(current.row() + 1);
        m_deleteFocused();
    });
}

// Puts the table on the record that has the focus, for code that works with the table's current
// record. Without a focused cell, or during an edit, the table stays where it is.
void TGridView::PlaceTableOnFocusedRow() {
    TMemTable* table = Table();
    const QModelIndex current = currentIndex();
    if (!table || !table->Active() || !current.isValid()) return;
    if (table->State() == TMemTable::TState::Browse && current.row() < table->RecordCount())
        table->SetRecNo(current.row() + 1);
}

void TGridView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // While a cell is being edited these keys belong to the editor.
    if (m_model && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && current.isValid()) {
            const TGridColumn& column = m_model->Column(current.column());
            if (column.Editor == TGridEditor::Combo && column.ClearOnDelete) {
                // Clears the cell without opening its editor: the invalid value is stored as Null
                // through the same edit and post as any other change.
                m_model->setData(current, QVariant());
                return;
            }
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier &&
            current.isValid()) {
            if (m_noDeleting) {
                DeleteFocused(current);
                return;
            }
            const int column = current.column();
            // The deletion resets the model, so the focus is set again from the row and column
            // numbers. With 5 rows, deleting row 1 keeps the focus on row 1, now the next record;
            // deleting the last, row 4, moves it to row 3. An emptied grid gets no focused cell.
            if (m_model->DeleteRecord(current.row()) && m_model->rowCount() > 0)
                setCurrentIndex(m_model->index(qMin(current.row(), m_model->rowCount() - 1), column));
            return;
        }
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            AppendRecord();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Moving between the columns of one row is no change of record and sends no signal.
    if (current.row() != previous.row() || current.isValid() != previous.isValid())
        emit FocusedRecordChanged();
}

// The focused record's row in the table's storage, -1 when there is no table or no focused cell.
int TGridView::FocusedStorageRow() const {
    TMemTable* table = Table();
    const QModelIndex current = currentIndex();
    if (!table || !current.isValid()) return -1;
    return table->StorageRow(current.row() + 1);
}

// --- layouts ---------------------------------------------------------------------------------

QString TGridView::LayoutText() const {
    QStringList entries;
    const QHeaderView* header = horizontalHeader();
    TMemTable* table = Table();
    if (!table) return {};
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 0 || column >= table->FieldCount()) continue;
        const bool hidden = header->isSectionHidden(column);
        // A hidden column has no width to store (0); it comes back with the one it has.
        const int width = hidden ? 0 : columnWidth(column);
        entries.append(
            QStringLiteral("%1,%2,%3").arg(table->FieldName(column)).arg(width).arg(hidden ? 0 : 1));
    }
    return entries.join(u';');
}

bool TGridView::ApplyLayoutText(const QString& text) {
    TMemTable* table = Table();
    if (!table) throw EBugCheckError(QStringLiteral("A grid layout is restored onto a table"));
    struct TEntry {
        int Column;
        int Width;
        bool Visible;
    };
    QList<TEntry> entries;
    for (const QString& entry : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u',');
        // Entries that cannot be used are skipped one by one and the rest still apply: a wrong
        // number of parts, an unknown field, or a width that is no number or outside 0 to 10000.
        // Of two entries for the same column the first counts.
        if (parts.size() != 3) continue;
        const int column = m_model->FieldColumn(parts[0]);
        bool widthOk = false;
        const int width = parts[1].toInt(&widthOk);
        if (column < 0 || !widthOk || width < 0 || width > 10000) continue;
        if (std::any_of(entries.cbegin(), entries.cend(),
                        [column](const TEntry& e) { return e.Column == column; }))
            continue;
        entries.append({column, width, parts[2] != QLatin1String("0")});
    }
    // With nothing usable the header is left untouched.
    if (entries.isEmpty()) return false;
    QHeaderView* header = horizontalHeader();
    for (int i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        const int from = header->visualIndex(e.Column);
        // Positions before i are settled, and moving a section to i shifts just those behind it.
        // With A, B, C on screen and entries for C and A, C moves to 0, giving C, A, B, and A is
        // then already at 1. Columns the text does not name end up behind the others.
        if (from != i) header->moveSection(from, i);
        // Shown first, so that the width is set on a visible column; hidden again afterwards, it
        // has that width when it is next shown. A width of 0, as stored for hidden columns, leaves
        // the present one.
        setColumnHidden(e.Column, false);
        if (e.Width > 0) setColumnWidth(e.Column, e.Width);
        setColumnHidden(e.Column, !e.Visible);
    }
    return true;
}

namespace {

void ReopenKey(TRegistry& registry, const QString& previous) {
    if (previous.isEmpty())
        registry.CloseKey();
    else
        registry.OpenKey(QLatin1Char('\\') + previous, false);
}

} // namespace

// The registry object belongs to the caller and may have a key open, so its path is noted first
// and opened again at the end. When the key cannot be opened, nothing is written.
void TGridView::StoreLayout(TRegistry& registry, const QString& key, const QString& name) const {
    const QString previous = registry.CurrentPath();
    if (registry.OpenKey(key, true)) registry.WriteString(name, LayoutText());
    registry.Sync();
    ReopenKey(registry, previous);
}

bool TGridView::RestoreLayout(TRegistry& registry, const QString& key, const QString& name) {
    const QString previous = registry.CurrentPath();
    QString text;
    if (registry.OpenKey(key, false) && registry.ValueExists(name)) {
        try {
            // A value that cannot be read as text counts as no layout: the grid stays as it is and
            // the result is false.
            text = registry.ReadString(name);
        } catch (const EConvertError&) {
        }
    }
    // The caller's key is put back before the layout is applied, because ApplyLayoutText raises
    // when the grid has no table.
    ReopenKey(registry, previous);
    return !text.isEmpty() && ApplyLayoutText(text);
}

// --- footer ----------------------------------------------------------------------------------

TGridFooter::TGridFooter(TGridView* grid, QWidget* parent) : QWidget(parent), m_grid(grid) {
    setObjectName(QStringLiteral("grdFooter"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Moves of the header and scrolling shift the column texts but leave the message alone, so a
    // repaint is enough; a change of record goes through Update, which asks for the message again.
    const auto repaint = [this] { update(); };
    QHeaderView* header = grid->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(grid, &TGridView::TableChanged, this, [this] { Attach(); });
    connect(grid, &TGridView::FocusedRecordChanged, this, [this] { Update(); });
    Attach();
}

TGridFooter::~TGridFooter() = default;

// Connects to the grid's present model in place of the former one; run at the start and after each
// change of table. Watching the reset matters because Qt clears the current cell then without a
// signal from the selection.
void TGridFooter::Attach() {
    for (const QMetaObject::Connection& c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    if (QAbstractItemModel* model = m_grid->model()) {
        const auto follow = [this] { Update(); };
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, follow)
                           << connect(model, &QAbstractItemModel::dataChanged, this, follow)
                           << connect(model, &QAbstractItemModel::rowsInserted, this, follow)
                           << connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
    }
    Update();
}

void TGridFooter::SetColumnText(const QString& field, const QString& text) {
    // Keyed in upper case, as the painting looks it up, so the case of the field name does not
    // matter.
    m_columnTexts.insert(field.toUpper(), text);
    update();
}

QString TGridFooter::ColumnText(const QString& field) const {
    return m_columnTexts.value(field.toUpper());
}

void TGridFooter::SetMessage(const QString& message) {
    if (m_message == message) return;
    m_message = message;
    update();
}

void TGridFooter::SetIndicator(const QString& text) {
    m_indicator = text;
    update();
}

// Once a function is set, it decides the message and whether the footer is visible at all. Without
// one, Update changes neither.
void TGridFooter::FollowFocusedRecord(std::function<QString(int storageRow)> message) {
    m_follow = std::move(message);
    Update();
}

void TGridFooter::Update() {
    if (!m_follow) return;
    const int row = m_grid->FocusedStorageRow();
    QString message;
    // A failure in the function is reported and leaves the message empty, which hides the footer
    // just as a missing record or an empty answer does.
    if (row >= 0) ReportFailures([&] { message = m_follow(row); });
    SetMessage(message);
    setVisible(!message.isEmpty());
}

QSize TGridFooter::sizeHint() const {
    QFont bold = font();
    // Measured with the bold font, which the message and the indicator are drawn in, plus 6 pixels
    // of room: a font 16 high gives 22.
    bold.setBold(true);
    return {100, QFontMetrics(bold).height() + 6};
}

void TGridFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ToolTipText));
    // The grid's cells start after its frame and its record indicators.
    const int frame = m_grid->frameWidth();
    const int indicator = m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0;
    const int left = frame + indicator;
    QFont bold = font();
    bold.setBold(true);
    if (indicator > 0 && !m_indicator.isEmpty()) {
        painter.setFont(bold);
        painter.drawText(QRect(frame, 0, indicator, height()), Qt::AlignCenter, m_indicator);
    }
    // A message takes the whole width and replaces the column texts.
    if (!m_message.isEmpty()) {
        painter.setFont(bold);
        painter.drawText(QRect(left + 4, 0, width() - left - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_message);
        return;
    }
    TMemTable* table = m_grid->Table();
    if (!table) return;
    painter.setFont(font());
    // A column scrolled partly out to the left has a negative position; the clip keeps its text
    // off the indicator area.
    painter.setClipRect(QRect(left, 0, width() - left, height()));
    const QHeaderView* header = m_grid->horizontalHeader();
    for (int column = 0; column < table->FieldCount(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const QString text = m_columnTexts.value(table->FieldName(column).toUpper());
        if (text.isEmpty()) continue;
        // Places the text under its column with 4 pixels free on each side: with left at 21, a
        // column at 100 that is 80 wide has x = 121 and its text from 125, 72 wide.
        const int x = left + header->sectionViewportPosition(column);
        painter.drawText(QRect(x + 4, 0, header->sectionSize(column) - 8, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}
