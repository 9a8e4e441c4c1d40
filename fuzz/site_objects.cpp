// A row of the site file's object table as the service reads it at its start: the description and
// the params blobs come from the input, the object's kind from its first byte. An object that
// decodes must write params that decode to the same params again, and the read of a range of
// rows gives what the whole read gives.
//
// Input: Byte kind, Byte component, Word description length (little-endian), the description,
// then the params.
#include "FuzzSupport.h"
#include "ServiceSite.h"
#include "service/SiteObjects.h"

namespace {

TSiteStore& Store() {
    static TSiteStore store(TFuzzSite::Instance().Folder() + QStringLiteral("/objects.site"));
    return store;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzApplication(argc, argv);
    Store();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const QString kinds[] = {QStringLiteral("Channel"), QStringLiteral("Node"),
                                    QStringLiteral("Group"), QStringLiteral("Map")};
    const QString& kind = kinds[data[0] % std::size(kinds)];
    const size_t descriptionSize = std::min(size_t(data[2] | (data[3] << 8)), size - 4);
    TSiteStore& store = Store();
    store.Exec(QStringLiteral("DELETE FROM sys_objects"));
    store.Exec(QStringLiteral("INSERT INTO sys_objects (object_type, type_name, component, name, enabled,"
                              " description, params) VALUES (?, ?, ?, ?, 1, ?, ?)"),
               {kind, kind, int(data[1]), QStringLiteral("Objekt"), Bytes(data + 4, descriptionSize),
                Bytes(data + 4 + descriptionSize, size - 4 - descriptionSize)});

    const QList<Link::TObjectRecord> records = store.LoadObjects();
    // The start reads the same row in a range of ids, through SQLite itself: the same record or
    // none, as the whole read has it.
    QByteArray whole, ranged;
    for (const Link::TObjectRecord& record : records) {
        TBufferProtocol b;
        record.Write(b);
        whole += b.Data();
    }
    if (const auto ids = store.ObjectIds())
        store.ReadObjectRange(
            ids->first, ids->second,
            [&](Link::TObjectRecord&& record) {
                TBufferProtocol b;
                record.Write(b);
                ranged += b.Data();
            },
            [](const QString&) {});
    RequireSame(whole, ranged);
    TSiteObjects objects;
    objects.Load(records);
    for (const Link::TObjectRecord& record : records) {
        const TSiteObjects::TEntry* entry = objects.Find(record.Id);
        if (!entry) std::abort(); // a record that loaded must be kept, decoded or not
        if (!entry->Object) continue;
        TBufferProtocol first;
        entry->Object->WriteParams(first);
        Link::TObjectRecord again = record;
        again.Params = first.Data();
        std::unique_ptr<TCustomSysObject> decoded = TSiteObjects::Decode(again);
        TBufferProtocol second;
        decoded->WriteParams(second);
        RequireSame(first.Data(), second.Data());
    }
    return 0;
}
