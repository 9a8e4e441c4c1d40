// Reading 10,000 CSV rows of a card import into a table with the import's fields, facts and
// unique card number, from a file's bytes in the interface language's forms; the rows carry both
// dates and leave the code and the mode empty now and then, so the defaults are taken too.
#include "core/MemTable.h"

#include <QBuffer>
#include <QLocale>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 10000;

// The import table of the add-cards wizard: its fields in their order, their facts and the
// unique card number, as the kit holds them.
void DefineImport(TMemTable& t) {
    const struct {
        const char* Name;
        TFieldType Type;
        TFieldFacts Facts;
    } fields[] = {
        {"VALID", TFieldType::Boolean, {0, true, Variant("True"), {}, {}}},
        {"FIRST_NAME", TFieldType::String, {30, true, Variant::Null(), {}, {}}},
        {"LAST_NAME", TFieldType::String, {30, true, Variant::Null(), {}, {}}},
        {"DEPARTMENT_ID", TFieldType::Integer, {}},
        {"OCCUPATION", TFieldType::String, {100, false, Variant::Null(), {}, {}}},
        {"EMPLOYEE_NUMBER", TFieldType::String, {100, false, Variant::Null(), {}, {}}},
        {"EMAIL", TFieldType::String, {60, false, Variant::Null(), {}, {}}},
        {"PHONE_NUMBER", TFieldType::String, {25, false, Variant::Null(), {}, {}}},
        {"CARD_NUMBER", TFieldType::String, {13, true, Variant::Null(), {}, {}}},
        {"CARD_CODE", TFieldType::Integer, {0, true, Variant("5860"), 0, 9999}},
        {"ACCESS_MODE", TFieldType::Integer, {0, true, Variant("4"), 0, 4}},
        {"INCEPTION", TFieldType::DateTime, {}},
        {"EXPIRATION", TFieldType::DateTime, {}},
        {"DEPARTMENT", TFieldType::String, {60, false, Variant::Null(), {}, {}}},
        {"ImportOk", TFieldType::Boolean, {0, false, Variant("True"), {}, {}}},
        {"ErrorMsg", TFieldType::String, {500, false, Variant::Null(), {}, {}}},
    };
    for (const auto& f : fields)
        t.AddField(QString::fromLatin1(f.Name), f.Type);
    for (const auto& f : fields)
        t.SetFieldFacts(QString::fromLatin1(f.Name), f.Facts);
    t.SetUniqueIndex({QStringLiteral("CARD_NUMBER")});
}

QByteArray ImportFile() {
    QString text = QStringLiteral("VALID;FIRST_NAME;LAST_NAME;OCCUPATION;EMPLOYEE_NUMBER;EMAIL;PHONE_NUMBER;"
                                  "CARD_NUMBER;CARD_CODE;ACCESS_MODE;INCEPTION;EXPIRATION;DEPARTMENT\r\n");
    for (int i = 0; i < Rows; ++i)
        text += QStringLiteral("%1;Eesnimi%2;\"Perenimi, %2\";Insener;T%2;isik%2@firma.ee;+372 5555 %2;"
                               "%3:%4;%5;%6;01.02.2025;31.12.2026;Osakond %7\r\n")
                    .arg(i % 7 == 0 ? QStringLiteral("False") : QStringLiteral("1"))
                    .arg(i)
                    .arg(100 + i / 60000)
                    .arg(i % 60000)
                    .arg(i % 3 == 0 ? QString() : QString::number(1000 + i % 9000))
                    .arg(i % 5 == 0 ? QString() : QString::number(i % 5))
                    .arg(i % 12);
    return text.toUtf8();
}

void BM_CsvImport10000Rows(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::Estonian, QLocale::Estonia));
    const QByteArray file = ImportFile();
    TMemTable t;
    DefineImport(t);
    TCsvOptions options;
    options.Delimiter = u';';
    options.LocalForms = true;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        t.LoadFromCsv(buffer, options);
        if (t.RecordCount() != Rows) state.SkipWithError("not every row was read");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_CsvImport10000Rows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
