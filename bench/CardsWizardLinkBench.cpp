// The whole of a 10,000-row card import as the add-cards wizard does it, on a new demo site each
// time: the file read into the wizard's import table (its departments looked up), the "ImportCards"
// payload made from its rows, the command through the real link to a service process that checks
// every row and stores them all, and the reply read and the rows marked.
#include "BenchApplication.h"
#include "client/EmbeddedService.h"
#include "client/ServiceLink.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "users/AddCardsWizard.h"

#include <QBuffer>
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times card imports over a loopback link, with the reading of the file, the command and the
// handling of its reply on the clock. ImportFile makes the CSV bytes once; each iteration reads
// them into a fresh table and sends that table's command to a service started for this iteration
// alone. Service, connection and login come in that order, before the timer resumes. An iteration
// passes only if the table holds Rows records and none was rejected.
constexpr int Rows = 10000;

QByteArray ImportFile() {
    QString text = QStringLiteral("VALID;FIRST_NAME;LAST_NAME;OCCUPATION;EMPLOYEE_NUMBER;EMAIL;PHONE_NUMBER;"
                                  "CARD_NUMBER;CARD_CODE;ACCESS_MODE;INCEPTION;EXPIRATION;DEPARTMENT\r\n");
    // Card numbers are unique, as the index is padded to five digits behind a 3: row 42 gets
    // 300042. Its code is empty because 42 divides by 3, its mode is 42 % 5 = 2, and VALID is
    // False because 42 divides by 7.
    for (int i = 0; i < Rows; ++i)
        text += QStringLiteral("%1;Eesnimi%2;Perenimi%2;Insener;T%2;isik%2@firma.ee;+372 5555 %2;"
                               "%3;%4;%5;01.02.2025;31.12.2026;\r\n")
                    .arg(i % 7 == 0 ? QStringLiteral("False") : QStringLiteral("1"))
                    .arg(i)
                    .arg(QStringLiteral("3%1").arg(i, 5, 10, QLatin1Char('0')))
                    .arg(i % 3 == 0 ? QString() : QString::number(1000 + i % 9000))
                    .arg(i % 5 == 0 ? QString() : QString::number(i % 5));
    return text.toUtf8();
}

void BM_WizardImport10000RowsThroughLink(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::Estonian, QLocale::Estonia));
    const QByteArray file = ImportFile();
    qint64 payloadBytes = 0;
    for (auto _ : state) {
        // A new folder each time keeps the card numbers, the same in every iteration, from meeting
        // those already stored.
        state.PauseTiming();
        QTemporaryDir folder;
        const QString site = folder.filePath(QStringLiteral("site.db"));
        TEmbeddedService service;
        if (!service.Start(QStringLiteral(ACCESS_SERVICE), site, 0, 60000)) {
            state.SkipWithError(qPrintable(service.LastError()));
            break;
        }
        TServiceLink link;
        link.SetCallTimeout(60000);
        if (!link.ConnectTo(QStringLiteral("127.0.0.1"), service.Port())) {
            state.SkipWithError(qPrintable(link.LastError()));
            break;
        }
        // The token is read from the site's file, so the service must have started on it first.
        link.Login(QStringLiteral("engineer"), TEmbeddedService::ReadToken(site, QStringLiteral("engineer")));
        TImportCardsTable table(5860);
        state.ResumeTiming();

        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        table.ReadRows(buffer, u';', false);
        TBufferProtocol payload;
        table.Command().Write(payload);
        payloadBytes = payload.Size();
        TBufferProtocol reply(link.ExecuteCommand(WireNames::Command::ImportCards, payload.Data()));
        // Stays empty in a passing run, so the timed marking then has no rows to mark.
        QList<TImportCardsTable::TRejection> marks;
        for (const TImportCardRejection& r : TImportCardsReply::Read(reply).Rejected)
            marks.append({r.Row, r.Text});
        const int rejected = table.MarkRejected(marks);

        state.PauseTiming();
        if (table.RecordCount() != Rows || rejected != 0)
            state.SkipWithError(
                qPrintable(marks.isEmpty() ? QStringLiteral("not every row was read") : marks.first().Text));
        // Untimed as well; the timer must run again before the next iteration pauses it.
        link.Close();
        service.Stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
    state.counters["payload_bytes"] = double(payloadBytes);
}
// Real time, because the service works in another process, whose CPU time this one's would not
// include.
BENCHMARK(BM_WizardImport10000RowsThroughLink)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.Run();
}
