#include "PluginFixture.h"

#include "core/Exceptions.h"
#include "users/MergeObjects.h"

namespace {

template <class T> QByteArray BytesOf(const T& reply) {
    TBufferProtocol b;
    reply.Write(b);
    return b.Data();
}

} // namespace

class TCommandsTest : public TPluginTest {
protected:
    void SetUp() override {
        TPluginTest::SetUp();
        GoOnline({QStringLiteral("UploadUser"), QStringLiteral("UploadUsers"), QStringLiteral("SetDoorState"),
                  QStringLiteral("SetAllDoorsState"), QStringLiteral("GeneratePin")});
        TMemTable& users = host.Users();
        users.Open();
        users.Append();
        // The appended row stays current after Post, so bbUploadUser has user 42 to send.
        users.SetValue(QStringLiteral("ID"), qint64(42));
        users.Post();
    }
};

TEST_F(TCommandsTest, UploadUserAsksAgainOnlyWhenTheServiceHasSomethingToSay) {
    int sends = 0;
    host.Service().OnCommand(QStringLiteral("UploadUser"), [&](const QByteArray&) {
        ++sends;
        return sends == 1 ? BytesOf(TUploadUserReply{false, true, QStringLiteral("Sõlm 3 ei vasta")})
                          : BytesOf(TUploadUserReply{true, false, {}});
    });
    host.ExpectTaskDialog(QStringLiteral("Esineb vea olekuid"), TaskResult::Yes);
    MergeObjects()->Item(QStringLiteral("bbUploadUser"))->Click();
    ASSERT_EQ(host.Service().Count(QStringLiteral("UploadUser")), 2);
    EXPECT_EQ(host.TaskDialogs().last().Text, QStringLiteral("Sõlm 3 ei vasta\r\nKas jätkata laadimist?"));
    TBufferProtocol first = host.Service().Payload(0);
    const TUploadUserCommand firstCommand = TUploadUserCommand::Read(first);
    EXPECT_EQ(firstCommand.UserId, 42);
    EXPECT_FALSE(firstCommand.Force);
    TBufferProtocol second = host.Service().Payload(1);
    const TUploadUserCommand secondCommand = TUploadUserCommand::Read(second);
    EXPECT_EQ(secondCommand.UserId, 42);
    EXPECT_TRUE(secondCommand.Force);

    // A false result without text counts as success: no question.
    host.Service().Clear();
    sends = 1;
    MergeObjects()->Item(QStringLiteral("bbUploadUser"))->Click();
    EXPECT_EQ(host.Service().Count(QStringLiteral("UploadUser")), 1);
}

TEST_F(TCommandsTest, UploadAllAsksFirstAndNoSendsNothingFurther) {
    host.Service().OnCommand(QStringLiteral("UploadUsers"), [](const QByteArray&) {
        return BytesOf(TUploadUsersReply{false, QStringLiteral("viga")});
    });
    host.ExpectTaskDialog(QStringLiteral("Lae kõik kasutajad"), TaskResult::Yes);
    host.ExpectTaskDialog(QStringLiteral("Esineb vea olekuid"), TaskResult::No);
    MergeObjects()->Item(QStringLiteral("bbUploadUsersAll"))->Click();
    ASSERT_EQ(host.Service().Count(QStringLiteral("UploadUsers")), 1);
    EXPECT_EQ(host.Service().Payload(0).Data().toHex(), QByteArray("ffffffff0000000000"));

    host.ExpectTaskDialog(QStringLiteral("Lae kõik kasutajad"), TaskResult::No);
    MergeObjects()->Item(QStringLiteral("bbUploadUsersAll"))->Click();
    EXPECT_EQ(host.Service().Count(QStringLiteral("UploadUsers")), 1); // a silent abort
    EXPECT_TRUE(host.Errors().isEmpty());
}

TEST_F(TCommandsTest, RefusalIsShownAndTheCommandFinished) {
    host.Service().OnCommand(QStringLiteral("UploadUser"), [](const QByteArray&) -> QByteArray {
        throw EVeskoraReplyError(QStringLiteral("Teenus keeldus"));
    });
    MergeObjects()->Item(QStringLiteral("bbUploadUser"))->Click();
    // The refusal has to end as one error with the exception's own text, and the command has to be
    // closed on that path too, or OpenCommands would stay above zero.
    EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("Teenus keeldus")});
    EXPECT_EQ(plugin->Commander().OpenCommands(), 0);
}

TEST_F(TCommandsTest, DoorCommandPayloads) {
    host.Service().OnCommand(QStringLiteral("GeneratePin"),
                             [](const QByteArray&) { return BytesOf(TGeneratePinReply{7}); });
    EXPECT_EQ(plugin->GeneratePin(), QStringLiteral("0007"));
    plugin->SetDoorState(10, 0, 15);
    plugin->SetAllDoorsState(3, 0, false);
    plugin->SetAllDoorsState(3, 0, true);
    plugin->CancelUpload(-1);
    const auto& c = host.Service().Calls();
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(c[1].Name, QStringLiteral("SetDoorState"));
    EXPECT_EQ(c[1].Payload.toHex(), QByteArray("0a000000"
                                               "00"
                                               "03"
                                               "0f000000"));
    EXPECT_EQ(c[2].Payload.toHex(), QByteArray("03"
                                               "03"
                                               "00000000"
                                               "00"));
    EXPECT_EQ(c[3].Payload.toHex(), QByteArray("03"
                                               "03"
                                               "00000000"
                                               "01"));
    EXPECT_EQ(c[4].Name, QStringLiteral("UploadCancel"));
    EXPECT_EQ(c[4].Payload.toHex(), QByteArray("ffffffff"));
}

TEST_F(TCommandsTest, DoorTimezoneCommandCarriesTheFlagsAndTheRecord) {
    host.LoadObjects(QList<TObjectRecord>{Channel(1, QStringLiteral("K1")),
                                          Node(10, QStringLiteral("Uks"), 1, QStringLiteral("AR716E"), 1)});
    const QByteArray record(112, '\x01');
    NodeById(10)->SetDoorTimezone(true, false, true, record);
    ASSERT_EQ(host.Service().Count(QStringLiteral("SetDoorTimezone")), 1);
    // Node 10 in four bytes, the three flags as 01 00 01 in argument order, then the 112 record
    // bytes as given with no length before them: 119 bytes in all.
    EXPECT_EQ(host.Service().Payload(0).Data(), QByteArray::fromHex("0a000000010001") + record);
}

TEST_F(TCommandsTest, NamedSendersWriteTheirParametersInOrder) {
    plugin->SendUploadSettings(21, 1);
    plugin->SendUploadGroups(1, 10);
    plugin->SendUploadHolidays(3);
    plugin->SendNodeUtilities(20, NodeUtility::FactoryReset);
    const struct {
        const char* command;
        const char* payload;
    } expected[] = {
        {"UploadSettings", "15000000"
                           "01000000"},
        {"UploadGroups", "01000000"
                         "0a000000"},
        {"UploadHolidays", "03000000"},
        {"NodeUtilities", "14000000"
                          "02"},
    };
    const auto& calls = host.Service().Calls();
    // Fatal on a mismatch, because the loop indexes expected by the position of each call.
    ASSERT_EQ(calls.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].Name, QString::fromLatin1(expected[i].command));
        EXPECT_EQ(calls[i].Payload.toHex(), QByteArray(expected[i].payload)) << expected[i].command;
    }
    EXPECT_EQ(plugin->Commander().OpenCommands(), 0);
}

// The uploads' requests and the replies the plug-in reads, as bytes worked out from their layouts.
TEST_F(TCommandsTest, UploadRequestsAndRepliesAreTheBytesOfTheirLayouts) {
    const struct {
        const char* Case;
        QByteArray Reply;
        int Sends; // 2 when the reply is a refusal with a text, which asks to go on
    } userReplies[] = {
        {"loaded",
         QByteArray::fromHex("01"   /* Boolean loaded */
                             "00"), /* Boolean with a text: false */
         1},
        {"refused without a text counts as loaded", QByteArray::fromHex("00 00"), 1},
        {"refused with a text",
         QByteArray::fromHex("00"              /* Boolean loaded: false */
                             "01"              /* Boolean with a text */
                             "02000000 6e6f"), /* String "no" */
         2},
    };
    for (const auto& c : userReplies) {
        SCOPED_TRACE(c.Case);
        host.Service().Clear();
        host.Service().OnCommand(QStringLiteral("UploadUser"), [&](const QByteArray&) { return c.Reply; });
        if (c.Sends == 2) host.ExpectTaskDialog(QStringLiteral("Esineb vea olekuid"), TaskResult::Yes);
        plugin->UploadSelectedUser();
        ASSERT_EQ(host.Service().Count(QStringLiteral("UploadUser")), c.Sends);
        EXPECT_EQ(host.Service().Calls()[0].Payload.toHex(' '),
                  QByteArray("2a 00 00 00 00 00 00 00" /* user 42 */
                             " 00"));                  /* force: false */
        if (c.Sends == 2) {
            EXPECT_EQ(host.TaskDialogs().last().Text, QStringLiteral("no\r\nKas jätkata laadimist?"));
            EXPECT_EQ(host.Service().Calls()[1].Payload.toHex(' '), QByteArray("2a 00 00 00 00 00 00 00 01"));
        }
    }

    host.Service().Clear();
    host.Service().OnCommand(QStringLiteral("UploadUsers"), [](const QByteArray&) {
        return QByteArray::fromHex("00"                /* Boolean loaded: false */
                                   "03000000 6f6b3f"); /* String "ok?" */
    });
    host.ExpectTaskDialog(QStringLiteral("Esineb vea olekuid"), TaskResult::Yes);
    plugin->UploadAllUsers();
    ASSERT_EQ(host.Service().Count(QStringLiteral("UploadUsers")), 2);
    EXPECT_EQ(host.TaskDialogs().last().Text, QStringLiteral("ok?\r\nKas jätkata laadimist?"));
    EXPECT_EQ(host.Service().Calls()[1].Payload.toHex(' '), QByteArray("ff ff ff ff" /* Int channel: all */
                                                                       " 01"         /* Boolean force */
                                                                       " 00 00 00 00")); /* Int node: none */

    host.Service().OnCommand(QStringLiteral("GeneratePin"), [](const QByteArray&) {
        return QByteArray::fromHex("d204" /* SmallInt 1234 */);
    });
    EXPECT_EQ(plugin->GeneratePin(), QStringLiteral("1234"));
    EXPECT_TRUE(host.Service().Payload(QStringLiteral("GeneratePin")).Data().isEmpty());
    EXPECT_EQ(plugin->Commander().OpenCommands(), 0);
}
