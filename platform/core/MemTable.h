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
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    // Fields are defined while the table is closed. Names are matched without regard to case.
    void AddField(const QString& name, TFieldType type);
    int FieldCount() const { return int(m_fields.size()); }
    int FieldIndex(const QString& name) const;
    QString FieldName(int field) const;
    TFieldType FieldType(int field) const;

    // Close discards the records, any pending edit and any open transaction; the fields stay.
    void Open();
    void Close();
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
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }

    // The current record, including unposted changes; Null when no row is visible.
    Variant Value(int field) const;
    Variant Value(const QString& name) const { return Value(RequireField(name)); }
    Variant FieldByName(const QString& name) const { return Value(name); }
    // Any row by its storage index, visible or not; this is what a filter reads.
    Variant RowValue(int row, int field) const;

    // Insert places the new record before the current one, Append at the end; neither is
    // stored until Post.
    void Insert();
    void Append();
    void Edit();
    // Converts to the field's type (EConvertError when it cannot).
    void SetValue(int field, const Variant& value);
    void SetValue(const QString& name, const Variant& value) { SetValue(RequireField(name), value); }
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
    // were. With a header, columns are matched to fields by name and missing fields stay Null.
    void LoadFromCsv(QIODevice& device, bool header);

private:
    struct TField {
        QString Name;
        TFieldType Type;
    };
    using TRow = QList<Variant>;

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

    QList<TField> m_fields;
    QList<TRow> m_rows;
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
    std::optional<QList<TRow>> m_snapshot;
};
