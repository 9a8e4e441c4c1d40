// The rows of the "Schedule" table as a workstation's change batch brings them, applied on the demo
// site as the service applies them; the first byte picks the account that sends the batch. A batch
// is refused whole with one of the system's exceptions or stored, and what is stored is a period
// every workstation can read back: ids in their width, a door's id, times of a day that exists,
// a description within its limit.
#include "FuzzSupport.h"
#include "ServiceSite.h"
#include "core/WireNames.h"
#include "service/ServerTables.h"

#include <QSqlQuery>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzApplication(argc, argv);
    TFuzzSite::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TLinkServer& server = TFuzzSite::Instance().Server();
    const qint64 account = data[0] % 8;
    bool stored = false;
    Refusable([&] {
        TBufferProtocol batch(Bytes(data + 1, size - 1));
        server.Tables().Apply(QString(WireNames::Table::Schedule), batch, account);
        stored = true;
    });
    if (!stored) return 0;
    // Rows no workstation can read, or that a door would take for another's.
    QSqlQuery bad = server.Store().Exec(
        QStringLiteral(
            "SELECT COUNT(*) FROM schedule WHERE typeof(id) <> 'integer' OR id < 1 OR id > 2147483647"
            " OR typeof(door_id) <> 'integer' OR door_id < -2147483648 OR door_id > 2147483647"
            " OR typeof(zone_type) <> 'integer' OR zone_type < -2147483648 OR zone_type > 2147483647"
            " OR typeof(start_time) NOT IN ('real', 'integer') OR typeof(end_time) NOT IN ('real', 'integer')"
            " OR length(description) > ?"),
        {TServerTables::ScheduleDescriptionLength});
    if (!bad.next() || bad.value(0).toLongLong() != 0) std::abort();
    bad.finish();
    QSqlQuery all = server.Store().Exec(QStringLiteral("SELECT COUNT(*) FROM schedule"));
    if (!all.next()) std::abort();
    const qint64 rows = all.value(0).toLongLong();
    all.finish();
    // Every stored row is a period the controllers apply: none left out as unusable.
    if (server.Tables().SchedulePeriods().size() != rows) std::abort();
    return 0;
}
