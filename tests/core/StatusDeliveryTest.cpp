#include "core/StatusDelivery.h"
#include "core/BufferProtocol.h"
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"
#include "core/SysObjectList.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Records what the delivery asks of it, in one journal shared by all objects, and which objects
// are alive: a call that reaches a probe after its end is written down as such (the probe's
// memory is still the list's to free, so the call lands where the probe was).
struct TJournal {
    QStringList lines;
    QSet<const void*> alive;
    QStringList callsOnFreed;
};

class TProbe : public TCustomSysObject {
public:
    explicit TProbe(TJournal& journal) : m_journal(journal) { m_journal.alive.insert(this); }
    ~TProbe() override { m_journal.alive.remove(this); }
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TProbe>(m_journal);
    }
    QString ClassObjectType() const override { return QStringLiteral("Probe"); }
    void ReadStatus(TBufferProtocol& b, int version) override {
        Called("read");
        const int value = b.ReadInt();
        EXPECT_EQ(b.Remaining(), 0) << "the view ends with the record";
        m_journal.lines << QStringLiteral("read %1 %2 v%3").arg(Id()).arg(value).arg(version);
        if (OnRead) OnRead();
    }
    std::function<void()> OnRead;
    void PrefetchStatusTargets() const override { Called("ahead"); }

private:
    void Called(const char* what) const {
        if (!m_journal.alive.contains(this)) m_journal.callsOnFreed << QString::fromLatin1(what);
    }
    TJournal& m_journal;
};

struct StatusDelivery : ::testing::Test {
    TJournal journal;
    TSysObjectList objects;
    void AddProbes(int count) {
        for (int id = 1; id <= count; ++id) {
            auto probe = std::make_unique<TProbe>(journal);
            probe->SetId(id);
            objects.Add(std::move(probe));
        }
    }
    static QByteArray Batch(const QList<qint32>& ids) {
        Link::TStatusBatch batch;
        for (qint32 id : ids) {
            TBufferProtocol status;
            status.WriteInt(id * 10);
            batch.Records.append({id, 3, status.Data()});
        }
        TBufferProtocol body;
        batch.Write(body);
        return body.Data();
    }
    QStringList Reads() const { return journal.lines.filter(QStringLiteral("read ")); }
};

TEST_F(StatusDelivery, EveryRecordReachesItsObjectInOrder) {
    AddProbes(40);
    // Short batches and long ones, whatever the delivery does ahead of the reader.
    for (int count : {0, 1, 7, 8, 9, 16, 17, 40}) {
        journal.lines.clear();
        QList<qint32> ids;
        for (int i = 0; i < count; ++i)
            ids << qint32(count - i); // not in id order, as a flush's changes come
        TBufferProtocol body(Batch(ids));
        DeliverStatusBatch(objects, body);
        QStringList expected;
        for (qint32 id : ids)
            expected << QStringLiteral("read %1 %2 v3").arg(id).arg(id * 10);
        EXPECT_EQ(Reads(), expected) << count << " records";
        EXPECT_EQ(body.Remaining(), 0);
    }
}

// A listener of one record may take away the object of a later one, near the record or far from
// it: the object is called for nothing after that, its record is passed over and the rest arrive.
TEST_F(StatusDelivery, AnObjectTakenAwayByAnEarlierRecordIsNeverCalledAgain) {
    for (const qint32 taken : {4, 5, 8, 12, 20}) {
        SCOPED_TRACE(taken);
        journal = {};
        objects.Clear();
        AddProbes(20);
        static_cast<TProbe*>(objects.FindById(3))->OnRead = [this, taken] {
            objects.Remove(objects.FindById(taken));
        };
        QList<qint32> ids;
        for (qint32 id = 1; id <= 20; ++id)
            ids << id;
        TBufferProtocol body(Batch(ids));
        DeliverStatusBatch(objects, body);
        EXPECT_TRUE(journal.callsOnFreed.isEmpty())
            << journal.callsOnFreed.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(Reads().contains(QStringLiteral("read %1 %2 v3").arg(taken).arg(taken * 10)));
        EXPECT_EQ(Reads().size(), 19);
        EXPECT_EQ(Reads().last(),
                  taken == 20 ? QStringLiteral("read 19 190 v3") : QStringLiteral("read 20 200 v3"));
    }
}

TEST_F(StatusDelivery, RecordsOfUnknownObjectsArePassedOver) {
    AddProbes(3);
    TBufferProtocol body(Batch({2, 99, 1, 100000, 3}));
    DeliverStatusBatch(objects, body);
    EXPECT_EQ(Reads(), QStringList({"read 2 20 v3", "read 1 10 v3", "read 3 30 v3"}));
}

TEST_F(StatusDelivery, ACutBatchAppliesTheRecordsBeforeTheCutThenRaises) {
    AddProbes(30);
    QList<qint32> ids;
    for (qint32 id = 1; id <= 30; ++id)
        ids << id;
    const QByteArray whole = Batch(ids);
    // The 21st record claims more than the batch holds: the look-ahead meets it long before the
    // reader does. Each record: id, version, length (16 bytes), then its Int.
    TBufferProtocol body(whole);
    body.SetPosition(4 + 20 * (16 + 4) + 8);
    body.WriteInt64(1 << 20);
    body.SetPosition(0);
    EXPECT_THROW(DeliverStatusBatch(objects, body), EReadError);
    EXPECT_EQ(Reads().size(), 20);
    EXPECT_EQ(Reads().last(), QStringLiteral("read 20 200 v3"));

    // A count the body cannot hold is refused before anything is read.
    journal.lines.clear();
    TBufferProtocol lying(whole.left(4 + 2 * (16 + 4)));
    EXPECT_THROW(DeliverStatusBatch(objects, lying), EReadError);
    EXPECT_TRUE(journal.lines.isEmpty());
}

} // namespace
