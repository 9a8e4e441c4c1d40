// The fields of every link message, as the host and the service read them from each other; the
// first byte picks the message. What reads must write back to bytes that read to the same bytes.
#include "FuzzSupport.h"
#include "core/LinkProtocol.h"
#include "model/ServiceInfo.h"

#include <algorithm>
#include <type_traits>

namespace {

using namespace Link;

// The access table is written in its hash's order, which two equal tables need not share: its
// entries are compared as a set.
QList<QByteArray> AccessEntries(TBufferProtocol& b) {
    QList<QByteArray> entries;
    for (qint32 n = b.ReadInt(); n > 0; --n) {
        const qint64 start = b.Position();
        b.ReadByte();
        b.ReadByte();
        b.ReadString();
        b.ReadByte();
        entries.append(b.Data().mid(start, b.Position() - start));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void RequireSameLoginReply(const QByteArray& a, const QByteArray& b) {
    constexpr qsizetype Head = 1 + 8; // the account class and the user id
    RequireSame(a.left(Head), b.left(Head));
    TBufferProtocol x(a.mid(Head)), y(b.mid(Head));
    if (AccessEntries(x) != AccessEntries(y) || !x.AtEnd() || !y.AtEnd()) std::abort();
}

// A message read from the input, written, read again and written again: both writings are equal.
template <class TMessage> void RoundTrip(TBufferProtocol& in) {
    const TMessage message = TMessage::Read(in);
    TBufferProtocol first;
    message.Write(first);
    first.Rewind();
    const TMessage again = TMessage::Read(first);
    if (!first.AtEnd()) std::abort(); // a reader must take all that its writer wrote
    TBufferProtocol second;
    again.Write(second);
    if constexpr (std::is_same_v<TMessage, TLoginReply>)
        RequireSameLoginReply(first.Data(), second.Data());
    else
        RequireSame(first.Data(), second.Data());
}

// The lists have free functions in place of a type.
struct TStrings {
    QStringList List;
    static TStrings Read(TBufferProtocol& b) { return {ReadStringList(b)}; }
    void Write(TBufferProtocol& b) const { WriteStringList(b, List); }
};
struct TVariants {
    QList<Variant> List;
    static TVariants Read(TBufferProtocol& b) { return {ReadVariantList(b)}; }
    void Write(TBufferProtocol& b) const { WriteVariantList(b, List); }
};

// The host reads status batches in place; it must see what the copying reader sees, and refuse
// what that reader refuses.
void StatusInPlace(TBufferProtocol& in) {
    TBufferProtocol copy(in.Data());
    copy.SetPosition(in.Position());
    QList<TStatusRecord> copied;
    bool copiedOk = true;
    try {
        copied = TStatusBatch::Read(copy).Records;
    } catch (const EReadError&) {
        copiedOk = false;
    }
    QList<TStatusRecord> inPlace;
    try {
        TStatusBatch::TReader reader(in);
        TStatusRecord r;
        while (reader.Next(r.ObjectId, r.Version)) {
            r.Status = reader.Status().ReadBytes(reader.Status().Remaining());
            inPlace.append(r);
        }
    } catch (const EReadError&) {
        if (copiedOk) std::abort();
        return;
    }
    if (!copiedOk || inPlace.size() != copied.size()) std::abort();
    for (qsizetype i = 0; i < copied.size(); ++i)
        if (inPlace[i].ObjectId != copied[i].ObjectId || inPlace[i].Version != copied[i].Version ||
            inPlace[i].Status != copied[i].Status)
            std::abort();
}

using TReader = void (*)(TBufferProtocol&);
// Host to service first, then service to host, then what both carry.
constexpr TReader Readers[] = {
    &RoundTrip<TLoginRequest>,
    &RoundTrip<TCommandRequest>,
    &RoundTrip<TQueryRequest>,
    &RoundTrip<TStoreObjectRequest>,
    &RoundTrip<TLoadTableRequest>,
    &RoundTrip<TApplyTableRequest>,
    &RoundTrip<TReply>,
    &RoundTrip<TLoginReply>,
    &RoundTrip<TObjectList>,
    &RoundTrip<TObjectListEnd>,
    &RoundTrip<TTableReply>,
    &RoundTrip<TObjectChanged>,
    &RoundTrip<TStatusBatch>,
    &RoundTrip<TServiceStatus>,
    &RoundTrip<TServiceInfoMessage>,
    &RoundTrip<TLogEvent>,
    &RoundTrip<TServiceInfo>,
    &RoundTrip<TObjectRecord>,
    &RoundTrip<TStrings>,
    &RoundTrip<TVariants>,
    &StatusInPlace,
    &RoundTrip<TApplyTableReply>,
    &RoundTrip<TStoreObjectsRequest>,
    &RoundTrip<TBackupSiteReply>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TBufferProtocol in(Bytes(data + 1, size - 1));
    Refusable([&] { Readers[data[0] % std::size(Readers)](in); });
    return 0;
}
