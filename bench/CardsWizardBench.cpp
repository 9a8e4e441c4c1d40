// The add-cards wizard's import of 10,000 rows: reading a file's bytes into its import table (with
// each row's department looked up among a dozen), and the plug-in's side of "ImportCards" (the
// payload written from the rows, a reply of rejected rows read and marked).
#include "BenchApplication.h"
#include "model/AccessCommands.h"
#include "users/AddCardsWizard.h"

#include <QApplication>
#include <QBuffer>
#include <QLocale>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 10000;
constexpr int Departments = 12;

// Gives the ids 100 to 111 to "Osakond 0" to "Osakond 11", the names the file below uses.
TImageComboItems DepartmentList() {
    TImageComboItems items{QStringLiteral("icDepartment"), {}};
    for (int i = 0; i < Departments; ++i)
        items.Items.append({100 + i, QStringLiteral("Osakond %1").arg(i)});
    return items;
}

// The last name is quoted and holds the delimiter, so the reader has to respect quotes to keep the
// columns aligned. Record 25 gets card number 10000025 and "Osakond 1" (25 % 12), which is id 101
// in the list; every thirteenth record, from 0 on, has no department.
QByteArray ImportFile() {
    QString text = QStringLiteral("VALID;FIRST_NAME;LAST_NAME;OCCUPATION;EMPLOYEE_NUMBER;EMAIL;PHONE_NUMBER;"
                                  "CARD_NUMBER;CARD_CODE;ACCESS_MODE;INCEPTION;EXPIRATION;DEPARTMENT\r\n");
    for (int i = 0; i < Rows; ++i)
        text += QStringLiteral("%1;Eesnimi%2;\"Perenimi; %2\";Insener;T%2;isik%2@firma.ee;+372 5555 %2;"
                               "%3%4;%5;%6;01.02.2025;31.12.2026;%7\r\n")
                    .arg(i % 7 == 0 ? QStringLiteral("False") : QStringLiteral("1"))
                    .arg(i)
                    .arg(100 + i / 60000)
                    .arg(i % 60000, 5, 10, QLatin1Char('0'))
                    .arg(i % 3 == 0 ? QString() : QString::number(1000 + i % 9000))
                    .arg(i % 5 == 0 ? QString() : QString::number(i % 5))
                    .arg(i % 13 == 0 ? QString() : QStringLiteral("Osakond %1").arg(i % Departments));
    return text.toUtf8();
}

void BM_ReadImportRows10000(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::Estonian, QLocale::Estonia));
    const QByteArray file = ImportFile();
    // The departments are set before any reading, because the rows' department names are looked up
    // while they are read.
    TImportCardsTable table(5860);
    table.SetDepartments(DepartmentList());
    for (auto _ : state) {
        // A new buffer each time, as a used one stands at its end. The data has to be set before
        // opening, since QBuffer does not take it while open; the bytes are shared, not copied.
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        // The table is kept between iterations, so the count below holds only if each read
        // replaces the earlier rows.
        table.ReadRows(buffer, u';', false);
        if (table.RecordCount() != Rows) state.SkipWithError("not every row was read");
    }
    state.SetItemsProcessed(state.iterations() * Rows);
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_ReadImportRows10000)->Unit(benchmark::kMillisecond);

// What the plug-in does around the round trip: the payload from the rows, then the reply of
// 100 rejected rows read and the rows marked.
void BM_ImportCardsClientSide10000(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::Estonian, QLocale::Estonia));
    const QByteArray file = ImportFile();
    TImportCardsTable table(5860);
    table.SetDepartments(DepartmentList());
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    table.ReadRows(buffer, u';', false);
    // The reply is encoded once, before the loop, so that only its decoding is measured. Its rows
    // are 0, 97, 194 and so on up to 9603, spread over the table and all within its 10,000 rows.
    TImportCardsReply reply;
    for (int i = 0; i < 100; ++i)
        reply.Rejected.append({i * 97, QStringLiteral("UNQ_ACCESS_CARDS_NUMBER")});
    TBufferProtocol replyBytes;
    reply.Write(replyBytes);
    qint64 payloadBytes = 0;
    for (auto _ : state) {
        TBufferProtocol out;
        table.Command().Write(out);
        payloadBytes = out.Size();
        // Decoding starts from a fresh buffer over the same bytes in each iteration.
        TBufferProtocol in(replyBytes.Data());
        // The wire's rejections are copied into the table's own type, which is part of the
        // measured work.
        QList<TImportCardsTable::TRejection> marks;
        for (const TImportCardRejection& r : TImportCardsReply::Read(in).Rejected)
            marks.append({r.Row, r.Text});
        benchmark::DoNotOptimize(table.MarkRejected(marks));
    }
    // Counts the rows written to the payload, not the 100 marked.
    state.SetItemsProcessed(state.iterations() * Rows);
    state.counters["payload_bytes"] = double(payloadBytes);
}
BENCHMARK(BM_ImportCardsClientSide10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.Run();
}
