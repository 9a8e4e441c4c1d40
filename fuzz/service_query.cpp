#include "FuzzSupport.h"
#include "core/LinkProtocol.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "model/GroupDoorTemplate.h"

// A query request as the service reads it, its door template parameters and the other queries'
// parameter forms, a listing of templates as the group door editor reads it, and a card event's
// analysis.
namespace {

// What a form took must be sent again as the same parameters.
template <class T> void SameAgain(const QList<Variant>& params) {
    Refusable([&] {
        const T query = T::FromParams(params);
        if (!(T::FromParams(query.Params()) == query)) std::abort();
    });
}

} // namespace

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
        const QList<Variant> params = Link::TQueryRequest::Read(in).Params;
        Refusable([&] { TListGroupDoorTemplatesQuery::FromParams(params); });
        SameAgain<TRemoveGroupDoorTemplateQuery>(params);
        SameAgain<TFindUserByCardQuery>(params);
        SameAgain<TChannelCardCountsQuery>(params);
        SameAgain<TCardsOnSiteQuery>(params);
        SameAgain<TMultiCreateCardsLoad>(params);
        Refusable([&] {
            const TLogRecordQuery query =
                TLogRecordQuery::FromParams(params, WireNames::Query::AnalyzeCardEvent);
            if (!(TLogRecordQuery::FromParams(query.Params(), WireNames::Query::AnalyzeCardEvent) == query))
                std::abort();
        });
    });
    // A card event's analysis as the analysis dialog reads it: the same facts again from their row.
    Refusable([&] {
        TBufferProtocol in(bytes);
        const TQueryResult result = TQueryResult::Read(in);
        if (result.Rows != 1) return;
        const TCardEventFacts facts = TCardEventFacts::FromRow(result.Values);
        // Compared as bytes: a value that is not a number is never equal to itself.
        TBufferProtocol first, second;
        Link::WriteVariantList(first, facts.Row());
        Link::WriteVariantList(second, TCardEventFacts::FromRow(facts.Row()).Row());
        RequireSame(first.Data(), second.Data());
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
