#pragma once

#include "TreeList.h"
#include "UiExport.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QTableView>
#include <functional>

class Exception;
class TMemTable;
class TGridDelegate;
class TRegistry;

// How a grid column shows and edits its field.
enum class TGridEditor { Text, Combo, CheckBox, Spin, Date, DateTime };

struct VESKORA_UI_EXPORT TGridColumn {
    TGridEditor Editor = TGridEditor::Text;
    // Combo: the values and their texts (a value not in the list shows no text). OnInitPopup
    // refills Items before every drop-down; ClearOnDelete lets the Delete key set the value Null.
    TImageComboItems Combo;
    std::function<void(TImageComboItems&)> OnInitPopup;
    bool ClearOnDelete = false;
    // DateTime: how the cell shows and edits its value (QDateTime's format).
    QString DateTimeFormat = QStringLiteral("dd/MM/yyyy hh:mm");
    // Spin: the range.
    int Min = 0;
    int Max = 100;
};

// The visible records of a TMemTable as a table model: one row per record, one column per field,
// headers from the field labels (the field name when a field has none). Edits go through the
// table (move to the record, Edit, SetValue, Post); a refusal (BeforePost, a key violation, a
// value that does not convert) cancels the edit, goes to OnError and leaves the value as it was.
// The table has no signals: whoever changes it by other ways (Load, Rollback, filter) calls
// Refresh.
class VESKORA_UI_EXPORT TMemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMemTableModel(TMemTable* table, QObject* parent = nullptr);
    ~TMemTableModel() override;

    TMemTable* Table() const { return m_table; }
    // Rebuilds the columns (when the fields changed) and the rows.
    void Refresh();

    int FieldColumn(const QString& field) const; // -1 when not a field
    TGridColumn& Column(int column);
    const TGridColumn& Column(int column) const;

    // Appends a record (AfterInsert fills its defaults) and posts it; its row, or -1 when refused.
    int AppendRecord();
    // Deletes the record of a row; false when refused.
    bool DeleteRecord(int row);

    // Where a refusal goes; without a handler the host shows it once, through the form kit.
    std::function<void(const Exception&)> OnError;
    void Report(const Exception& e) const;
    // A record's font (Qt::FontRole) or text colour (Qt::ForegroundRole), by its stored row; an
    // invalid value keeps the view's own.
    std::function<QVariant(int storageRow, int role)> OnRowStyle;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TMemTable* m_table;
    QList<TGridColumn> m_columns;
};

// A QTableView bound to a TMemTable through its own TMemTableModel, with per-column editors.
// Tab moves from cell to cell; Insert appends a record and focuses its first visible cell;
// Ctrl+Delete deletes the current record (unless SetNoDeleting); Delete clears a combo whose column
// allows it.
class VESKORA_UI_EXPORT TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);
    ~TGridView() override;

    void SetTable(TMemTable* table);
    TMemTable* Table() const;
    TMemTableModel* Model() const { return m_model; }

    // By field name; EBugCheckError without a table or for an unknown field.
    TGridColumn& Column(const QString& field);
    void SetColumnVisible(const QString& field, bool visible);
    bool ColumnVisible(const QString& field) const;

    // Refills a combo column from its OnInitPopup now (as a drop-down does).
    void InitPopup(const QString& field);

    void Refresh();
    // Commits an open cell editor and posts the table's pending record, as leaving the grid does
    // (an editor losing the focus commits by itself; each committed cell is posted at once).
    void PostEditor();
    // Appends a record and focuses its first visible cell; false when refused.
    bool AppendRecord();
    // No deleting through the grid: Ctrl+Delete removes no record itself but calls the handler
    // with the table on the focused record, for the grid's owner to decide what a deletion means
    // (a record the save must write as removed stays, marked). An empty handler ignores the key.
    void SetNoDeleting(std::function<void()> deleteFocused);
    // The grid's focus does not move its table: puts the table on the focused record, for an action
    // from outside the grid (a popup item) that means the row the operator points at. Nothing
    // moves while a record is being edited.
    void PlaceTableOnFocusedRow();

    // The layout the operator made (the columns' order, widths and visibility) as the value name
    // under the key (a registry path, as the settings give it: "...\Settings\Soyal\Grids"),
    // by field name, so that a field added or dropped later leaves the others as they were.
    // Restoring needs the table; it is false when nothing usable is stored, and fields the stored
    // layout does not name keep their place after those it does. The registry's open key stays.
    void StoreLayout(TRegistry& registry, const QString& key, const QString& name) const;
    bool RestoreLayout(TRegistry& registry, const QString& key, const QString& name);
    // The same layout as text: "FIELD,width,1;..." in the order shown, 1 for a visible column.
    QString LayoutText() const;
    bool ApplyLayoutText(const QString& text);

    // The storage row of the focused record, -1 when none.
    int FocusedStorageRow() const;

signals:
    // The table was set (or dropped); the focused record changed.
    void TableChanged();
    void FocusedRecordChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    int RequireColumn(const QString& field) const;
    void DeleteFocused(const QModelIndex& current);
    TMemTableModel* m_model = nullptr;
    TGridDelegate* m_delegate;
    bool m_noDeleting = false;
    std::function<void()> m_deleteFocused;
};

// A row under a grid, lined up with its columns: a text under each column, or one message across
// the row, on the tool-tip background. The owner places it right under the grid in its layout.
// Following the focused record, it shows that record's message (in bold, indented 4 pixels,
// with the indicator's text in the cell under the record indicators) and hides while the
// message is empty, as a grid does for the message of a rejected row.
class VESKORA_UI_EXPORT TGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TGridFooter(TGridView* grid, QWidget* parent = nullptr);
    ~TGridFooter() override;

    TGridView* Grid() const { return m_grid; }

    void SetColumnText(const QString& field, const QString& text);
    QString ColumnText(const QString& field) const;
    // A message not empty is shown across the row instead of the columns' texts.
    void SetMessage(const QString& message);
    QString Message() const { return m_message; }
    void SetIndicator(const QString& text);
    QString Indicator() const { return m_indicator; }

    // The message of a record by its storage row; without a function the footer shows what it is
    // given. Updated whenever the focused record or the table's rows change, and by Update.
    void FollowFocusedRecord(std::function<QString(int storageRow)> message);
    void Update();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Attach();
    TGridView* m_grid;
    QHash<QString, QString> m_columnTexts; // by field name in upper case
    QString m_message;
    QString m_indicator;
    std::function<QString(int)> m_follow;
    QList<QMetaObject::Connection> m_modelConnections;
};
