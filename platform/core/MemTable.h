#pragma once

#include "CoreExport.h"
#include "Variant.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QIODevice;

enum class TFieldType { Integer, Int64, Float, Boolean, String, DateTime };

// What a table knows of a field beyond its type: what an import fills in and what it refuses.
struct VESKORA_CORE_EXPORT TFieldFacts {
    // The most characters a text may have; 0 for no limit.
    int Size = 0;
    // A record with this field Null is not posted, and a CSV row not loaded.
    bool Required = false;
    // What a new record starts with and what an empty CSV cell (or a column the file lacks) takes;
    // Null for none. Kept as given ("True", "5860") and converted to the field's type when used.
    Variant Default;
    // The range of a number field; none for no limit.
    std::optional<qint64> Minimum;
    std::optional<qint64> Maximum;
};

// How LoadFromCsv reads a file or a pasted text.
struct VESKORA_CORE_EXPORT TCsvOptions {
    QChar Delimiter = u',';
    // The first record names the columns.
    bool Header = true;
    // The rows are added after those present instead of replacing them.
    bool Append = false;
    // Dates and decimal numbers in the form of the default locale (the interface language's),
    // ISO forms still read; a boolean is true for "1" or "true" in any letter case and false for
    // any other text. Without it a file reads back as SaveToCsv wrote it.
    bool LocalForms = false;
};

// An in-memory table of Variant records with a cursor, as the grids and the client tables use it.
// Values are kept converted to their field's type, so a unique key compares what the user sees;
// an empty value is always stored as Null.
//
// Programming errors (a closed table, a wrong state, an unknown field) raise EBugCheckError; a
// key violation raises EDisplayError, since the user can correct it.
class VESKORA_CORE_EXPORT TMemTable {
public:
    enum class TState { Browse, Insert, Edit };
    using TFilter = std::function<bool(const TMemTable&, int row)>;

    TMemTable() = default;
    virtual ~TMemTable();
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    // Fields are defined while the table is closed. Names are matched without regard to case.
    void AddField(const QString& name, TFieldType type);
    int FieldCount() const { return int(m_fields.size()); }
    int FieldIndex(const QString& name) const;
    QString FieldName(int field) const;
    TFieldType FieldType(int field) const;
    // The caption grids show for the field; empty when none was given. May change at any time.
    void SetFieldLabel(const QString& name, const QString& label);
    QString FieldLabel(int field) const;
    // May be set at any time; values already stored are not checked again. The default must
    // convert to the field's type (EConvertError).
    void SetFieldFacts(const QString& name, const TFieldFacts& facts);
    const TFieldFacts& FieldFacts(int field) const;

    // Close discards the records, any pending edit and any open transaction; the fields stay.
    void Open();
    virtual void Close();
    bool Active() const { return m_active; }
    TState State() const { return m_state; }

    // Cursor over the visible rows. RecNo is 1-based, 0 when no row is visible. Moving while a
    // record is being edited posts it first, as the grids expect.
    int RecordCount() const;
    void First();
    void Next();
    void Prior();
    void Last();
    int RecNo() const;
    void SetRecNo(int recNo);
    // The storage index (for RowValue) of the visible record recNo, -1 when there is none. The
    // cursor does not move.
    int StorageRow(int recNo) const;
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }

    // The current record, including unposted changes; Null when no row is visible.
    Variant Value(int field) const;
    Variant Value(const QString& name) const { return Value(RequireField(name)); }
    Variant FieldByName(const QString& name) const { return Value(name); }
    // Any row by its storage index, visible or not; this is what a filter reads.
    Variant RowValue(int row, int field) const;
    // Every stored row, the filtered ones too.
    int StoredCount() const { return int(m_rows.size()); }

    // Insert places the new record before the current one, Append at the end; neither is
    // stored until Post. The new record starts with the fields' defaults.
    void Insert();
    void Append();
    void Edit();
    // Converts to the field's type (EConvertError when it cannot, or when the value is longer or
    // outside the range its facts allow).
    void SetValue(int field, const Variant& value);
    void SetValue(const QString& name, const Variant& value) { SetValue(RequireField(name), value); }
    // A required field left Null refuses the record with EDisplayError; it stays in its edit state.
    void Post();
    void Cancel();
    void Delete();

    // BeforePost may throw to refuse the record; it then stays in its edit state. AfterInsert
    // runs once the new record exists, so it can fill in defaults.
    std::function<void(TMemTable&)> BeforePost;
    std::function<void(TMemTable&)> AfterInsert;

    // row is the storage index for RowValue. An empty filter shows every row.
    void SetFilter(TFilter filter);

    // Fields whose values together may occur once only; Null counts as a value. An empty list
    // drops the index. Raises EDisplayError("Key violation") when the present rows already clash.
    void SetUniqueIndex(const QStringList& fields);

    // One level; Rollback restores the rows as they were at StartTransaction.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_snapshot.has_value(); }

    // UTF-8, comma separated, CRLF line ends, a header line of field names. A Null is an empty
    // cell; an empty text is written quoted, so the two survive a round trip.
    void SaveToCsv(QIODevice& device) const;
    // Replaces every row (opening the table when closed); on any error the rows stay as they
    // were. With a header, columns are matched to fields by name and missing fields stay Null
    // (or take their default). Errors (EConvertError; EDisplayError for a key violation) name the
    // line of a malformed value and the record of a value that does not fit, in the interface
    // language.
    void LoadFromCsv(QIODevice& device, bool header);
    // The same with the delimiter, the forms and replacing or appending chosen. The device's
    // bytes are UTF-8 (a byte-order mark is skipped). Every row is loaded or none: appending, a
    // failure leaves the rows present as they were.
    void LoadFromCsv(QIODevice& device, const TCsvOptions& options);
    // A text already decoded, as the clipboard gives it.
    void LoadFromCsv(const QString& text, const TCsvOptions& options);

    // A value's text converted to a field type as SetValue converts it, for values that are not
    // kept in a table (a client table's parameters); an empty value stays Null.
    static Variant ConvertTo(TFieldType type, const Variant& value);

protected:
    using TRow = QList<Variant>;
    // Every stored row carries an identity that follows it through edits, cursor moves,
    // transactions and restores; a posted new record, a loaded row and a CSV row get a new one.
    // Derived tables compare two of these sets to find what changed.
    struct TRowSet {
        QList<TRow> Rows;
        QList<quint64> Ids;
    };
    TRowSet SaveRows() const { return {m_rows, m_rowIds}; }
    // Puts back rows saved earlier, identities included: any edit is cancelled, an open
    // transaction ends, the unique index is rebuilt (EDisplayError, rows unchanged, on a clash),
    // the table opens and the cursor goes to the first row.
    void RestoreRows(const TRowSet& rows);
    // Replaces every row with the given values (one per field, converted to the field types,
    // each row with a new identity) in the same way. EConvertError or EDisplayError leave the
    // rows as they were.
    void ReplaceRows(const QList<TRow>& rows);
    // The storage index of the current row, -1 when none is visible.
    int CurrentRow() const { return m_cursor; }

private:
    struct TField {
        QString Name;
        TFieldType Type;
        QString Label;
        TFieldFacts Facts;
        Variant DefaultValue; // the default converted to the type
    };
    struct TLocalForms;

    int RequireField(const QString& name) const;
    void RequireField(int field) const;
    void RequireActive() const;
    void CheckBrowse();
    void BeginInsert(int at);
    bool Visible(int row) const;
    int NextVisible(int from) const;
    int PriorVisible(int from) const;
    void SettleCursor(int row);
    QString KeyOf(const TRow& row, const QList<int>& keyFields) const;
    QSet<QString> BuildKeys(const QList<TRow>& rows, const QList<int>& keyFields) const;
    Variant Convert(int field, const Variant& value) const;
    Variant Coerce(int field, const Variant& value) const;
    Variant ConvertCell(int field, const QString& text, const TLocalForms* local) const;
    bool Missing(int field, const Variant& value) const;
    TRow DefaultRow() const;
    Variant CheckFacts(int field, const Variant& value) const;
    QString Caption(int field) const;
    QList<quint64> NewIds(qsizetype count);
    void InstallRows(TRowSet rows);

    QList<TField> m_fields;
    QList<TRow> m_rows;
    QList<quint64> m_rowIds; // parallel to m_rows
    quint64 m_nextId = 1;
    bool m_active = false;
    TState m_state = TState::Browse;
    int m_cursor = -1; // storage index of the current row, -1 when none is visible
    bool m_eof = true;
    bool m_bof = true;
    TRow m_buffer;      // the record being inserted or edited
    int m_insertAt = 0; // storage index the inserted record takes
    TFilter m_filter;
    QList<int> m_keyFields;
    QSet<QString> m_keys;
    std::optional<TRowSet> m_snapshot;
};
