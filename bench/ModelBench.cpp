// Throughput of the model's hot paths, with a plain decoder of the same bytes as the yardstick,
// and the memory one AR725E node takes.
#include "model/AccessCommon.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>

namespace {

// Live heap bytes, Qt's own allocations included (they bypass operator new).
qint64 HeapInUse() {
    // The size_t fields of mallinfo2 do not wrap on large heaps as the int fields of mallinfo do.
    // Blocks that malloc maps separately are not part of uordblks.
    return qint64(mallinfo2().uordblks);
}

// Tells through its count whether ReadStatus reported a change; which object or event it was does
// not matter here.
struct TCountingListener : ISysObjectListener {
    qint64 calls = 0;
    void SysObjectNotify(TCustomSysObject*, int) override { ++calls; }
};

// Written by the model's own WriteStatus, so the benchmarks read the layout the model produces.
// Two records made here differ in nothing but their flags.
QByteArray StatusRecord(quint16 flags) {
    TCustomNode n;
    n.SetFlags(flags);
    n.SetExtStatus(0x10);
    n.SetFirmwareVersion(0x21);
    TNodeSchedule s;
    s.Active = true;
    s.From = {28800000, 739972};
    s.To = {61200000, 739972};
    n.SetSchedule(s);
    TBufferProtocol b;
    n.WriteStatus(b);
    return b.Data();
}

void BM_NodeStatusUnchanged(benchmark::State& state) {
    TCustomNode node;
    TCountingListener listener;
    node.AddStatusListener(&listener);
    TBufferProtocol record(StatusRecord(0x0013));
    // Brings the node to the record's values before timing, so the reads in the loop find nothing
    // new.
    node.ReadStatus(record, 23);
    for (auto _ : state) {
        // Reading moves the buffer's position on; without the rewind the next read would start at
        // the end of the record.
        record.Rewind();
        node.ReadStatus(record, 23);
    }
    benchmark::DoNotOptimize(listener.calls);
    state.SetItemsProcessed(state.iterations());
}
// A few nanoseconds each, so one run says little: every status figure is the median of repeats.
constexpr int StatusRepetitions = 15;
BENCHMARK(BM_NodeStatusUnchanged)->Repetitions(StatusRepetitions)->ReportAggregatesOnly(true);

void BM_NodeStatusChanged(benchmark::State& state) {
    TCustomNode node;
    TCountingListener listener;
    node.AddStatusListener(&listener);
    // The flags differ in one bit, 0x0004, so alternating the records gives each read after the
    // first a changed value.
    TBufferProtocol records[2] = {TBufferProtocol(StatusRecord(0x0013)),
                                  TBufferProtocol(StatusRecord(0x0017))};
    int i = 0;
    for (auto _ : state) {
        // The index flips before use: the first pass reads record 1, the second record 0.
        TBufferProtocol& r = records[i ^= 1];
        r.Rewind();
        node.ReadStatus(r, 23);
    }
    state.SetItemsProcessed(state.iterations());
    // Listener calls per record read; 1.0 means one notification for each change.
    state.counters["notified"] = double(listener.calls) / double(state.iterations());
}
BENCHMARK(BM_NodeStatusChanged)->Repetitions(StatusRepetitions)->ReportAggregatesOnly(true);

void BM_ChannelStatusUnchanged(benchmark::State& state) {
    TCustomChannel source;
    source.SetStatus(5);
    source.SetStatusText(QStringLiteral("Connected 192.0.2.10:1621"));
    source.SetProgress(30);
    source.SetProgressMax(120);
    source.SetStatusFlags(0x21);
    TBufferProtocol record;
    source.WriteStatus(record);
    record.Rewind();
    TCustomChannel channel;
    TCountingListener listener;
    channel.AddStatusListener(&listener);
    channel.ReadStatus(record, 23);
    // Drops what the first read reported, so the counter below covers the timed reads alone.
    listener.calls = 0;
    for (auto _ : state) {
        record.Rewind();
        channel.ReadStatus(record, 23);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["notified"] = double(listener.calls) / double(state.iterations());
}
BENCHMARK(BM_ChannelStatusUnchanged)->Repetitions(StatusRepetitions)->ReportAggregatesOnly(true);

// The same bytes into a plain struct, with the same bounds checks, as the yardstick.
struct TPlainStatus {
    // Filled field by field, not by one copy: the fields take 23 bytes in the record, where
    // fromDate starts at offset 7, but the struct aligns it to offset 8.
    quint16 flags, ext, firmware;
    quint8 bits;
    qint32 fromDate, fromTime, toDate, toTime;
};

template <typename T> bool Take(const char*& p, const char* end, T& out) {
    // Compares the bytes left before touching anything, so a short record leaves both the pointer
    // and the output as they were. The memcpy also allows for values that are not aligned in the
    // record.
    if (end - p < qsizetype(sizeof(T))) return false;
    std::memcpy(&out, p, sizeof(T));
    p += sizeof(T);
    return true;
}

void BM_StatusBaselinePlainStruct(benchmark::State& state) {
    const QByteArray bytes = StatusRecord(0x0013);
    TPlainStatus s{};
    for (auto _ : state) {
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        // Makes the pointer opaque to the optimizer, so the decoding cannot be worked out once and
        // reused across iterations.
        benchmark::DoNotOptimize(p);
        // The order of the calls is the order of the bytes, and the chain stops at the first field
        // that does not fit.
        const bool ok = Take(p, end, s.flags) && Take(p, end, s.ext) && Take(p, end, s.firmware) &&
                        Take(p, end, s.bits) && Take(p, end, s.fromDate) && Take(p, end, s.fromTime) &&
                        Take(p, end, s.toDate) && Take(p, end, s.toTime);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusBaselinePlainStruct)->Repetitions(StatusRepetitions)->ReportAggregatesOnly(true);

void BM_Ar725ENodeParamsRoundTrip(benchmark::State& state) {
    TTypedNode source;
    source.SetNodeType(QStringLiteral("AR725E"));
    source.SetChannelId(1);
    source.SetIndex(3);
    source.SetMasterId(Variant::Null());
    source.SetIdentifier(QStringLiteral("Peauks"));
    TTypedNode target;
    TBufferProtocol buffer;
    for (auto _ : state) {
        // Leaves one node's parameters in the buffer per pass, so blob_bytes after the loop is the
        // size of a single blob. The target is reused, so its construction is not timed.
        buffer.Clear();
        source.WriteParams(buffer);
        buffer.Rewind();
        target.ReadParams(buffer);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blob_bytes"] = double(buffer.Size());
}
BENCHMARK(BM_Ar725ENodeParamsRoundTrip);

void BM_Ar725ENodeMemory(benchmark::State& state) {
    constexpr int Nodes = 10000;
    double perNode = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TTypedNode>> nodes;
        // Reserved before the first heap reading, so the pointer array, 8 bytes a node on a 64-bit
        // build, is not charged to the nodes.
        nodes.reserve(Nodes);
        const qint64 before = HeapInUse();
        for (int i = 0; i < Nodes; ++i) {
            auto n = std::make_unique<TTypedNode>();
            n->SetNodeType(QStringLiteral("AR725E"));
            nodes.push_back(std::move(n));
        }
        // Read while the vector still owns the nodes; after the closing brace they are freed and
        // the difference would be lost.
        perNode = double(HeapInUse() - before) / Nodes;
    }
    state.counters["bytes_per_node"] = perNode;
}
// The result is a heap difference and not a time, and a further pass would just overwrite it.
BENCHMARK(BM_Ar725ENodeMemory)->Iterations(1);

} // namespace

// This main creates no Qt application object, so benchmarks added here cannot count on an event
// loop.
BENCHMARK_MAIN();
