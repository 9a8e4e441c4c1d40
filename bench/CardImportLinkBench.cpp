// A card import of 10,000 rows as the add-cards wizard does it, on a new demo site each time: the
// CSV file read into the import table, a row of "ImportCards" made from each record, the command
// sent through the real link to a service process, which checks every row and stores them all.
#include "CardImportTable.h"
#include "client/EmbeddedService.h"
#include "client/ServiceLink.h"
#include "core/MemTable.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Shared by the generator, the row check and the items count, so that a change here keeps the
// three in step.
constexpr int Rows = 10000;

// Records vary by their index. Record 42 gets VALID False (42 % 7 is 0), card number 300042, an
// empty code (42 % 3 is 0) and mode 2. The numbers run from 300000 to 309999, one to a record, as
// the unique index on CARD_NUMBER needs.
QByteArray ImportFile() {
    QString text = QStringLiteral("VALID;FIRST_NAME;LAST_NAME;OCCUPATION;EMPLOYEE_NUMBER;EMAIL;PHONE_NUMBER;"
                                  "CARD_NUMBER;CARD_CODE;ACCESS_MODE;INCEPTION;EXPIRATION;DEPARTMENT\r\n");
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

// The wizard's rows in the command's order of fields.
TImportCardsCommand CommandOf(TMemTable& t) {
    TImportCardsCommand command;
    command.Rows.reserve(t.RecordCount());
    const auto field = [&](const char* name) { return t.FieldIndex(QString::fromLatin1(name)); };
    // The indexes are found once, not by name again for each of the 10,000 rows. The department is
    // taken from DEPARTMENT_ID, for which the file has no column; the text field DEPARTMENT is not
    // sent.
    const int valid = field("VALID"), first = field("FIRST_NAME"), last = field("LAST_NAME"),
              email = field("EMAIL"), department = field("DEPARTMENT_ID"), phone = field("PHONE_NUMBER"),
              occupation = field("OCCUPATION"), employee = field("EMPLOYEE_NUMBER"),
              card = field("CARD_NUMBER"), code = field("CARD_CODE"), inception = field("INCEPTION"),
              expiration = field("EXPIRATION"), mode = field("ACCESS_MODE");
    // The loop moves the table's own cursor, which is why the table comes in as a non-const
    // reference, and leaves it at the end.
    for (t.First(); !t.Eof(); t.Next()) {
        TImportCardRow r;
        r.Valid = t.Value(valid).ToBool();
        r.FirstName = t.Value(first).ToString();
        r.LastName = t.Value(last).ToString();
        r.Email = t.Value(email);
        r.DepartmentId = t.Value(department);
        r.PhoneNumber = t.Value(phone);
        r.Occupation = t.Value(occupation);
        r.EmployeeNumber = t.Value(employee);
        r.CardNumber = t.Value(card).ToString();
        r.CardCode = t.Value(code);
        r.Inception = t.Value(inception);
        r.Expiration = t.Value(expiration);
        r.AccessMode = t.Value(mode);
        command.Rows.append(r);
    }
    return command;
}

void BM_ImportCards10000RowsThroughLink(benchmark::State& state) {
    // Qt's default locale is otherwise the system's, so the reading of the file's day-first dates
    // could differ from one machine to another.
    QLocale::setDefault(QLocale(QLocale::Estonian, QLocale::Estonia));
    const QByteArray file = ImportFile();
    TCsvOptions options;
    options.Delimiter = u';';
    options.LocalForms = true;
    qint64 payloadBytes = 0;
    for (auto _ : state) {
        // Every iteration sends the same card numbers, so a site kept from the last one would hold
        // them already. The new folder, service, login and empty table are set up outside the
        // measured time.
        state.PauseTiming();
        QTemporaryDir folder;
        const QString site = folder.filePath(QStringLiteral("site.db"));
        TEmbeddedService service;
        if (!service.Start(QStringLiteral(ACCESS_SERVICE), site, 0, 60000)) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError(qPrintable(service.LastError()));
            break;
        }
        TServiceLink link;
        link.SetCallTimeout(60000);
        if (!link.ConnectTo(QStringLiteral("127.0.0.1"), service.Port())) {
            state.SkipWithError(qPrintable(link.LastError()));
            break;
        }
        // The port and the token both belong to the site just made, so the service has to be
        // started before either is asked for.
        link.Login(QStringLiteral("engineer"), TEmbeddedService::ReadToken(site, QStringLiteral("engineer")));
        TMemTable t;
        DefineImport(t);
        state.ResumeTiming();

        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        t.LoadFromCsv(buffer, options);
        TBufferProtocol payload;
        CommandOf(t).Write(payload);
        payloadBytes = payload.Size();
        TBufferProtocol reply(link.ExecuteCommand(WireNames::Command::ImportCards, payload.Data()));
        const TImportCardsReply rejected = TImportCardsReply::Read(reply);

        // The checks are not timed. A read that lost rows would make the import look cheaper than
        // it is, so the count is compared too; when rows were refused, the first one's text is the
        // message.
        state.PauseTiming();
        if (t.RecordCount() != Rows || !rejected.Rejected.isEmpty())
            state.SkipWithError(qPrintable(rejected.Rejected.isEmpty()
                                               ? QStringLiteral("not every row was read")
                                               : rejected.Rejected.first().Text));
        // The client lets go first, then the service stops, and only at the end of the scope does
        // the temporary folder with the site's file go.
        link.Close();
        service.Stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
    state.counters["payload_bytes"] = double(payloadBytes);
}
// Read the wall time here: the CPU time the library reports does not include the service, which is
// another process.
BENCHMARK(BM_ImportCards10000RowsThroughLink)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// A plain QCoreApplication is enough, as no widget is made, but it has to exist before the link
// and the service are used.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
