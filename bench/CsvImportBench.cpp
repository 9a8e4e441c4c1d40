// Reading 10,000 CSV rows of a card import into a table with the import's fields, facts and
// unique card number, from a file's bytes in the interface language's forms; the rows carry both
// dates and leave the code and the mode empty now and then, so the defaults are taken too.
#include "CardImportTable.h"
#include "core/MemTable.h"

#include <QBuffer>
#include <QLocale>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 10000;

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
