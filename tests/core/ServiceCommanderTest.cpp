#include "core/ServiceCommander.h"
#include "core/AccessInfo.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

namespace {
struct TFakeTransport : IServiceTransport {
    QString lastName;
    QByteArray lastPayload;
    QByteArray reply;
    QList<Variant> lastParams;
    QByteArray ExecuteCommand(const QString& name, const QByteArray& payload) override {
        lastName = name;
        lastPayload = payload;
        if (name == QLatin1String("Refused")) throw EVeskoraReplyError(QStringLiteral("no"));
        return reply;
    }
    QByteArray Query(const QString& name, const QList<Variant>& params) override {
        lastName = name;
        lastParams = params;
        return reply;
    }
};
} // namespace

TEST(ServiceCommander, CommandCarriesPayloadAndReplyAndIsFinishedOnFailure) {
    TFakeTransport transport;
    TBufferProtocol r;
    r.WriteSmallInt(7);
    transport.reply = r.Data();
    TServiceCommander commander(&transport);

    TServiceCommand* c = commander.StartCommand(QStringLiteral("GeneratePin"));
    c->Payload().WriteInt(-1);
    TBufferProtocol& reply = commander.ExecuteCommand(c);
    EXPECT_EQ(reply.ReadSmallInt(), 7);
    EXPECT_EQ(transport.lastName, QStringLiteral("GeneratePin"));
    EXPECT_EQ(transport.lastPayload.toHex(), QByteArray("ffffffff"));
    EXPECT_THROW(commander.ExecuteCommand(c), EBugCheckError);
    commander.FinishCommand(c);
    EXPECT_EQ(commander.OpenCommands(), 0);

    TServiceCommand* refused = commander.StartCommand(QStringLiteral("Refused"));
    EXPECT_THROW(commander.ExecuteCommand(refused), EVeskoraReplyError);
    commander.FinishCommand(refused);
    EXPECT_EQ(commander.OpenCommands(), 0);

    TServiceCommander offline;
    TServiceCommand* c2 = offline.StartCommand(QStringLiteral("X"));
    EXPECT_THROW(offline.ExecuteCommand(c2), EVeskoraReplyError);
    offline.FinishCommand(c2);
}

TEST(ServiceCommander, QueryReplyIsReadAsRowsAndColumns) {
    TFakeTransport transport;
    TQueryResult table{2, 2, {Variant(1), Variant("a"), Variant(2), Variant::Null()}};
    TBufferProtocol r;
    table.Write(r);
    transport.reply = r.Data();
    TServiceCommander commander(&transport);
    TBufferProtocol reply = commander.Query(QStringLiteral("Find user by card"), {Variant("123")});
    EXPECT_EQ(transport.lastParams.size(), 1);
    const TQueryResult read = TQueryResult::Read(reply);
    EXPECT_EQ(read.Rows, 2);
    EXPECT_TRUE(read.Value(1, 0) == Variant(2));
    EXPECT_TRUE(read.Value(1, 1).IsNull());

    for (const char* hex : {"ffffffff01000000", "ffffff7fffffff7f00", "0100000001000000"}) {
        SCOPED_TRACE(hex);
        TBufferProtocol bad(QByteArray::fromHex(hex));
        EXPECT_THROW(TQueryResult::Read(bad), EReadError);
    }
}

TEST(AccessInfo, UnlistedNamesAreClosedAndTheTableTravels) {
    TAccessInfo info;
    info.SetClass(TAccessInfo::Kind::Command, 1, QStringLiteral("SetDoorTimezone"), 3);
    info.SetClass(TAccessInfo::Kind::TableRead, 0, QStringLiteral("Users"), 1);
    EXPECT_EQ(info.CommandClass(1, QStringLiteral("SetDoorTimezone")), 3);
    EXPECT_EQ(info.CommandClass(0, QStringLiteral("SetDoorTimezone")), TAccessInfo::NoAccess);
    EXPECT_EQ(info.TableWriteClass(0, QStringLiteral("Users")), TAccessInfo::NoAccess);
    EXPECT_TRUE(info.Allows(TAccessInfo::Kind::Command, 1, QStringLiteral("SetDoorTimezone"), 3));
    EXPECT_FALSE(info.Allows(TAccessInfo::Kind::Command, 1, QStringLiteral("SetDoorTimezone"), 2));
    EXPECT_FALSE(info.Allows(TAccessInfo::Kind::Command, 1, QStringLiteral("Other"), 255));

    TBufferProtocol b;
    info.Write(b);
    b.Rewind();
    TAccessInfo copy;
    copy.Read(b);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.TableReadClass(0, QStringLiteral("Users")), 1);

    TBufferProtocol bad(QByteArray::fromHex("0000ff7f"));
    EXPECT_THROW(copy.Read(bad), EReadError);
    EXPECT_EQ(copy.Count(), 2); // a refused table leaves the old one
}
