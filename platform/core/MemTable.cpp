/*
 * Keeps a table of typed rows in memory, with a cursor, an optional filter, a unique index, one
 * level of transaction and CSV reading and writing. Insert, Append and Edit fill m_buffer,
 * SetValue changes it, and Post checks it and writes it to m_rows; moving the cursor posts first.
 * m_rows and m_rowIds run in parallel, and m_keys holds one key per stored row while key fields
 * are set, so a change to one must be matched in the others. Values pass through Convert before
 * SetValue, ReplaceRows or a CSV load stores them. Bulk loads do their conversion and key checks
 * before they touch the stored rows.
 */
#include "MemTable.h"

#include "DateTime.h"

#include "Exceptions.h"
#include <cmath>

#include <QCoreApplication>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

QString TypeName(TFieldType type) {
    switch (type) {
    case TFieldType::Integer:
        return QCoreApplication::translate("TMemTable", "täisarv");
    case TFieldType::Int64:
        return QCoreApplication::translate("TMemTable", "64-bitine täisarv");
    case TFieldType::Float:
        return QCoreApplication::translate("TMemTable", "reaalarv");
    case TFieldType::Boolean:
        return QCoreApplication::translate("TMemTable", "tõeväärtus");
    case TFieldType::String:
        return QCoreApplication::translate("TMemTable", "tekst");
    case TFieldType::DateTime:
        return QCoreApplication::translate("TMemTable", "kuupäev");
    }
    return QStringLiteral("?");
}

// A moment a CSV cell can hold: written in ISO 8601 it reads back as itself (to the millisecond).
bool WritableMoment(TDateTime value) {
    // The year range comes first because ISO 8601 text has four-digit years. The moment is then
    // written and read back; 1.0 / 86400000 is a millisecond as a fraction of a day, the loss the
    // text form may cause.
    const QDateTime moment = DateTimeUtil::ToQDateTime(value);
    if (!moment.isValid() || moment.date().year() < 1 || moment.date().year() > 9999) return false;
    const QDateTime back = QDateTime::fromString(moment.toString(Qt::ISODateWithMs), Qt::ISODateWithMs);
    return back.isValid() && std::abs(DateTimeUtil::FromQDateTime(back) - value) < 1.0 / 86400000;
}

// The text a stored (already converted) value takes in a CSV cell and in a key. Floats and times
// keep every digit, so distinct values never share a key and a file reloads exactly.
QString CellText(TFieldType type, const Variant& value) {
    // Seventeen significant digits identify any double, so 0.1 becomes 0.10000000000000001 and
    // reads back unchanged. Fewer digits could give two different floats the same key in KeyOf.
    switch (type) {
    case TFieldType::Float:
        return QString::number(value.ToDouble(), 'g', 17);
    case TFieldType::DateTime:
        return DateTimeUtil::ToQDateTime(value.ToDateTime()).toString(Qt::ISODateWithMs);
    default:
        return value.ToString();
    }
}

// Quoted survives parsing because LoadFromCsv treats a quoted empty cell of a text field as empty
// text and a bare one as Null.
struct TCell {
    QString Text;
    bool Quoted = false;
};

[[noreturn]] void SyntaxError(const QString& message) {
    throw EConvertError(message);
}

// RFC 4180 records; a line end inside quotes belongs to the value. A final line end closes the
// last record rather than starting an empty one.
QList<QList<TCell>> ParseCsv(const QString& text, QChar delimiter) {
    QList<QList<TCell>> records;
    if (text.isEmpty()) return records;
    const auto endsCell = [delimiter](QChar c) { return c == delimiter || c == u'\r' || c == u'\n'; };
    QList<TCell> record;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const QChar* chars = text.constData();
    for (;;) {
        TCell cell;
        if (i < n && chars[i] == u'"') {
            cell.Quoted = true;
            // Kept because line moves on inside the value; an unclosed quote is reported where it
            // opened, not at the end of the text.
            const int startLine = line;
            ++i;
            for (;;) {
                // The value is copied in runs between its doubled quotes.
                const qsizetype from = i;
                while (i < n && chars[i] != u'"') {
                    if (chars[i] == u'\n') ++line;
                    ++i;
                }
                if (i >= n)
                    SyntaxError(QCoreApplication::translate("TMemTable",
                                                            "Rida %1: jutumärkides väärtus jäi lõpetamata")
                                    .arg(startLine));
                cell.Text += QStringView(chars + from, i - from);
                ++i;
                // A second quote straight after the first stands for one quote in the value:
                // "a""b" is read as the run a, a quote, then the run b. Any other character means
                // that the value has ended.
                if (i < n && chars[i] == u'"') {
                    cell.Text += u'"';
                    ++i;
                    continue;
                }
                break;
            }
            // After the closing quote only a delimiter, a line end or the end of the text may
            // follow, so "a"b is an error rather than a guess at the value.
            if (i < n && !endsCell(chars[i]))
                SyntaxError(
                    QCoreApplication::translate("TMemTable", "Rida %1: tekst pärast lõpetavat jutumärki")
                        .arg(line));
        } else {
            const qsizetype from = i;
            while (i < n && !endsCell(chars[i])) {
                if (chars[i] == u'"')
                    SyntaxError(QCoreApplication::translate("TMemTable",
                                                            "Rida %1: jutumärk jutumärkideta väärtuse sees")
                                    .arg(line));
                ++i;
            }
            cell.Text = QString(chars + from, i - from);
        }
        record.append(std::move(cell));
        if (i >= n) {
            records.append(std::move(record));
            break;
        }
        const QChar c = chars[i++];
        if (c == delimiter) continue;
        // CR LF is taken as one line end. Otherwise the LF would close an extra record holding one
        // empty cell.
        if (c == u'\r' && i < n && chars[i] == u'\n') ++i;
        ++line;
        records.append(std::move(record));
        // The list was moved from, so it is cleared to a known empty state before the next record
        // uses it.
        record.clear();
        if (i >= n) break;
    }
    return records;
}

// The separators of the written form, where the comma is fixed. ParseCsv has its own test because
// its delimiter is chosen by the caller.
bool EndsCell(QChar c) {
    return c == u',' || c == u'\r' || c == u'\n';
}

// The default locale's short date form read without building a parser for every cell: a form of
// day, month and year numbers between separators (every numeric form a locale gives) is read
// here, any other through QLocale. A two-digit year is of this century; four digits are read
// where the form has two, as a spreadsheet often writes them.
class TLocalDates {
public:
    TLocalDates() : m_format(QLocale().dateFormat(QLocale::ShortFormat)) {
        // Splits the form into runs of one character. "dd.MM.yyyy" gives day, ".", month, ".",
        // year and stays simple; "d. MMM yyyy" has a run of three M, a month name, and so is left
        // to QLocale.
        for (qsizetype i = 0; i < m_format.size();) {
            const QChar c = m_format[i];
            qsizetype run = 1;
            while (i + run < m_format.size() && m_format[i + run] == c)
                ++run;
            if (c == u'd' || c == u'M' || c == u'y') {
                if ((c != u'y' && run > 2) || (c == u'y' && run != 2 && run != 4)) m_simple = false;
                m_parts.append({c, QString()});
            } else if (c.isLetter() || c == u'\'') {
                m_simple = false;
            } else {
                m_parts.append({QChar(), m_format.mid(i, run)});
            }
            i += run;
        }
    }

    // Gives an invalid date, never an exception, when the text does not fit, so that ConvertCell
    // can try other forms.
    QDate Read(QStringView text) const {
        if (!m_simple) {
            QDate date = QLocale().toDate(text.toString(), m_format);
            // The form as given is tried first; the variant with four-digit years is only for text
            // that it refuses.
            if (!date.isValid()) date = QLocale().toDate(text.toString(), FourDigitYears(m_format));
            return date;
        }
        int day = 0, month = 0, year = 0;
        qsizetype i = 0;
        for (const TPart& part : m_parts) {
            if (part.Field.isNull()) {
                // Literals must match exactly, while day and month take one or two digits whatever
                // the form says. Under "dd.MM.yyyy", "5.3.24" gives day 5, month 3 and year 2024.
                if (!text.mid(i).startsWith(part.Literal)) return {};
                i += part.Literal.size();
                continue;
            }
            const qsizetype from = i;
            // At most four digits are taken for a field. A longer run leaves digits over, which
            // then fail the next literal or the check that the text is used up.
            while (i < text.size() && i - from < 4 && text[i].isDigit())
                ++i;
            const qsizetype digits = i - from;
            if (digits == 0) return {};
            const int value = text.mid(from, digits).toInt();
            if (part.Field == u'y') {
                if (digits == 2)
                    year = 2000 + value;
                else if (digits == 4)
                    year = value;
                else
                    return {};
            } else if (digits > 2) {
                return {};
            } else if (part.Field == u'd') {
                day = value;
            } else {
                month = value;
            }
        }
        if (i != text.size()) return {};
        // Nothing above tests the calendar: 31.2. gets this far and QDate makes it an invalid
        // date.
        return QDate(year, month, day);
    }

private:
    static QString FourDigitYears(QString format) {
        // The look-around matches only a run of exactly two, so a form that already has yyyy is
        // left as it is.
        static const QRegularExpression twoDigits(QStringLiteral("(?<!y)yy(?!y)"));
        return format.replace(twoDigits, QStringLiteral("yyyy"));
    }
    struct TPart {
        QChar Field; // d, M or y; null for a literal
        QString Literal;
    };
    QString m_format;
    QList<TPart> m_parts;
    bool m_simple = true;
};

// Quotes only where the text would otherwise be misread. a"b becomes "a""b" in quotes, and a text
// with a comma or a line end is wrapped unchanged.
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

// Holds what is worked out once from the locale, so a CSV load builds one and passes it to
// ConvertCell for each cell.
struct TMemTable::TLocalForms {
    TLocalDates Dates;
};

TMemTable::~TMemTable() = default;

// Stored rows have one value per field at the same index, so a field added while rows exist would
// leave them too short. Duplicates are found without regard to case, as FieldIndex looks names up.
void TMemTable::AddField(const QString& name, TFieldType type) {
    if (m_active) throw EBugCheckError(QStringLiteral("Fields are added while the table is closed"));
    if (name.isEmpty()) throw EBugCheckError(QStringLiteral("A field needs a name"));
    if (FieldIndex(name) >= 0) throw EBugCheckError(QStringLiteral("Duplicate field '%1'").arg(name));
    m_fields.append({name, type, QString(), {}, Variant::Null()});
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
    // Post can throw on a required field, a key clash or from BeforePost. The caller then stops
    // before it moves the cursor, and the record stays in edit state.
    if (m_state != TState::Browse) Post();
}

void TMemTable::Open() {
    if (m_active) return;
    if (m_fields.isEmpty()) throw EBugCheckError(QStringLiteral("The table has no fields"));
    m_active = true;
    First();
}

// Drops a pending edit without posting it and ends an open transaction. Fields, key fields and the
// filter remain for the next Open, and m_nextId goes on counting, so identities are not given out
// again.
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

// The filter gets a storage row, counted from 0 over all rows, not a record number among the
// visible ones.
bool TMemTable::Visible(int row) const {
    return !m_filter || m_filter(*this, row);
}

// The search starts after the given row, so -1 starts at the first row; PriorVisible likewise
// starts at the last when given the row count.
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
    // After the last of three rows is deleted, row is 2 with two rows left: it is out of range,
    // nothing follows, and PriorVisible(2) gives row 1.
    m_cursor = row >= 0 && row < m_rows.size() && Visible(row) ? row : NextVisible(row - 1);
    if (m_cursor < 0) m_cursor = PriorVisible(row);
    // Both flags are cleared while any row can be seen, so after a change the table counts as at
    // neither end, even on its first or last row.
    m_eof = m_bof = m_cursor < 0;
}

// With a filter this runs the filter over all rows at each call. A record still being inserted is
// not counted until it is posted.
int TMemTable::RecordCount() const {
    if (!m_active) return 0;
    if (!m_filter) return int(m_rows.size());
    int count = 0;
    for (int r = 0; r < m_rows.size(); ++r)
        if (Visible(r)) ++count;
    return count;
}

void TMemTable::First() {
    RequireActive();
    CheckBrowse();
    m_cursor = NextVisible(-1);
    // Set even when there are rows: it tells that the cursor was sent to the start. m_eof is set
    // only when no row is visible, so a loop from First until the end skips an empty table.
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
    // The cursor stays on the last visible row and only the flag changes, so Value still reads
    // that row after the end is reached.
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

// Counts from 1 among the visible rows, 0 standing for no current record. If a filter hides rows 0
// and 1, storage row 2 is record 1.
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
    CheckBrowse();
    // Tested after CheckBrowse because a post can change the count. A number within RecordCount
    // also guarantees that the loop below finds a row at each step.
    if (recNo < 1 || recNo > RecordCount())
        throw EBugCheckError(QStringLiteral("Record number %1 out of range").arg(recNo));
    int row = -1;
    for (int seen = 0; seen < recNo; ++seen)
        row = NextVisible(row);
    m_cursor = row;
    m_eof = m_bof = false;
}

// The counterpart of SetRecNo that leaves the cursor and a pending edit alone and answers -1 for a
// number out of range instead of throwing.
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
    // While editing or inserting, the pending record is read, so BeforePost and AfterInsert see
    // the values they are about to change or store.
    if (m_state != TState::Browse) return m_buffer[field];
    if (!m_active || m_cursor < 0) return Variant::Null();
    return m_rows[m_cursor][field];
}

// Reads the stored row whatever the filter or the edit state; changes not yet posted do not show.
Variant TMemTable::RowValue(int row, int field) const {
    RequireField(field);
    if (row < 0 || row >= m_rows.size()) throw EBugCheckError(QStringLiteral("Row %1 out of range").arg(row));
    return m_rows[row][field];
}

Variant TMemTable::Convert(int field, const Variant& value) const {
    return CheckFacts(field, Coerce(field, value));
}

// Brings a value to the field's type, with Null for an empty one. Conversion errors of the value
// are swallowed and end, like an unusable date, in the one throw at the bottom, which names the
// field, the value and the wanted type.
Variant TMemTable::Coerce(int field, const Variant& value) const {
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
            // Text is tried as ISO 8601 first, the form CellText writes; only when that fails is
            // it left to the value's own conversion.
            if (value.VarType() == Variant::Type::String) {
                const QDateTime parsed = QDateTime::fromString(value.ToString().trimmed(), Qt::ISODateWithMs);
                if (parsed.isValid()) return Variant::FromDateTime(DateTimeUtil::FromQDateTime(parsed));
            }
            // A moment no calendar date stands for could be kept but never written out, and one
            // beyond the year 9999 is written in a form no ISO 8601 reader takes back.
            if (const TDateTime d = value.ToDateTime(); WritableMoment(d)) return Variant::FromDateTime(d);
            break;
        }
    } catch (const EConvertError&) {
    }
    throw EConvertError(QCoreApplication::translate("TMemTable", "Väli '%1': '%2' ei ole sobiv väärtus (%3)")
                            .arg(f.Name, value.ToString(), TypeName(f.Type)));
}

Variant TMemTable::CheckFacts(int field, const Variant& value) const {
    const TField& f = m_fields[field];
    // Null passes here even for a required field: that rule is kept where a whole row is checked,
    // so a record can be filled in step by step.
    if (value.IsEmpty()) return value;
    if (f.Type == TFieldType::String) {
        // The length is in UTF-16 units, as QString counts it, and a Size of 0 sets no limit.
        if (f.Facts.Size > 0 && value.ToString().size() > f.Facts.Size)
            throw EConvertError(
                QCoreApplication::translate("TMemTable", "Väli '%1': '%2' on pikem kui %3 märki")
                    .arg(f.Name, value.ToString())
                    .arg(f.Facts.Size));
    } else if (f.Type == TFieldType::Integer || f.Type == TFieldType::Int64 || f.Type == TFieldType::Float) {
        const double v = value.ToDouble();
        // Both bounds are optional and inclusive: a Minimum of 1 takes 1 and refuses 0.
        if (f.Facts.Minimum && v < double(*f.Facts.Minimum))
            throw EConvertError(QCoreApplication::translate("TMemTable", "Väli '%1': %2 on väiksem kui %3")
                                    .arg(f.Name, value.ToString())
                                    .arg(*f.Facts.Minimum));
        if (f.Facts.Maximum && v > double(*f.Facts.Maximum))
            throw EConvertError(QCoreApplication::translate("TMemTable", "Väli '%1': %2 on suurem kui %3")
                                    .arg(f.Name, value.ToString())
                                    .arg(*f.Facts.Maximum));
    }
    return value;
}

Variant TMemTable::ConvertTo(TFieldType type, const Variant& value) {
    // A closed table of one field without facts, so the value goes through the same conversion as
    // a stored one but meets no size or range limit.
    TMemTable probe;
    probe.m_fields.append({QStringLiteral("value"), type, QString(), {}, Variant::Null()});
    return probe.Convert(0, value);
}

// A CSV cell that is not empty, in the forms the options choose.
Variant TMemTable::ConvertCell(int field, const QString& text, const TLocalForms* local) const {
    const TField& f = m_fields[field];
    // Local forms are tried first. A date or number they cannot read falls through to Convert, so
    // an ISO date still loads; integers and texts go straight there.
    if (local) {
        switch (f.Type) {
        case TFieldType::Boolean: {
            const QString t = text.trimmed();
            // Any text other than 1 or true, in either case, is read as false and not as an error.
            return Variant(t == u'1' || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        }
        case TFieldType::DateTime: {
            const QDate date = local->Dates.Read(QStringView(text).trimmed());
            if (date.isValid())
                // By its day alone: a local midnight would ask the time zone for every cell.
                return CheckFacts(field, Variant::FromDateTime(DateTimeUtil::EncodeDate(
                                             date.year(), date.month(), date.day())));
            break;
        }
        case TFieldType::Float: {
            bool ok = false;
            // Reads the decimal sign of the default locale: where that is a comma, "1,5" gives
            // 1.5. Zero is normalised as in Coerce, so -0 and 0 share a key here too.
            const double d = QLocale().toDouble(text.trimmed(), &ok);
            if (ok) return CheckFacts(field, Variant(d == 0.0 ? 0.0 : d));
            break;
        }
        default:
            break;
        }
    }
    return Convert(field, Variant(text));
}

// An empty text does not satisfy a required text field even though it is not Null; a text of
// spaces does.
bool TMemTable::Missing(int field, const Variant& value) const {
    return value.IsEmpty() || (m_fields[field].Type == TFieldType::String && value.ToString().isEmpty());
}

void TMemTable::SetFieldFacts(const QString& name, const TFieldFacts& facts) {
    const int field = RequireField(name);
    TField& f = m_fields[field];
    const TFieldFacts previous = f.Facts;
    // The new facts must be in place before the default is converted, since Convert tests it
    // against them. If the default does not fit, the old facts return, and DefaultValue was never
    // assigned.
    f.Facts = facts;
    try {
        f.DefaultValue = Convert(field, facts.Default);
    } catch (...) {
        f.Facts = previous;
        throw;
    }
}

const TFieldFacts& TMemTable::FieldFacts(int field) const {
    RequireField(field);
    return m_fields[field].Facts;
}

void TMemTable::Insert() {
    RequireActive();
    CheckBrowse();
    // The cursor is read after CheckBrowse, which may have posted a record and moved it. The new
    // row goes before the current one, or at the end when there is none.
    BeginInsert(m_cursor < 0 ? int(m_rows.size()) : m_cursor);
}

void TMemTable::Append() {
    RequireActive();
    CheckBrowse();
    BeginInsert(int(m_rows.size()));
}

// m_rows is untouched until Post; only the place is remembered. The state is set before
// AfterInsert runs so that the handler can call SetValue, and if it throws the insert is dropped
// whole.
void TMemTable::BeginInsert(int at) {
    m_insertAt = at;
    m_buffer = DefaultRow();
    m_state = TState::Insert;
    if (!AfterInsert) return;
    try {
        AfterInsert(*this);
    } catch (...) {
        Cancel();
        throw;
    }
}

void TMemTable::Edit() {
    RequireActive();
    if (m_state != TState::Browse) return;
    if (m_cursor < 0) throw EBugCheckError(QStringLiteral("No record to edit"));
    // A copy: the stored row keeps its old values, which Cancel relies on and Post needs for the
    // old key.
    m_buffer = m_rows[m_cursor];
    m_state = TState::Edit;
}

void TMemTable::SetValue(int field, const Variant& value) {
    RequireField(field);
    if (m_state == TState::Browse)
        throw EBugCheckError(QStringLiteral("The table is not in edit or insert state"));
    // Convert runs before the assignment, so a refused value leaves the field as it was and the
    // edit open.
    m_buffer[field] = Convert(field, value);
}

// All checks come before the first change to keys or rows, so a refused record remains in the
// buffer to be corrected or cancelled.
void TMemTable::Post() {
    RequireActive();
    if (m_state == TState::Browse) return;
    // Runs before the checks because the handler may still fill in or change values, which must
    // then meet the same rules.
    if (BeforePost) BeforePost(*this);
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Facts.Required && Missing(i, m_buffer[i]))
            throw EDisplayError(
                QCoreApplication::translate("TMemTable", "Väli '%1' peab olema täidetud").arg(Caption(i)));
    if (!m_keyFields.isEmpty()) {
        const QString key = KeyOf(m_buffer, m_keyFields);
        const bool editing = m_state == TState::Edit;
        const QString oldKey = editing ? KeyOf(m_rows[m_cursor], m_keyFields) : QString();
        // An edited row finds its own key in the index, so an unchanged key is no clash. If the
        // key changes from 1:7 to 1:8, only 1:8 must be free, and 1:7 is released below for others
        // to use.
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
        m_rowIds.insert(row, m_nextId++);
    }
    // The state returns to Browse before the cursor settles: that may run the filter, and a Value
    // call in edit state would read the buffer just cleared.
    m_state = TState::Browse;
    m_buffer.clear();
    SettleCursor(row);
}

// Needs no cursor work, since starting an edit or insert never moved it. It also does nothing on a
// closed table.
void TMemTable::Cancel() {
    if (m_state == TState::Browse) return;
    m_state = TState::Browse;
    m_buffer.clear();
}

void TMemTable::Delete() {
    RequireActive();
    // A record not yet posted has no stored row, so deleting it only drops the buffer. In edit
    // state the changes are dropped and the stored row is then deleted.
    if (m_state == TState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (m_cursor < 0) throw EBugCheckError(QStringLiteral("No record to delete"));
    // The key is worked out from the stored row, so this must come before the row is removed.
    // After the removal the same index means the row that followed.
    if (!m_keyFields.isEmpty()) m_keys.remove(KeyOf(m_rows[m_cursor], m_keyFields));
    m_rows.removeAt(m_cursor);
    m_rowIds.removeAt(m_cursor);
    SettleCursor(m_cursor);
}

void TMemTable::SetFilter(TFilter filter) {
    // A pending record is posted under the old filter; if that fails, the old filter stays. First
    // is then needed because the new filter may hide the cursor's row.
    if (m_active) CheckBrowse();
    m_filter = std::move(filter);
    if (m_active) First();
}

// Each value is prefixed with its length, so no text can make two different keys look alike.
QString TMemTable::KeyOf(const TRow& row, const QList<int>& keyFields) const {
    QString key;
    // The texts ab and 12 with a Null between them give 2:abN2:12. Null needs no length, as N
    // cannot be taken for a digit, and it differs from an empty text, which gives 0:. Two Nulls do
    // count as equal.
    for (const int field : keyFields) {
        const Variant& v = row[field];
        if (v.IsEmpty()) {
            key += u'N';
            continue;
        }
        const QString text = CellText(m_fields[field].Type, v);
        key += QString::number(text.size()) + u':' + text;
    }
    return key;
}

// Works on the rows it is given and returns a new set, so callers can test rows before they take
// them. Without key fields the set is empty and no uniqueness is asked.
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
    // Built before m_keyFields is assigned: an unknown field or a duplicate throws with the old
    // index still in force. An empty list of fields turns the index off.
    m_keys = BuildKeys(m_rows, keyFields);
    m_keyFields = keyFields;
}

void TMemTable::StartTransaction() {
    RequireActive();
    if (InTransaction()) throw EBugCheckError(QStringLiteral("A transaction is already open"));
    // The pending record is posted before the snapshot, so it belongs to the state that Rollback
    // restores.
    CheckBrowse();
    m_snapshot = SaveRows(); // implicitly shared: rows are copied only when changed
}

void TMemTable::Commit() {
    if (!InTransaction()) throw EBugCheckError(QStringLiteral("No transaction is open"));
    // If this post is refused, the transaction stays open and can still be rolled back.
    CheckBrowse();
    m_snapshot.reset();
}

void TMemTable::Rollback() {
    if (!InTransaction()) throw EBugCheckError(QStringLiteral("No transaction is open"));
    // A pending edit is dropped and not posted, as its row may not exist in the restored set.
    // m_nextId is not turned back, so identities given during the transaction are not reused.
    Cancel();
    TRowSet rows = std::move(*m_snapshot);
    m_snapshot.reset();
    m_rows = std::move(rows.Rows);
    m_rowIds = std::move(rows.Ids);
    m_keys = BuildKeys(m_rows, m_keyFields);
    First();
}

TMemTable::TRow TMemTable::DefaultRow() const {
    TRow row(m_fields.size(), Variant::Null());
    for (int i = 0; i < m_fields.size(); ++i)
        row[i] = m_fields[i].DefaultValue;
    return row;
}

QString TMemTable::Caption(int field) const {
    return m_fields[field].Label.isEmpty() ? m_fields[field].Name : m_fields[field].Label;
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
    // Opens a closed table and ends any transaction, since its snapshot belongs to the rows being
    // replaced. A pending edit is dropped too.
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

// Takes the rows with the identities they had and without converting the values, unlike
// ReplaceRows, which converts each value and gives new identities.
void TMemTable::RestoreRows(const TRowSet& rows) {
    if (rows.Rows.size() != rows.Ids.size())
        throw EBugCheckError(QStringLiteral("Rows and identities differ"));
    InstallRows(rows);
}

void TMemTable::ReplaceRows(const QList<TRow>& rows) {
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
    // Values are converted into a separate list, so one that does not fit throws before the table
    // has changed.
    InstallRows({std::move(converted), NewIds(rows.size())});
}

// Writes all stored rows, hidden ones included, and no pending edit. The header has field names
// and not labels, because LoadFromCsv finds its columns by name.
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
            // Null is written as nothing and an empty text as two quotes; the load needs this
            // difference to tell them apart.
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
    TCsvOptions options;
    options.Header = header;
    LoadFromCsv(device, options);
}

void TMemTable::LoadFromCsv(QIODevice& device, const TCsvOptions& options) {
    const QByteArray bytes = device.readAll();
    // Stateless makes a character cut off at the end of the data an error now, rather than
    // something held over for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Asked only after the result has become a QString, because that conversion is what runs the
    // decoder.
    if (decoder.hasError())
        throw EConvertError(QCoreApplication::translate("TMemTable", "Fail ei ole UTF-8 kodeeringus"));
    LoadFromCsv(text, options);
}

void TMemTable::LoadFromCsv(const QString& input, const TCsvOptions& options) {
    // A pending record is refused here, not posted as elsewhere, so a load never stores a
    // half-finished edit as a side effect.
    if (m_active && m_state != TState::Browse)
        throw EBugCheckError(QStringLiteral("The table is being edited"));
    if (m_fields.isEmpty()) throw EBugCheckError(QStringLiteral("The table has no fields"));
    if (options.Delimiter == u'"' || options.Delimiter == u'\r' || options.Delimiter == u'\n')
        throw EBugCheckError(QStringLiteral("A quote or a line end cannot separate values"));
    // A byte order mark left in place would become part of the first cell, and the first header
    // name would not be found.
    const QString text = input.startsWith(u'\xFEFF') ? input.mid(1) : input;
    const QList<QList<TCell>> records = ParseCsv(text, options.Delimiter);

    // Maps each CSV column to a field index. For fields A and B the header B,A gives 1, 0. A
    // header may leave fields out, and those take their defaults; without a header the cells
    // follow the field order and must cover all fields.
    QList<int> columns;
    qsizetype first = 0;
    if (options.Header && !records.isEmpty()) {
        first = 1;
        for (const TCell& cell : records[0]) {
            const int field = FieldIndex(cell.Text);
            if (field < 0 || columns.contains(field))
                throw EConvertError(
                    QCoreApplication::translate("TMemTable", "Päis: tundmatu või korduv väli '%1'")
                        .arg(cell.Text));
            columns.append(field);
        }
    } else if (!options.Header) {
        for (int i = 0; i < m_fields.size(); ++i)
            columns.append(i);
    }

    std::optional<TLocalForms> local;
    if (options.LocalForms) local.emplace();
    const TRow defaults = DefaultRow();
    QList<TRow> rows;
    rows.reserve(records.size() - first);
    for (qsizetype r = first; r < records.size(); ++r) {
        const int rowNo = int(r - first + 1);
        const QList<TCell>& record = records[r];
        // The count must match exactly, so a blank line among the records is an error unless there
        // is a single column.
        if (record.size() != columns.size())
            throw EConvertError(QCoreApplication::translate("TMemTable", "Kirje %1: %2 väärtust, oodati %3")
                                    .arg(rowNo)
                                    .arg(record.size())
                                    .arg(columns.size()));
        TRow row = defaults;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const int field = columns[c];
            const TCell& cell = record[c];
            // The row began as a copy of the defaults, so a field that has one needs no assignment
            // here.
            if (cell.Text.isEmpty()) {
                // An empty cell takes the default; without one only a quoted empty cell of a text
                // field is an empty text, any other is Null.
                if (defaults[field].IsEmpty())
                    row[field] = cell.Quoted && m_fields[field].Type == TFieldType::String
                                     ? Variant(QString())
                                     : Variant::Null();
                continue;
            }
            try {
                row[field] = ConvertCell(field, cell.Text, local ? &*local : nullptr);
            } catch (const EConvertError& e) {
                // Thrown again with the record number in front, counted from 1 after the header;
                // with line ends inside quotes it can differ from the line in the file.
                throw EConvertError(
                    QCoreApplication::translate("TMemTable", "Kirje %1, %2").arg(rowNo).arg(e.Message()));
            }
        }
        // Goes over the fields and not the columns, so a required field that the header leaves out
        // is caught as well.
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].Facts.Required && Missing(i, row[i]))
                throw EConvertError(
                    QCoreApplication::translate("TMemTable", "Kirje %1: väli '%2' peab olema täidetud")
                        .arg(rowNo)
                        .arg(m_fields[i].Name));
        rows.append(std::move(row));
    }

    // The keys of the rows kept and of every new row, checked before anything changes.
    QSet<QString> keys;
    if (!m_keyFields.isEmpty()) {
        // Only an append has to respect the rows already there; a replacing load starts from an
        // empty set and compares the new rows with each other.
        if (options.Append && m_active) keys = m_keys;
        keys.reserve(keys.size() + rows.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QString key = KeyOf(rows[r], m_keyFields);
            if (keys.contains(key)) {
                QStringList names;
                for (const int field : m_keyFields)
                    names.append(m_fields[field].Name);
                throw EDisplayError(
                    QCoreApplication::translate("TMemTable", "Kirje %1: %2 väärtus on juba olemas")
                        .arg(r + 1)
                        .arg(names.join(QStringLiteral(", "))));
            }
            keys.insert(key);
        }
    }

    // From here on nothing is checked any more. Appending to a closed table has no rows to keep
    // and goes the replacing way, which opens it.
    if (options.Append && m_active) {
        const int firstNew = int(m_rows.size());
        // The identities are made while rows still has its size; the next line moves it away.
        m_rowIds.append(NewIds(rows.size()));
        m_rows.append(std::move(rows));
        m_keys = std::move(keys);
        SettleCursor(firstNew < m_rows.size() ? firstNew : firstNew - 1);
        return;
    }
    // A transaction in progress keeps its snapshot through a replacing load, unlike in
    // InstallRows, so Rollback brings the earlier rows back.
    m_active = true;
    m_rowIds = NewIds(rows.size());
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    First();
}
