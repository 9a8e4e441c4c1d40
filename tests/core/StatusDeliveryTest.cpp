#include "core/StatusDelivery.h"
#include "core/BufferProtocol.h"
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"
#include "core/SysObjectList.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Records what the delivery asks of it, in one journal shared by all objects.
struct TJournal {
    QStringList lines;
};

class TProbe : public TCustomSysObject {
public:
    explicit TProbe(TJournal& journal) : m_journal(journal) {}
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TProbe>(m_journal);
    }
    QString ClassObjectType() const override { return QStringLiteral("Probe"); }
    void ReadStatus(TBufferProtocol& b, int version) override {
        const int value = b.ReadInt();
        EXPECT_EQ(b.Remaining(), 0) << "the view ends with the record";
        m_journal.lines << QStringLiteral("read %1 %2 v%3").arg(Id()).arg(value).arg(version);
        if (OnRead) OnRead();
    }
    std::function<void()> OnRead;
    void PrefetchStatusTargets() const override { m_journal.lines << QStringLiteral("ahead %1").arg(Id()); }

private:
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

TEST_F(StatusDelivery, EveryRecordReachesItsObjectInOrderAfterTheObjectWasAskedAhead) {
    AddProbes(40);
    // Short batches end before the look-ahead is full; long ones run past it.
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
        for (qint32 id : ids) {
            const qsizetype ahead = journal.lines.indexOf(QStringLiteral("ahead %1").arg(id));
            const qsizetype read =
                journal.lines.indexOf(QStringLiteral("read %1 %2 v3").arg(id).arg(id * 10));
            EXPECT_GE(ahead, 0) << "object " << id << " of " << count << " was not asked ahead";
            EXPECT_LT(ahead, read) << "object " << id << " of " << count;
        }
        EXPECT_EQ(body.Remaining(), 0);
    }
}

// A listener of one record may take away the object of a later one: the look-ahead, which met
// the later record already, asks it for nothing after that (and its record is passed over).
TEST_F(StatusDelivery, AnObjectTakenAwayByAnEarlierRecordIsNotAskedAhead) {
    AddProbes(20);
    static_cast<TProbe*>(objects.FindById(3))->OnRead = [this] { objects.Remove(objects.FindById(12)); };
    QList<qint32> ids;
    for (qint32 id = 1; id <= 20; ++id)
        ids << id;
    TBufferProtocol body(Batch(ids));
    DeliverStatusBatch(objects, body);
    const qsizetype removed = journal.lines.indexOf(QStringLiteral("read 3 30 v3"));
    ASSERT_GE(removed, 0);
    EXPECT_FALSE(journal.lines.mid(removed).contains(QStringLiteral("ahead 12")));
    EXPECT_FALSE(Reads().contains(QStringLiteral("read 12 120 v3")));
    EXPECT_EQ(Reads().size(), 19);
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
