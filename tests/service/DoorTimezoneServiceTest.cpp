/*
 * Sends door timezone commands to a running service and checks that the record and its flags are
 * stored, refused or uploaded. Two record sizes are in play, 112 and 384 bytes, and the door
 * decides which one it takes. The tests read a node from the object list, build a payload with its
 * id and compare what a later read brings, in one case after a restart. The upload test follows
 * the status records of the door's channel instead.
 */
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/WireNames.h"
#include "model/AccessCommon.h"
#include "model/DoorTimezone.h"
#include "model/ParamsRecords.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Link::Kind;

class DoorTimezoneServiceTest : public TDemoSiteTest {
protected:
    // Rebuilds a node from its record and hands it to the caller. It is a copy: a later change at
    // the service doesn't reach it, so a test can hold the state from before a command against a
    // new read. A missing name gives null, which callers check before use.
    static std::unique_ptr<TTypedNode> NodeNamed(TServiceClient& client, const QString& name) {
        for (const Link::TObjectRecord& r : client.LoadObjects())
            if (r.Name == name) {
                auto node = std::make_unique<TTypedNode>();
                TBufferProtocol params(r.Params);
                node->ReadParams(params);
                node->SetId(r.Id);
                node->SetName(r.Name);
                return node;
            }
        ADD_FAILURE() << "no node " << qPrintable(name);
        return nullptr;
    }

    // Takes the record as plain bytes of any length, so a test can also send one of the wrong
    // size.
    static QByteArray Payload(qint32 nodeId, bool autoOpen, bool firstCard, bool upload,
                              const QByteArray& record) {
        TDoorTimezoneCommand command{nodeId, autoOpen, firstCard, upload, record};
        TBufferProtocol b;
        command.Write(b);
        return b.Data();
    }

    // The same hours for every day, in the bytes the command carries. Times are parts of a day:
    // 0.5 to 0.75 is 12:00 to 18:00.
    static QByteArray StdRecord(TDateTime from, TDateTime to) {
        TMemoryStream s;
        TStdTimezone::EveryDay(from, to).Write(s);
        return s.Data();
    }
};

TEST_F(DoorTimezoneServiceTest, StoredTimezonesAndFlagsComeBackAfterARestartForBothFamilies) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // Logged in before the command is sent, so that it is connected when the change is announced.
    auto watcher = LogIn(QStringLiteral("viewer"));
    const auto std721 = NodeNamed(*engineer, QStringLiteral("Fuajee uks"));
    const auto ar725 = NodeNamed(*engineer, QStringLiteral("Peauks"));
    ASSERT_TRUE(std721 && ar725);

    const QByteArray stdRecord = StdRecord(DateTimeUtil::EncodeTime(8, 0), DateTimeUtil::EncodeTime(17, 0));
    TServiceClient::TReply reply = engineer->Command(WireNames::Command::SetDoorTimezone,
                                                     Payload(std721->Id(), true, false, false, stdRecord));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    // The other host is told of the changed node.
    Link::TFrame frame;
    ASSERT_TRUE(watcher->WaitFor(
        [&](Link::TFrame& f) {
            return f.FrameKind == Kind::ObjectChanged &&
                   Link::TObjectChanged::Read(f.Body).Record.Id == std721->Id();
        },
        &frame));

    // Starts as zeros at full size, and the steps below overwrite its first 18 bytes.
    QByteArray table(TDoorTimezoneCommand::Ar725ERecordSize, '\0');
    TMemoryStream entry;
    entry.WriteDateTime(DateTimeUtil::EncodeTime(7, 30));
    entry.WriteDateTime(DateTimeUtil::EncodeTime(16, 30));
    // The two times fill the first 16 bytes. Replacing 16 bytes with 16 keeps the record at its
    // size, which the command checks.
    table.replace(0, 16, entry.Data());
    // The cast is needed because 0x9F is above 127 and doesn't fit a signed char.
    table[16] = char(0x9F);
    table[17] = 0x03;
    reply = engineer->Command(WireNames::Command::SetDoorTimezone,
                              Payload(ar725->Id(), false, true, false, table));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);

    // The clients go first, then the service stops. After the new start the values can only come
    // from the stored site, not from the memory of the earlier run.
    engineer.reset();
    watcher.reset();
    m_service.Stop();
    ASSERT_TRUE(m_service.Start(m_site, false));
    auto again = LogIn(QStringLiteral("engineer"));

    const auto reloaded721 = NodeNamed(*again, QStringLiteral("Fuajee uks"));
    // The properties belong to the node, so reloaded721 must stay alive while door is used.
    auto* door = dynamic_cast<TDoorProperties*>(reloaded721->Properties());
    ASSERT_NE(door, nullptr);
    TMemoryStream written;
    door->GetAutoOpenTimezone().Write(written);
    EXPECT_EQ(written.Data(), stdRecord);
    // The two flags are read from the door's parameter block, apart from the timezone record. The
    // command set the first and cleared the second.
    TParams721 params;
    ASSERT_TRUE(Read721Params(*door, params));
    EXPECT_TRUE(params.AutoOpenEnabled());
    EXPECT_FALSE(params.OpenAfterFirstCard());

    const auto reloaded725 = NodeNamed(*again, QStringLiteral("Peauks"));
    auto* props725 = dynamic_cast<TAr725EProperties*>(reloaded725->Properties());
    ASSERT_NE(props725, nullptr);
    // Compares the whole table, zeros included, so a byte changed in any entry would show.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(props725->GetTimezoneTable().data()),
                         TDoorTimezoneCommand::Ar725ERecordSize),
              table);
    EXPECT_FALSE(props725->AutoOpenEnabled());
    // Waiting for the first card is the block's "open at once" cleared.
    EXPECT_FALSE(props725->OpenByTimezoneAtOnce());
}

TEST_F(DoorTimezoneServiceTest, WrongRecordsNonDoorsAndViewersAreRefusedAndNothingIsStored) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto viewer = LogIn(QStringLiteral("viewer"));
    const auto std721 = NodeNamed(*engineer, QStringLiteral("Fuajee uks"));
    const auto ar725 = NodeNamed(*engineer, QStringLiteral("Peauks"));
    const auto master = NodeNamed(*engineer, QStringLiteral("Peamaja kontroller"));
    ASSERT_TRUE(std721 && ar725 && master);
    const QByteArray stdRecord = StdRecord(0.5, 0.75);
    const QByteArray table(TDoorTimezoneCommand::Ar725ERecordSize, '\0');
    // One thing is wrong in each case: the other family's record in both directions, a record one
    // byte short, a node that is no door, and an account without the right. The last two carry a
    // record of the proper size, so size can't be the cause.
    const struct {
        TServiceClient* Client;
        QByteArray Payload;
        QString Refusal;
    } cases[] = {
        {engineer.get(), Payload(std721->Id(), true, true, false, table),
         QStringLiteral("Ukse \"Fuajee uks\" ajatsooni kirje peab olema 112 baiti, saadeti 384 baiti")},
        {engineer.get(), Payload(ar725->Id(), true, true, false, stdRecord),
         QStringLiteral("Ukse \"Peauks\" ajatsooni kirje peab olema 384 baiti, saadeti 112 baiti")},
        {engineer.get(), Payload(std721->Id(), true, true, false, stdRecord.left(111)),
         QStringLiteral("Ukse \"Fuajee uks\" ajatsooni kirje peab olema 112 baiti, saadeti 111 baiti")},
        {engineer.get(), Payload(master->Id(), true, true, false, stdRecord),
         QStringLiteral("Sõlmel \"Peamaja kontroller\" ei ole ukse ajatsooni")},
        {viewer.get(), Payload(std721->Id(), true, true, false, stdRecord),
         QStringLiteral("Puudub õigus: ukse ajatsooni muutmine")},
    };
    for (const auto& c : cases) {
        const TServiceClient::TReply reply =
            c.Client->Command(WireNames::Command::SetDoorTimezone, c.Payload);
        EXPECT_FALSE(reply.Ok);
        EXPECT_EQ(reply.Message, c.Refusal);
    }
    const auto after = NodeNamed(*engineer, QStringLiteral("Fuajee uks"));
    TMemoryStream before, now;
    // std721 was read before the refused commands and after was read behind them; equal bytes mean
    // none of them left a trace.
    dynamic_cast<TDoorProperties*>(std721->Properties())->GetAutoOpenTimezone().Write(before);
    dynamic_cast<TDoorProperties*>(after->Properties())->GetAutoOpenTimezone().Write(now);
    EXPECT_EQ(now.Data(), before.Data());
}

TEST_F(DoorTimezoneServiceTest, WithTheUploadFlagTheChannelUploadsThenWorksAgain) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const auto door = NodeNamed(*engineer, QStringLiteral("Serveriruum"));
    ASSERT_TRUE(door);
    ASSERT_TRUE(engineer
                    ->Command(WireNames::Command::SetDoorTimezone,
                              Payload(door->Id(), true, true, true, StdRecord(0.25, 0.5)))
                    .Ok);
    // One object takes in each status in turn, so it holds the channel's latest state.
    TCustomChannel channel;
    QList<int> statuses;
    // Below any real progress, so a first report of 0 passes.
    qint32 lastProgress = -1;
    qint32 progressMax = 0;
    // One turn takes one frame that names the door's channel. The loop goes on while the status is
    // 5 and until two have been seen, so a single report can't end it. Should the reports stop,
    // the wait fails and the assertion leaves the test.
    do {
        Link::TFrame frame;
        ASSERT_TRUE(engineer->WaitFor(
            [&](Link::TFrame& f) {
                if (f.FrameKind != Kind::Status) return false;
                for (const Link::TStatusRecord& r : Link::TStatusBatch::Read(f.Body).Records)
                    if (r.ObjectId == door->ChannelId()) return true;
                return false;
            },
            &frame));
        for (const Link::TStatusRecord& r : Link::TStatusBatch::Read(frame.Body).Records)
            if (r.ObjectId == door->ChannelId()) {
                TBufferProtocol status(r.Status);
                channel.ReadStatus(status, r.Version);
            }
        statuses << channel.Status();
        if (channel.Status() == 5) {
            // Progress may stand still between two reports but not go back.
            EXPECT_GE(channel.Progress(), lastProgress);
            lastProgress = channel.Progress();
            progressMax = channel.ProgressMax();
        }
    } while (channel.Status() == 5 || statuses.size() < 2);
    // The upload has to show first, and the channel must end in 3 rather than in some other status
    // that also stops the loop.
    EXPECT_EQ(statuses.first(), 5);
    EXPECT_EQ(statuses.last(), 3);
    EXPECT_GT(progressMax, 0);
}

} // namespace
