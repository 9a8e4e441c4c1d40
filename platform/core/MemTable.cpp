/*
 * Keeps typed rows in memory with a cursor, an edit buffer, an optional filter, a unique key and
 * one level of transaction, and moves them to and from CSV. Insert, Append and Edit open the
 * buffer, SetValue converts values into it, and Post checks the key and stores it; moving the
 * cursor posts a pending edit. The rows, their identities and the key set describe the same data
 * and must change together. Bulk loads convert and check everything before they replace the rows.
 * Fields are defined while the table is closed.
 */
#include "MemTable.h"

#include "DateTime.h"
#include "Exceptions.h"

#include <QIODevice>

namespace {

const char* TypeName(TFieldType type) {
    switch (type) {
    case TFieldType::Integer:
        return "Integer";
    case TFieldType::Int64:
        return "Int64";
    case TFieldType::Float:
        return "Float";
    case TFieldType::Boolean:
        return "Boolean";
    case TFieldType::String:
        return "String";
    case TFieldType::DateTime:
        return "DateTime";
    }
    return "Unknown";
}

// The text a stored (already converted) value takes in a CSV cell and in a key. Floats and times
// keep every digit, so distinct values never share a key and a file reloads exactly.
QString CellText(TFieldType type, const Variant& value) {
    switch (type) {
    case TFieldType::Float:
        // 17 significant digits are enough to restore any double: 0.1 becomes 0.10000000000000001
        // and parses back to the same value.
        return QString::number(value.ToDouble(), 'g', 17);
    case TFieldType::DateTime:
        return DateTimeUtil::ToQDateTime(value.ToDateTime()).toString(Qt::ISODateWithMs);
    default:
        return value.ToString();
    }
}

// Before 1899-12-30 the day counts down while the time of day still counts up (-1.25 is
// 1899-12-29 06:00), so the fraction is subtracted there.
struct TCell {
    // The value after unescaping, without the enclosing quotes.
    QString Text;
    // Tells "" from a cell with nothing in it; LoadFromCsv reads the first as an empty text in a
    // String field and the second as Null.
    bool Quoted = false;
};

[[noreturn]] void SyntaxError(int line, const char* what) {
    throw EConvertError(QStringLiteral("Line %1: %2").arg(line).arg(QLatin1String(what)));
}

bool EndsCell(QChar c) {
    return c == u',' || c == u'\r' || c == u'\n';
}

// RFC 4180 records; a line end inside quotes belongs to the value. A final line end closes the
// last record rather than starting an empty one.
QList<QList<TCell>> ParseCsv(const QString& text) {
    // Each pass of the outer loop reads one cell and then the separator behind it. The text
    // a,"b""c" gives the cells a and b"c, and a trailing comma gives a last empty cell. A blank
    // line gives a record of one empty cell, which is how a Null in a single-field table is read
    // back.
    QList<QList<TCell>> records;
    if (text.isEmpty()) return records;
    QList<TCell> record;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        TCell cell;
        if (i < n && text[i] == u'"') {
            cell.Quoted = true;
            // An unterminated quote is noticed only at the end of the text, so the error names the
            // line where the value began.
            const int startLine = line;
            ++i;
            for (;;) {
                if (i >= n) SyntaxError(startLine, "unterminated quoted value");
                const QChar c = text[i++];
                if (c == u'"') {
                    // Two quotes in a row stand for one quote in the value; a single one closes
                    // it.
                    if (i < n && text[i] == u'"') {
                        cell.Text += u'"';
                        ++i;
                        continue;
                    }
                    break;
                }
                // Counts the line feed alone, so a CR LF inside quotes adds one line.
                if (c == u'\n') ++line;
                cell.Text += c;
            }
            if (i < n && !EndsCell(text[i])) SyntaxError(line, "text after a closing quote");
        } else {
            while (i < n && !EndsCell(text[i])) {
                if (text[i] == u'"') SyntaxError(line, "a quote inside an unquoted value");
                cell.Text += text[i++];
            }
        }
        record.append(cell);
        if (i >= n) {
            records.append(record);
            break;
        }
        const QChar c = text[i++];
        if (c == u',') continue;
        // CR LF is one line end; a lone CR or a lone LF also ends the record.
        if (c == u'\r' && i < n && text[i] == u'\n') ++i;
        ++line;
        records.append(record);
        record.clear();
        // Stops after a final line end, before the next pass could add an empty record.
        if (i >= n) break;
    }
    return records;
}

// Quotes a text only if it holds a quote, a comma or a line end, and doubles the quotes inside:
// a"b becomes "a""b". ParseCsv undoes this.
QString QuoteCell(const QString& text) {
    bool quote = false;
    for (const QChar c : text)
        if (c == u'"' || EndsCell(c)) quote = true;
    if (!quote) return text;
    QString out = text;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

} // namespace

TMemTable::~TMemTable() = default;

// Fields can change only while the table is closed, when it holds no rows, so each row keeps one
// value per field. Names are compared without case: "ID" after "id" is a duplicate.
void TMemTable::AddField(const QString& name, TFieldType type) {
    if (m_active) throw EBugCheckError(QStringLiteral("Fields are added while the table is closed"));
    if (name.isEmpty()) throw EBugCheckError(QStringLiteral("A field needs a name"));
    if (FieldIndex(name) >= 0) throw EBugCheckError(QStringLiteral("Duplicate field '%1'").arg(name));
    m_fields.append({name, type, QString()});
}

int TMemTable::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TMemTable::FieldName(int field) const {
    RequireField(field);
    return m_fields[field].Name;
}

TFieldType TMemTable::FieldType(int field) const {
    RequireField(field);
    return m_fields[field].Type;
}

void TMemTable::SetFieldLabel(const QString& name, const QString& label) {
    m_fields[RequireField(name)].Label = label;
}

QString TMemTable::FieldLabel(int field) const {
    RequireField(field);
    return m_fields[field].Label;
}

int TMemTable::RequireField(const QString& name) const {
    const int i = FieldIndex(name);
    if (i < 0) throw EBugCheckError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

void TMemTable::RequireField(int field) const {
    if (field < 0 || field >= m_fields.size())
        throw EBugCheckError(QStringLiteral("Field index %1 out of range").arg(field));
}

void TMemTable::RequireActive() const {
    if (!m_active) throw EBugCheckError(QStringLiteral("The table is not open"));
}

// Leaving the edit state implicitly posts, as moving off a record in a grid does.
void TMemTable::CheckBrowse() {
    if (m_state != TState::Browse) Post();
}

void TMemTable::Open() {
    if (m_active) return;
    if (m_fields.isEmpty()) throw EBugCheckError(QStringLiteral("The table has no fields"));
    m_active = true;
    First();
}

// Drops the rows, a pending edit and an open transaction without posting or rolling back. The
// fields, the filter and the choice of key fields remain, and m_nextId goes on counting, so
// reopening does not reuse earlier identities.
void TMemTable::Close() {
    m_active = false;
    m_state = TState::Browse;
    m_rows.clear();
    m_rowIds.clear();
    m_buffer.clear();
    m_keys.clear();
    m_snapshot.reset();
    m_cursor = -1;
    m_eof = m_bof = true;
}

bool TMemTable::Visible(int row) const {
    // The filter gets a storage row and should read it with RowValue; Value would give the
    // cursor's record instead. Results are not cached, so the filter runs again on each count and
    // each move.
    return !m_filter || m_filter(*this, row);
}

// The search starts after from, so -1 finds the first visible row. PriorVisible mirrors this: the
// row count finds the last.
int TMemTable::NextVisible(int from) const {
    for (int r = from + 1; r < m_rows.size(); ++r)
        if (Visible(r)) return r;
    return -1;
}

int TMemTable::PriorVisible(int from) const {
    for (int r = from - 1; r >= 0; --r)
        if (Visible(r)) return r;
    return -1;
}

// After a change the cursor stays on the row when it can still be seen, else on the next one, else
// on the one before.
void TMemTable::SettleCursor(int row) {
    // NextVisible(row - 1) starts at row itself. If rows 0, 2 and 4 are visible and the change was
    // at 3, the cursor goes to 4; were 4 hidden too, it would go back to 2. After the last row is
    // deleted, row equals the row count and the backward search finds the new last one.
    m_cursor = row >= 0 && row < m_rows.size() && Visible(row) ? row : NextVisible(row - 1);
    if (m_cursor < 0) m_cursor = PriorVisible(row);
    m_eof = m_bof = m_cursor < 0;
}

int TMemTable::RecordCount() const {
    if (!m_active) return 0;
    if (!m_filter) return int(m_rows.size());
    int count = 0;
    for (int r = 0; r < m_rows.size(); ++r)
        if (Visible(r)) ++count;
    return count;
}

// Sets m_bof even though the cursor stands on a record; m_eof is set only when nothing is visible.
void TMemTable::First() {
    RequireActive();
    CheckBrowse();
    m_cursor = NextVisible(-1);
    m_bof = true;
    m_eof = m_cursor < 0;
}

void TMemTable::Last() {
    RequireActive();
    CheckBrowse();
    m_cursor = PriorVisible(int(m_rows.size()));
    m_eof = true;
    m_bof = m_cursor < 0;
}

void TMemTable::Next() {
    RequireActive();
    CheckBrowse();
    const int next = m_cursor < 0 ? -1 : NextVisible(m_cursor);
    // At the last record the cursor stays where it is and only m_eof is raised. A loop from First
    // with Next until the end therefore sees each visible record once.
    if (next < 0) {
        m_eof = true;
        return;
    }
    m_cursor = next;
    m_eof = m_bof = false;
}

void TMemTable::Prior() {
    RequireActive();
    CheckBrowse();
    const int prior = m_cursor < 0 ? -1 : PriorVisible(m_cursor);
    if (prior < 0) {
        m_bof = true;
        return;
    }
    m_cursor = prior;
    m_eof = m_bof = false;
}

int TMemTable::RecNo() const {
    if (!m_active || m_cursor < 0) return 0;
    if (!m_filter) return m_cursor + 1;
    int recNo = 0;
    for (int r = 0; r <= m_cursor; ++r)
        if (Visible(r)) ++recNo;
    return recNo;
}

void TMemTable::SetRecNo(int recNo) {
    RequireActive();
    // Must come before the range check, since posting can add a record or change which ones are
    // visible.
    CheckBrowse();
    if (recNo < 1 || recNo > RecordCount())
        throw EBugCheckError(QStringLiteral("Record number %1 out of range").arg(recNo));
    int row = -1;
    // Steps over visible rows only; the range check ensures that there are enough of them.
    for (int seen = 0; seen < recNo; ++seen)
        row = NextVisible(row);
    m_cursor = row;
    m_eof = m_bof = false;
}

// Translates a 1-based number among the visible records into an index into m_rows, or -1 when
// there is none. With rows 1, 3 and 4 visible, record 2 is row 3.
int TMemTable::StorageRow(int recNo) const {
    if (!m_active || recNo < 1) return -1;
    if (!m_filter) return recNo <= m_rows.size() ? recNo - 1 : -1;
    int seen = 0;
    for (int r = 0; r < m_rows.size(); ++r)
        if (Visible(r) && ++seen == recNo) return r;
    return -1;
}

Variant TMemTable::Value(int field) const {
    RequireField(field);
    // During an edit or insert the pending values are seen, so BeforePost and AfterInsert can read
    // what has been entered so far.
    if (m_state != TState::Browse) return m_buffer[field];
    if (!m_active || m_cursor < 0) return Variant::Null();
    return m_rows[m_cursor][field];
}

// Reads the stored row by its index, regardless of the filter and of a pending edit.
Variant TMemTable::RowValue(int row, int field) const {
    RequireField(field);
    if (row < 0 || row >= m_rows.size()) throw EBugCheckError(QStringLiteral("Row %1 out of range").arg(row));
    return m_rows[row][field];
}

// Brings a value to the field's type before it is stored, so CellText and the keys work on one
// form per field. A failed conversion falls through to the throw at the end, which names the
// field, the value and the expected type.
Variant TMemTable::Convert(int field, const Variant& value) const {
    if (value.IsEmpty()) return Variant::Null();
    const TField& f = m_fields[field];
    try {
        switch (f.Type) {
        case TFieldType::Integer:
            return Variant(value.ToInt());
        case TFieldType::Int64:
            return Variant(value.ToInt64());
        case TFieldType::Float: {
            const double d = value.ToDouble();
            return Variant(d == 0.0 ? 0.0 : d); // -0 and 0 are one key
        }
        case TFieldType::Boolean:
            return Variant(value.ToBool());
        case TFieldType::String:
            return Variant(value.ToString());
        case TFieldType::DateTime:
            if (value.VarType() == Variant::Type::String) {
                // ISO text, the form CellText writes, is tried first; text that does not parse
                // goes on to the general conversion below.
                const QDateTime parsed = QDateTime::fromString(value.ToString().trimmed(), Qt::ISODateWithMs);
                if (parsed.isValid()) return Variant::FromDateTime(DateTimeUtil::FromQDateTime(parsed));
            }
            return Variant::FromDateTime(value.ToDateTime());
        }
    } catch (const EConvertError&) {
    }
    throw EConvertError(QStringLiteral("Field '%1': '%2' is not a valid %3 value")
                            .arg(f.Name, value.ToString(), QLatin1String(TypeName(f.Type))));
}

void TMemTable::Insert() {
    RequireActive();
    CheckBrowse();
    // The new record goes in front of the current one: with the cursor at row 2 it becomes row 2
    // and the old one moves to 3. Without a current record it goes to the end.
    BeginInsert(m_cursor < 0 ? int(m_rows.size()) : m_cursor);
}

void TMemTable::Append() {
    RequireActive();
    CheckBrowse();
    BeginInsert(int(m_rows.size()));
}

void TMemTable::BeginInsert(int at) {
    // Only the target index is noted. The rows and the cursor stay untouched until Post, so Cancel
    // has nothing to undo there.
    m_insertAt = at;
    m_buffer = TRow(m_fields.size(), Variant::Null());
    m_state = TState::Insert;
    if (!AfterInsert) return;
    // The state is already Insert, so the handler can fill in defaults with SetValue. If it
    // raises, the half-made record is dropped before the exception goes on.
    try {
        AfterInsert(*this);
    } catch (...) {
        Cancel();
        throw;
    }
}

void TMemTable::Edit() {
    RequireActive();
    // A second Edit, or one during an insert, keeps the values entered so far.
    if (m_state != TState::Browse) return;
    if (m_cursor < 0) throw EBugCheckError(QStringLiteral("No record to edit"));
    m_buffer = m_rows[m_cursor];
    m_state = TState::Edit;
}

void TMemTable::SetValue(int field, const Variant& value) {
    RequireField(field);
    if (m_state == TState::Browse)
        throw EBugCheckError(QStringLiteral("The table is not in edit or insert state"));
    m_buffer[field] = Convert(field, value);
}

void TMemTable::Post() {
    RequireActive();
    if (m_state == TState::Browse) return;
    // Runs before the key is computed, so values set by the handler are included in the check. If
    // it raises, nothing has been stored.
    if (BeforePost) BeforePost(*this);
    if (!m_keyFields.isEmpty()) {
        const QString key = KeyOf(m_buffer, m_keyFields);
        const bool editing = m_state == TState::Edit;
        const QString oldKey = editing ? KeyOf(m_rows[m_cursor], m_keyFields) : QString();
        // An edit that leaves its key unchanged would otherwise clash with its own entry. The
        // check comes before the key set and the rows change, so after a violation the record is
        // still open with its values.
        if ((!editing || key != oldKey) && m_keys.contains(key))
            throw EDisplayError(QStringLiteral("Key violation"));
        if (editing) m_keys.remove(oldKey);
        m_keys.insert(key);
    }
    int row = m_cursor;
    if (m_state == TState::Edit) {
        m_rows[m_cursor] = m_buffer;
    } else {
        row = m_insertAt;
        m_rows.insert(row, m_buffer);
        // The identity is inserted at the same index as the row to keep both lists parallel. An
        // edited row keeps the identity it had.
        m_rowIds.insert(row, m_nextId++);
    }
    m_state = TState::Browse;
    m_buffer.clear();
    SettleCursor(row);
}

// Forgets the buffer and does nothing in the browse state; the cursor stands where it was before
// the edit.
void TMemTable::Cancel() {
    if (m_state == TState::Browse) return;
    m_state = TState::Browse;
    m_buffer.clear();
}

void TMemTable::Delete() {
    RequireActive();
    // A record not yet posted is not in the rows, so deleting it just drops the buffer. During an
    // edit the changes are discarded and the stored row is deleted.
    if (m_state == TState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (m_cursor < 0) throw EBugCheckError(QStringLiteral("No record to delete"));
    // The key is computed from the stored row, so this must happen before the row is removed.
    if (!m_keyFields.isEmpty()) m_keys.remove(KeyOf(m_rows[m_cursor], m_keyFields));
    m_rows.removeAt(m_cursor);
    m_rowIds.removeAt(m_cursor);
    // The following row has moved into this index, so the cursor lands there if that row is
    // visible.
    SettleCursor(m_cursor);
}

void TMemTable::SetFilter(TFilter filter) {
    // A pending edit is posted while the old filter is still in force. An empty filter shows all
    // rows.
    if (m_active) CheckBrowse();
    m_filter = std::move(filter);
    if (m_active) First();
}

// Each value is prefixed with its length, so no text can make two different keys look alike.
QString TMemTable::KeyOf(const TRow& row, const QList<int>& keyFields) const {
    QString key;
    for (const int field : keyFields) {
        const Variant& v = row[field];
        if (v.IsEmpty()) {
            // Other values start with a digit, so N cannot be mistaken for one. The values "ab",
            // Null and 12 give 2:abN2:12. Two Nulls produce the same key and therefore clash.
            key += u'N';
            continue;
        }
        const QString text = CellText(m_fields[field].Type, v);
        key += QString::number(text.size()) + u':' + text;
    }
    return key;
}

// Works on the rows it is given and returns a new set, so callers can test rows before they
// install them. No key fields means no uniqueness check and an empty set.
QSet<QString> TMemTable::BuildKeys(const QList<TRow>& rows, const QList<int>& keyFields) const {
    QSet<QString> keys;
    if (keyFields.isEmpty()) return keys;
    keys.reserve(rows.size());
    for (const TRow& row : rows) {
        const QString key = KeyOf(row, keyFields);
        if (keys.contains(key)) throw EDisplayError(QStringLiteral("Key violation"));
        keys.insert(key);
    }
    return keys;
}

void TMemTable::SetUniqueIndex(const QStringList& fields) {
    // A rollback must be able to rebuild the index over the rows it restores.
    if (InTransaction()) throw EBugCheckError(QStringLiteral("The index cannot change in a transaction"));
    if (m_active) CheckBrowse();
    QList<int> keyFields;
    for (const QString& name : fields)
        keyFields.append(RequireField(name));
    // m_keyFields is assigned only after this succeeds; rows that clash leave the previous index
    // in force. An empty list of fields removes the index.
    m_keys = BuildKeys(m_rows, keyFields);
    m_keyFields = keyFields;
}

void TMemTable::StartTransaction() {
    RequireActive();
    if (InTransaction()) throw EBugCheckError(QStringLiteral("A transaction is already open"));
    // Posts a pending edit first, so it belongs to the state that Rollback restores.
    CheckBrowse();
    m_snapshot = SaveRows(); // implicitly shared: rows are copied only when changed
}

void TMemTable::Commit() {
    if (!InTransaction()) throw EBugCheckError(QStringLiteral("No transaction is open"));
    // The last edit is part of the transaction. If posting it raises, the snapshot is still there
    // and the transaction stays open.
    CheckBrowse();
    m_snapshot.reset();
}

void TMemTable::Rollback() {
    if (!InTransaction()) throw EBugCheckError(QStringLiteral("No transaction is open"));
    // The edit is dropped and not posted, as the rows it refers to are about to be replaced.
    Cancel();
    TRowSet rows = std::move(*m_snapshot);
    m_snapshot.reset();
    m_rows = std::move(rows.Rows);
    m_rowIds = std::move(rows.Ids);
    // Rebuilt from the restored rows. They were unique when the snapshot was taken and the key
    // fields cannot change in a transaction, so this finds no clash.
    m_keys = BuildKeys(m_rows, m_keyFields);
    First();
}

QList<quint64> TMemTable::NewIds(qsizetype count) {
    QList<quint64> ids;
    ids.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        ids.append(m_nextId++);
    return ids;
}

// The index is checked before anything changes, so a clash leaves the table as it was.
void TMemTable::InstallRows(TRowSet rows) {
    if (m_fields.isEmpty()) throw EBugCheckError(QStringLiteral("The table has no fields"));
    QSet<QString> keys = BuildKeys(rows.Rows, m_keyFields);
    Cancel();
    m_snapshot.reset();
    m_active = true;
    m_rows = std::move(rows.Rows);
    m_rowIds = std::move(rows.Ids);
    m_keys = std::move(keys);
    First();
}

// Keeps the identities passed in, where ReplaceRows assigns new ones. The values are stored
// without conversion, so the rows must come from a table with the same fields.
void TMemTable::RestoreRows(const TRowSet& rows) {
    if (rows.Rows.size() != rows.Ids.size())
        throw EBugCheckError(QStringLiteral("Rows and identities differ"));
    InstallRows(rows);
}

void TMemTable::ReplaceRows(const QList<TRow>& rows) {
    // All rows are converted into a separate list first, so a bad value in the last one leaves the
    // table unchanged.
    QList<TRow> converted;
    converted.reserve(rows.size());
    for (const TRow& row : rows) {
        if (row.size() != m_fields.size())
            throw EBugCheckError(
                QStringLiteral("A row has %1 values for %2 fields").arg(row.size()).arg(m_fields.size()));
        TRow out(m_fields.size(), Variant::Null());
        for (int i = 0; i < m_fields.size(); ++i)
            out[i] = Convert(i, row[i]);
        converted.append(out);
    }
    InstallRows({std::move(converted), NewIds(rows.size())});
}

// Writes all stored rows, whatever the filter, and leaves out a pending edit.
void TMemTable::SaveToCsv(QIODevice& device) const {
    RequireActive();
    QStringList cells;
    for (const TField& f : m_fields)
        cells.append(QuoteCell(f.Name));
    QString out = cells.join(u',') + QStringLiteral("\r\n");
    for (const TRow& row : m_rows) {
        cells.clear();
        for (int i = 0; i < m_fields.size(); ++i) {
            const Variant& v = row[i];
            // Null becomes a cell with nothing in it and an empty text becomes "", so the two stay
            // apart when loaded. An integer 5, a Null text and an empty text give 5,,"".
            if (v.IsEmpty())
                cells.append(QString());
            else if (m_fields[i].Type == TFieldType::String && v.ToString().isEmpty())
                cells.append(QStringLiteral("\"\""));
            else
                cells.append(QuoteCell(CellText(m_fields[i].Type, v)));
        }
        out += cells.join(u',') + QStringLiteral("\r\n");
    }
    const QByteArray bytes = out.toUtf8();
    if (device.write(bytes) != bytes.size())
        throw EDisplayError(QStringLiteral("Could not write the table: %1").arg(device.errorString()));
}

void TMemTable::LoadFromCsv(QIODevice& device, bool header) {
    if (m_active && m_state != TState::Browse)
        throw EBugCheckError(QStringLiteral("The table is being edited"));
    if (m_fields.isEmpty()) throw EBugCheckError(QStringLiteral("The table has no fields"));
    QString text = QString::fromUtf8(device.readAll());
    // A byte order mark would otherwise become part of the first header name, and that field would
    // not be found.
    if (text.startsWith(u'\xFEFF')) text.remove(0, 1);
    const QList<QList<TCell>> records = ParseCsv(text);

    // Maps each file column to a field. For the fields Id, Name and Price, the header Price,id
    // gives 2 and 0; Name has no column and stays Null in each row. Without a header the columns
    // must be all fields in order.
    QList<int> columns;
    qsizetype first = 0;
    if (header && !records.isEmpty()) {
        first = 1;
        for (const TCell& cell : records[0]) {
            const int field = FieldIndex(cell.Text);
            if (field < 0 || columns.contains(field))
                throw EConvertError(QStringLiteral("Header: unknown or repeated field '%1'").arg(cell.Text));
            columns.append(field);
        }
    } else if (!header) {
        for (int i = 0; i < m_fields.size(); ++i)
            columns.append(i);
    }

    QList<TRow> rows;
    rows.reserve(records.size() - first);
    for (qsizetype r = first; r < records.size(); ++r) {
        // Counts records after the header, from 1. This can differ from the line in the file, as a
        // quoted value may span several lines.
        const int rowNo = int(r - first + 1);
        const QList<TCell>& record = records[r];
        if (record.size() != columns.size())
            throw EConvertError(QStringLiteral("Row %1: %2 values where %3 are expected")
                                    .arg(rowNo)
                                    .arg(record.size())
                                    .arg(columns.size()));
        TRow row(m_fields.size(), Variant::Null());
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const int field = columns[c];
            const TCell& cell = record[c];
            // Only a quoted empty cell of a text field is an empty text; any other empty cell is Null.
            if (cell.Text.isEmpty() && !(cell.Quoted && m_fields[field].Type == TFieldType::String)) continue;
            try {
                row[field] = Convert(field, Variant(cell.Text));
            } catch (const EConvertError& e) {
                throw EConvertError(QStringLiteral("Row %1, %2").arg(rowNo).arg(e.Message()));
            }
        }
        rows.append(row);
    }
    // The last check before the table changes: a syntax, conversion or key error up to here leaves
    // the old rows in place.
    QSet<QString> keys = BuildKeys(rows, m_keyFields);

    // The snapshot is not touched, so a load inside a transaction can be undone by Rollback.
    m_active = true;
    m_rowIds = NewIds(rows.size());
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    First();
}
