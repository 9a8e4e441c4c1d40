// The network search over the simulated bus, and new objects stored in one batch.
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "service/SimulatedBus.h"

#include <gtest/gtest.h>

namespace {

using Link::Kind;

template <class T> QByteArray BytesOf(const T& payload) {
    TBufferProtocol b;
    payload.Write(b);
    return b.Data();
}

QList<TSearchNetRecord> SearchAll(TBusSearch search) {
    while (search.Step()) {
    }
    return search.Found();
}

} // namespace

TEST(SimulatedBusTest, BothModesFindWhatAnswersAndAnAR716EsBusesStopAtTheirFirstSilence) {
    // An AR716E at 1 with 1, 2 on its first bus and 9, 11 on its second (10 silent); a node at 2;
    // nothing at 3; a node at 4.
    const TSimulatedBus bus(
        {{1, 0, 3}, {1, 1, 33}, {1, 2, 33}, {1, 9, 51}, {1, 11, 51}, {2, 0, 134}, {4, 0, 19}});
    const QList<TSearchNetRecord> firstAnswers{{1, 0, 3}, {1, 1, 33}, {1, 2, 33}, {1, 9, 51}, {2, 0, 134}};
    EXPECT_EQ(SearchAll(TBusSearch(bus, 0, 0)), firstAnswers);
    QList<TSearchNetRecord> range = firstAnswers;
    range.append({4, 0, 19});
    EXPECT_EQ(SearchAll(TBusSearch(bus, 1, 10)), range);
    EXPECT_EQ(SearchAll(TBusSearch(bus, 3, 4)), QList<TSearchNetRecord>({{4, 0, 19}}));

    // Two devices at one address both answer.
    const TSimulatedBus twice({{5, 0, 134}, {5, 0, 33}});
    EXPECT_EQ(twice.Probe(5), QList<TSearchNetRecord>({{5, 0, 134}, {5, 0, 33}}));
}

TEST(SimulatedBusTest, ProgressCountsTheAddressesProbed) {
    TBusSearch range(TSimulatedBus({{3, 0, 33}}), 3, 7);
    EXPECT_EQ(range.ProgressMax(), 5);
    int steps = 0;
    while (range.Step())
        EXPECT_EQ(range.Progress(), ++steps);
    EXPECT_EQ(range.Progress(), 5);
    // Until the first time-out the maximum is the highest address: how far it goes shows at its end.
    TBusSearch first(TSimulatedBus({{1, 0, 33}}), 0, 0);
    EXPECT_EQ(first.ProgressMax(), TSearchNetCommand::HighestAddress);
    EXPECT_TRUE(first.Step());
    EXPECT_FALSE(first.Step());
    EXPECT_EQ(first.Progress(), 2);
}

class SearchNetServiceTest : public TDemoSiteTest {
protected:
    qint32 IdOf(TServiceClient& client, const QString& name) {
        for (const Link::TObjectRecord& r : client.LoadObjects())
            if (r.Name == name) return r.Id;
        ADD_FAILURE() << "no object " << qPrintable(name);
        return 0;
    }

    // The channel's status records until it leaves status 6.
    QList<TCustomChannel*> FollowSearch(TServiceClient& client, qint32 id,
                                        std::vector<std::unique_ptr<TCustomChannel>>& seen) {
        QList<TCustomChannel*> statuses;
        for (;;) {
            Link::TFrame frame;
            if (!client.WaitFor([id](Link::TFrame& f) { return StatusOf(f, id); }, &frame)) {
                ADD_FAILURE() << "no status of channel " << id;
                return statuses;
            }
            for (const Link::TStatusRecord& r : Link::TStatusBatch::Read(frame.Body).Records) {
                if (r.ObjectId != id) continue;
                auto channel = std::make_unique<TCustomChannel>();
                TBufferProtocol status(r.Status);
                channel->ReadStatus(status, r.Version);
                statuses.append(channel.get());
                seen.push_back(std::move(channel));
            }
            if (!statuses.isEmpty() && statuses.last()->Status() != 6) return statuses;
        }
    }

    TSearchNetReply Fetch(TServiceClient& client, qint32 channelId) {
        TServiceClient::TReply reply =
            client.Command(WireNames::Command::SearchNet, BytesOf(TSearchNetCommand{channelId, false, 0, 0}));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        return reply.Ok ? TSearchNetReply::Read(reply.Result) : TSearchNetReply{};
    }
};

TEST_F(SearchNetServiceTest, ARangeSearchShowsStatusSixWithProgressAndFetchesWhatAnswered) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const qint32 channelId = IdOf(*engineer, QStringLiteral("Peamaja COM1"));
    EXPECT_TRUE(Fetch(*engineer, channelId).NoList) << "no search has run";
    TServiceClient::TReply started =
        engineer->Command(WireNames::Command::SearchNet, BytesOf(TSearchNetCommand{channelId, true, 1, 10}));
    ASSERT_TRUE(started.Ok) << qPrintable(started.Message);
    EXPECT_TRUE(TSearchNetReply::Read(started.Result).NoList);
    // The search is in the activity log with the account and the channel.
    QString logged;
    ASSERT_TRUE(engineer->WaitFor([&](Link::TFrame& f) {
        if (f.FrameKind != Kind::LogEvent) return false;
        TBufferProtocol body = f.Body;
        logged = Link::TLogEvent::Read(body).Text;
        return logged.startsWith(QStringLiteral("SearchNet"));
    }));
    EXPECT_EQ(logged, QStringLiteral("SearchNet: Peamaja COM1, addresses 1 to 10 (engineer)"));

    std::vector<std::unique_ptr<TCustomChannel>> seen;
    const QList<TCustomChannel*> statuses = FollowSearch(*engineer, channelId, seen);
    ASSERT_GE(statuses.size(), 3);
    QList<qint32> progress;
    for (const TCustomChannel* c : statuses.mid(0, statuses.size() - 1)) {
        EXPECT_EQ(c->Status(), 6);
        EXPECT_EQ(c->ProgressMax(), 10);
        progress.append(c->Progress());
    }
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.last(), progress.first());
    EXPECT_EQ(statuses.last()->Status(), 3);

    // The configured AR716E at 1 with its doors 1 and 2, a new door 3 on its first bus and 9 on its
    // second; the configured 2 and 3; new ones at 4 and 5, a gap at 6, then 7 and a new AR716E at 8.
    const TSearchNetReply reply = Fetch(*engineer, channelId);
    ASSERT_FALSE(reply.NoList);
    const QList<TSearchNetRecord> expected{{1, 0, 3},   {1, 1, 33}, {1, 2, 33},  {1, 3, 33}, {1, 9, 51},
                                           {2, 0, 134}, {3, 0, 65}, {4, 0, 134}, {5, 0, 33}, {7, 0, 19},
                                           {8, 0, 3},   {8, 1, 33}, {8, 9, 34},  {8, 10, 33}};
    EXPECT_EQ(reply.Records, expected);
}

TEST_F(SearchNetServiceTest, UntilTheFirstTimeOutStopsAtTheFirstGap) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const qint32 channelId = IdOf(*engineer, QStringLiteral("Kontor"));
    ASSERT_TRUE(
        engineer->Command(WireNames::Command::SearchNet, BytesOf(TSearchNetCommand{channelId, true, 0, 0}))
            .Ok);
    std::vector<std::unique_ptr<TCustomChannel>> seen;
    const QList<TCustomChannel*> statuses = FollowSearch(*engineer, channelId, seen);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first()->ProgressMax(), TSearchNetCommand::HighestAddress);
    // Two answers at 2 (the configured AR829E and a new AR721H); 4 is silent, so 5 is never asked.
    EXPECT_EQ(
        Fetch(*engineer, channelId).Records,
        QList<TSearchNetRecord>({{1, 0, 134}, {2, 0, 19}, {2, 0, 33}, {3, 0, 3}, {3, 1, 34}, {3, 2, 33}}));
}

TEST_F(SearchNetServiceTest, ABusyOrDisabledChannelOrAWrongRangeIsRefusedAndUploadCancelStopsTheSearch) {
    m_service.Stop();
    // At the normal pace the search is still running when the next request comes.
    ASSERT_TRUE(m_service.Start(m_site, false, 0.5));
    auto engineer = LogIn(QStringLiteral("engineer"));
    const qint32 channelId = IdOf(*engineer, QStringLiteral("Ladu"));
    const auto search = [&](quint8 first, quint8 last) {
        return engineer->Command(WireNames::Command::SearchNet,
                                 BytesOf(TSearchNetCommand{channelId, true, first, last}));
    };
    for (const auto& [first, last] : {std::pair{0, 5}, {5, 4}, {1, 255}})
        EXPECT_EQ(search(quint8(first), quint8(last)).Message,
                  QStringLiteral("Addresses %1 to %2 are no search range (1 to 254)").arg(first).arg(last));
    ASSERT_TRUE(search(1, 200).Ok);
    EXPECT_EQ(search(1, 2).Message, QStringLiteral("Kanalil \"Ladu\" käib juba otsing"));
    EXPECT_TRUE(Fetch(*engineer, channelId).NoList) << "the search still runs";
    // Nothing else goes to a line while it is searched.
    EXPECT_EQ(
        engineer->Command(WireNames::Command::UploadSettings, BytesOf(TUploadSettingsCommand{-1, channelId}))
            .Message,
        QStringLiteral("Kanalil \"Ladu\" käib otsing"));
    const TServiceClient::TReply upload =
        engineer->Command(WireNames::Command::UploadCancel, BytesOf(TChannelCommand{channelId}));
    ASSERT_TRUE(upload.Ok) << qPrintable(upload.Message);
    std::vector<std::unique_ptr<TCustomChannel>> seen;
    const QList<TCustomChannel*> statuses = FollowSearch(*engineer, channelId, seen);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last()->Status(), 3);
    // What was found before the cancel is there to fetch.
    EXPECT_FALSE(Fetch(*engineer, channelId).NoList);

    // A channel sending data is busy.
    ASSERT_TRUE(
        engineer->Command(WireNames::Command::UploadSettings, BytesOf(TUploadSettingsCommand{-1, channelId}))
            .Ok);
    EXPECT_EQ(search(0, 0).Message, QStringLiteral("Kanal \"Ladu\" on hõivatud: sinna saadetakse andmeid"));
    ASSERT_TRUE(engineer->Command(WireNames::Command::UploadCancel, BytesOf(TChannelCommand{channelId})).Ok);

    // A disabled channel is not searched.
    auto admin = LogIn(QStringLiteral("admin"));
    for (Link::TObjectRecord r : admin->LoadObjects())
        if (r.Id == channelId) {
            r.Enabled = false;
            ASSERT_TRUE(admin->Store(SysObjectAction::Changed, r).Ok);
        }
    EXPECT_EQ(search(0, 0).Message, QStringLiteral("Kanal \"Ladu\" on välja lülitatud: seda ei saa otsida"));
}

TEST_F(SearchNetServiceTest, NewObjectsAreStoredInOneTransactionWithTheirMastersFromTheBatch) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const QList<Link::TObjectRecord> records = engineer->LoadObjects();
    Link::TObjectRecord controller, door;
    for (const Link::TObjectRecord& r : records) {
        if (r.Name == QLatin1String("Lao kontroller")) controller = r;
        if (r.Name == QLatin1String("Lao kontori uks")) door = r;
    }
    ASSERT_TRUE(controller.Id > 0 && door.Id > 0);
    const auto nodeRecord = [](Link::TObjectRecord r, const QString& name, qint32 placeHolder, quint8 index,
                               const Variant& master) {
        TTypedNode node;
        TBufferProtocol params(r.Params);
        node.ReadParams(params);
        node.SetIndex(index);
        node.SetMasterId(master);
        TBufferProtocol written;
        node.WriteParams(written);
        r.Params = written.Data();
        r.Id = placeHolder;
        r.Name = name;
        r.Revision = 0;
        return r;
    };
    const Link::TObjectRecord newController =
        nodeRecord(controller, QStringLiteral("Kontroller 8"), -1, 8, Variant());
    const Link::TObjectRecord newDoor = nodeRecord(door, QStringLiteral("Uks 8-1"), -2, 1, Variant(-1));

    // A refusal of the second leaves nothing of the first.
    TServiceClient::TReply refused = engineer->Call(Link::TStoreObjectsRequest{
        {newController, nodeRecord(door, QStringLiteral("Kontroller 8"), -2, 1, Variant(-1))}});
    EXPECT_FALSE(refused.Ok);
    // A master that is no earlier place holder is refused.
    refused = engineer->Call(
        Link::TStoreObjectsRequest{{nodeRecord(door, QStringLiteral("Uks 9"), -1, 2, Variant(-5))}});
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE(refused.Message.contains(QStringLiteral("no earlier object"))) << qPrintable(refused.Message);
    EXPECT_EQ(engineer->LoadObjects().size(), records.size());

    // One reply names both as stored, the door under the new controller.
    TServiceClient::TReply stored = engineer->Call(Link::TStoreObjectsRequest{{newController, newDoor}});
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    const QList<Link::TObjectRecord> reply = Link::TObjectList::Read(stored.Result).Records;
    ASSERT_EQ(reply.size(), 2);
    EXPECT_GT(reply[0].Id, 0);
    EXPECT_NE(reply[0].Id, reply[1].Id);
    EXPECT_EQ(reply[1].Revision, 1);
    TTypedNode storedDoor;
    TBufferProtocol params(reply[1].Params);
    storedDoor.ReadParams(params);
    EXPECT_EQ(storedDoor.MasterId().ToInt(), reply[0].Id);
    EXPECT_EQ(engineer->LoadObjects().size(), records.size() + 2);

    // Storing is a writer's.
    auto operatorClient = LogIn(QStringLiteral("operator"));
    const TServiceClient::TReply denied = operatorClient->Call(
        Link::TStoreObjectsRequest{{nodeRecord(door, QStringLiteral("Uks 9"), -1, 2, Variant())}});
    EXPECT_EQ(denied.Message, QStringLiteral("Puudub õigus: süsteemi objektid"));
}
