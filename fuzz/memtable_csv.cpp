// The in-memory table's CSV reader, with the options the input's first byte chooses (delimiter,
// header, appending, the local forms and the locale they are read in) on a table with an
// import's facts and a unique key. A refused text leaves the rows as they were; a text read is
// written and read back to the same rows.
#include "FuzzSupport.h"
#include "core/MemTable.h"

#include <QBuffer>
#include <QLocale>
#include <cmath>

namespace {

void Define(TMemTable& t) {
    t.AddField(QStringLiteral("VALID"), TFieldType::Boolean);
    t.AddField(QStringLiteral("NAME"), TFieldType::String);
    t.AddField(QStringLiteral("CARD"), TFieldType::String);
    t.AddField(QStringLiteral("CODE"), TFieldType::Integer);
    t.AddField(QStringLiteral("BIG"), TFieldType::Int64);
    t.AddField(QStringLiteral("RATIO"), TFieldType::Float);
    t.AddField(QStringLiteral("AT"), TFieldType::DateTime);
    t.SetFieldFacts(QStringLiteral("VALID"), {0, true, Variant("True"), {}, {}});
    t.SetFieldFacts(QStringLiteral("NAME"), {8, true, Variant::Null(), {}, {}});
    t.SetFieldFacts(QStringLiteral("CARD"), {13, false, Variant::Null(), {}, {}});
    t.SetFieldFacts(QStringLiteral("CODE"), {0, true, Variant("5860"), 0, 9999});
    t.SetUniqueIndex({QStringLiteral("CARD")});
}

QList<QList<Variant>> Rows(TMemTable& t) {
    QList<QList<Variant>> rows;
    for (int r = 0; r < t.StoredCount(); ++r) {
        QList<Variant> row;
        for (int f = 0; f < t.FieldCount(); ++f)
            row.append(t.RowValue(r, f));
        rows.append(row);
    }
    return rows;
}

bool Same(const QList<QList<Variant>>& a, const QList<QList<Variant>>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype r = 0; r < a.size(); ++r)
        for (qsizetype f = 0; f < a[r].size(); ++f) {
            const Variant& x = a[r][f];
            const Variant& y = b[r][f];
            // NaN is the one value unequal to itself.
            const bool nan = x.VarType() == Variant::Type::Double && y.VarType() == Variant::Type::Double &&
                             x.ToDouble() != x.ToDouble() && y.ToDouble() != y.ToDouble();
            // A time is written to the millisecond.
            const bool sameMoment = x.VarType() == Variant::Type::DateTime &&
                                    y.VarType() == Variant::Type::DateTime &&
                                    std::abs(x.ToDateTime() - y.ToDateTime()) < 1.0 / 86400000;
            if (!(x == y) && !nan && !sameMoment) return false;
        }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    static const QChar delimiters[] = {u',', u';', u'\t', u'|'};
    TCsvOptions options;
    options.Delimiter = delimiters[mode & 3];
    options.Header = mode & 4;
    options.Append = mode & 8;
    options.LocalForms = mode & 16;
    static const QLocale locales[] = {QLocale(QLocale::Estonian, QLocale::Estonia),
                                      QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
                                      QLocale(QLocale::German, QLocale::Germany)};
    QLocale::setDefault(locales[(mode >> 5) & 3]);
    const QByteArray bytes = Bytes(data + 1, size - 1);

    TMemTable t;
    Define(t);
    t.Open();
    t.Append();
    t.SetValue(QStringLiteral("NAME"), QStringLiteral("Kept"));
    t.SetValue(QStringLiteral("CARD"), QStringLiteral("1"));
    t.Post();
    const QList<QList<Variant>> before = Rows(t);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        // Either the bytes as a file or, decoded, as a pasted text.
        if (mode & 128)
            t.LoadFromCsv(QString::fromUtf8(bytes), options);
        else
            t.LoadFromCsv(buffer, options);
    } catch (const Exception&) {
        if (!Same(Rows(t), before)) std::abort(); // half loaded
        return 0;
    }
    const QList<QList<Variant>> loaded = Rows(t);
    if (options.Append && (loaded.size() < before.size() || !Same(loaded.mid(0, before.size()), before)))
        std::abort(); // appending lost a row that was there

    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    Refusable([&] { t.SaveToCsv(saved); });
    TMemTable again;
    Define(again);
    QBuffer in;
    in.setData(saved.data());
    in.open(QIODevice::ReadOnly);
    try {
        again.LoadFromCsv(in, true);
    } catch (const Exception&) {
        std::abort(); // what the table wrote it cannot read
    }
    if (!Same(Rows(again), loaded)) std::abort();
    return 0;
}
