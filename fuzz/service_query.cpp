#include "FuzzSupport.h"
#include "core/LinkProtocol.h"
#include "model/GroupDoorTemplate.h"

// A query request as the service reads it, its door template parameters, and a listing of
// templates as the group door editor reads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = Bytes(data, size);
    Refusable([&] {
        TBufferProtocol in(bytes);
        const Link::TQueryRequest request = Link::TQueryRequest::Read(in);
        const TGroupDoorTemplate t = TGroupDoorTemplate::FromAddParams(request.Params);
        // What was taken must be sent again as the same template.
        if (!(TGroupDoorTemplate::FromAddParams(t.AddParams()) == t)) std::abort();
    });
    Refusable([&] {
        TBufferProtocol in(bytes);
        const TQueryResult result = TQueryResult::Read(in);
        for (int row = 0; row < result.Rows; ++row) {
            const TGroupDoorTemplate t = TGroupDoorTemplate::FromRow(result, row);
            TQueryResult again;
            again.Rows = 1;
            again.Columns = TGroupDoorTemplate::Columns;
            again.Values = t.Row();
            const TGroupDoorTemplate back = TGroupDoorTemplate::FromRow(again, 0);
            if (back.Name != t.Name || back.Floors != t.Floors || back.ValidOnHolidays != t.ValidOnHolidays)
                std::abort();
        }
    });
    return 0;
}
