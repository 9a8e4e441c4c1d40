/*
 * Sends the controller utilities command to a running demo service and checks the replies, the
 * stored objects, the activity log and the site file. The payload helpers write a header with the
 * channel and the utility, then the fields, and a logged-in client sends the bytes. The effect is
 * read back through the client's object list, or straight from the site file once the service has
 * stopped. LogTexts stops the service itself, so work through a client has to come before it or
 * after a new start.
 */
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "model/NodeProperties.h"
#include "model/ParamsRecords.h"
#include "model/ServiceInfo.h"
#include "model/SoyalConst.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using Link::Kind;

// Sixteen bytes as upper-case hex pairs joined by dashes. The case matters: the refusal test sends
// the same key through toLower() and expects an error.
const QString Key = QStringLiteral("01-23-45-67-89-AB-CD-EF-FE-DC-BA-98-76-54-32-10");

// The header goes in before the fields, as the two share one buffer with nothing between them to
// mark where the fields begin.
QByteArray DesfirePayload(qint32 channelId, const TDesfireSetupFields& fields) {
    TBufferProtocol b;
    TNodeUtilitiesCommand{channelId, NodeUtility::DesfireSetup}.Write(b);
    fields.Write(b);
    return b.Data();
}

QByteArray PasswordsPayload(qint32 channelId, const TChangePasswordsFields& fields) {
    TBufferProtocol b;
    TNodeUtilitiesCommand{channelId, NodeUtility::ChangePasswords}.Write(b);
    fields.Write(b);
    return b.Data();
}

// A code is sent with this bit set to ask for a change, so Change | 42u means "set 42" while a
// plain 0 leaves that password alone.
constexpr quint32 Change = TChangePasswordsFields::ChangeBit;

class NodeUtilitiesServiceTest : public TDemoSiteTest {
protected:
    // The first object with the name wins. A missing name only records a failure and gives a
    // default record, so the test runs on and later checks may fail as well.
    static Link::TObjectRecord RecordNamed(TServiceClient& client, const QString& name) {
        for (const Link::TObjectRecord& r : client.LoadObjects())
            if (r.Name == name) return r;
        ADD_FAILURE() << "no object " << qPrintable(name);
        return {};
    }

    // The codes a controller's stored settings hold: master, arming, duress (0 where it keeps none).
    static std::array<quint32, 3> Codes(const Link::TObjectRecord& record) {
        TTypedNode node;
        TBufferProtocol params(record.Params);
        node.ReadParams(params);
        TNodeProperties* properties = node.Properties();
        // The AR725-E is recognised by its own properties class, so it is tried before the rest,
        // which are told apart by editor kind. Whatever is neither that nor an E829 is read with
        // the 721 parameters.
        if (auto* ar725 = dynamic_cast<TAr725EProperties*>(properties))
            return {ar725->MasterPassword(), ar725->ArmingPassword(), ar725->DuressCode()};
        if (PropertyEditorOf(node.NodeType()) == TPropertyEditorKind::E829) {
            TParams829 p;
            EXPECT_TRUE(Read829Params(*properties, p));
            return {p.MasterPassword(), p.ArmingPassword(), 0};
        }
        TParams721 p;
        EXPECT_TRUE(Read721Params(*properties, p));
        return {p.MasterPassword(), p.ArmingPassword(), p.DuressCode()};
    }

    static TServiceInfo NextInfo(TServiceClient& client) {
        Link::TFrame frame;
        // Frames of other kinds do not satisfy the wait. If no matching frame comes, the
        // expectation fails without leaving the function, and the decoding below works on an empty
        // frame.
        EXPECT_TRUE(client.WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ServiceInfo; }, &frame));
        return TServiceInfo::Decode(Link::TServiceInfoMessage::Read(frame.Body).Record);
    }

    // The activity log's texts as the site file keeps them, once the service has stopped.
    QStringList LogTexts() {
        m_service.Stop();
        TSiteStore store(m_site);
        QStringList texts;
        // At most 1000 events are fetched, so a test that counts log lines has to stay below that.
        for (const Link::TLogEvent& e : store.LatestEvents(1000))
            texts << e.Text;
        return texts;
    }
};

TEST_F(NodeUtilitiesServiceTest, PasswordsForAllChannelsReachEveryControllerAndBecomeTheSitesMasterCode) {
    auto admin = LogIn(QStringLiteral("admin"));
    // The viewer is connected before the command is sent, so that it too is there to receive the
    // service information that follows the change.
    auto viewer = LogIn(QStringLiteral("viewer"));
    // A disabled line is reported, not written to.
    Link::TObjectRecord office = RecordNamed(*admin, QStringLiteral("Kontor"));
    office.Enabled = false;
    ASSERT_TRUE(admin->Store(SysObjectAction::Changed, office).Ok);

    // Channel -1 stands for all channels. The three fields are the master, arming and duress
    // codes: 654321 and 42 are to be set, and the 0 leaves the duress code out.
    const TServiceClient::TReply reply = admin->Command(
        WireNames::Command::NodeUtilities, PasswordsPayload(-1, {Change | 654321u, Change | 42u, 0}));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    TBufferProtocol result(reply.Result);
    const TChangePasswordsReply channels = TChangePasswordsReply::Read(result);
    // The disabled channel gets an entry as well, so a reply covering only the written channels
    // would have two entries and fail here.
    ASSERT_EQ(channels.Channels.size(), 3);
    int controllers = 0;
    for (const TChannelResult& r : channels.Channels) {
        SCOPED_TRACE(r.ChannelId);
        if (r.ChannelId == office.Id) {
            EXPECT_FALSE(r.Done);
            EXPECT_EQ(r.Reason, QStringLiteral("kanal on välja lülitatud"));
            continue;
        }
        EXPECT_TRUE(r.Done) << qPrintable(r.Reason);
        EXPECT_GT(r.Controllers, 0);
        controllers += r.Controllers;
    }
    // Checks that the entries run from a lower to a higher channel id, by comparing the two ends.
    EXPECT_LT(channels.Channels.first().ChannelId, channels.Channels.last().ChannelId);

    int changed = 0;
    for (const Link::TObjectRecord& r : admin->LoadObjects()) {
        if (r.ObjectType != QLatin1String("Node")) continue;
        TTypedNode node;
        TBufferProtocol p(r.Params);
        node.ReadParams(p);
        // Nodes that keep no passwords are passed over, as Codes could not read any from them.
        if (!KeepsPasswords(node.NodeType())) continue;
        SCOPED_TRACE(r.Name.toStdString());
        const std::array<quint32, 3> codes = Codes(r);
        if (node.ChannelId() == office.Id) {
            // The controllers on the disabled line must still hold their earlier master code, in
            // the stored settings too.
            EXPECT_NE(codes[0], 654321u);
            continue;
        }
        ++changed;
        EXPECT_EQ(codes[0], 654321u);
        EXPECT_EQ(codes[1], 42u);
        // The duress code was not asked for and stays.
        EXPECT_NE(codes[2], 42u);
    }
    // The controllers found changed in the object list must add up to the numbers reported for the
    // channels that were done.
    EXPECT_EQ(changed, controllers);

    // Every host hears of the new default, each as its account may see it.
    EXPECT_EQ(NextInfo(*admin).MasterCode, 654321u);
    // The viewer gets the same notice with 0 in place of the code, so the code does not reach an
    // account that may not see it.
    EXPECT_EQ(NextInfo(*viewer).MasterCode, 0u);
    // Both clients are closed first because LogTexts stops the service they are connected to.
    admin.reset();
    viewer.reset();

    const QStringList texts = LogTexts();
    const QStringList mine = texts.filter(QStringLiteral("NodeUtilities"));
    // One line for each channel written: three channels less the disabled one. The duress password
    // is not named, as it was not changed.
    EXPECT_EQ(mine.filter(QStringLiteral("master password, arming password changed")).size(), 2);
    EXPECT_EQ(mine.filter(QStringLiteral("passwords not changed on Kontor: kanal on välja lülitatud")).size(),
              1);
    EXPECT_EQ(mine.filter(QStringLiteral("default master password changed")).size(), 1);
    for (const QString& text : mine) {
        EXPECT_TRUE(text.endsWith(QStringLiteral("(admin)"))) << qPrintable(text);
        // Log lines name the account and the kind of password, but must not carry the code itself.
        EXPECT_FALSE(text.contains(QStringLiteral("654321"))) << qPrintable(text);
    }

    // The default outlives a restart.
    ASSERT_TRUE(m_service.Start(m_site, false));
    auto again = std::make_unique<TServiceClient>();
    ASSERT_TRUE(again->Connect(m_service.Port()));
    ASSERT_TRUE(again->Login(QStringLiteral("admin"), Token(m_site, QStringLiteral("admin"))).Ok);
    EXPECT_EQ(NextInfo(*again).MasterCode, 654321u);
}

TEST_F(NodeUtilitiesServiceTest, ADesfireKeyIsKeptInTheSiteFileOnlyAndSwitchedOffWithTwoEmptyStrings) {
    auto admin = LogIn(QStringLiteral("admin"));
    const qint32 store = RecordNamed(*admin, QStringLiteral("Ladu")).Id;
    TServiceClient::TReply reply = admin->Command(WireNames::Command::NodeUtilities,
                                                  DesfirePayload(store, {QStringLiteral("F4-01-2C"), Key}));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    // Unlike the password change, a successful key setup returns no result data.
    EXPECT_EQ(reply.Result.Size(), 0);
    const qint32 office = RecordNamed(*admin, QStringLiteral("Kontor")).Id;
    reply = admin->Command(WireNames::Command::NodeUtilities,
                           DesfirePayload(office, {QStringLiteral("F4-01-2D"), Key}));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    // Default fields mean two empty strings, which switch the function off again on the channel
    // set up just above.
    reply = admin->Command(WireNames::Command::NodeUtilities, DesfirePayload(office, {}));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    admin.reset();

    const QStringList texts = LogTexts().filter(QStringLiteral("DESFire"));
    // One line for each command, oldest first: set on Ladu, set on Kontor, switched off on Kontor.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith(
        QStringLiteral("NodeUtilities: DESFire application id and read key set on Ladu")));
    EXPECT_TRUE(
        texts[2].startsWith(QStringLiteral("NodeUtilities: DESFire function switched off on Kontor")));
    for (const QString& text : texts) {
        // Both application ids begin with F4-01, so this one prefix catches either of them in a
        // log text.
        EXPECT_FALSE(text.contains(Key) || text.contains(QStringLiteral("F4-01"))) << qPrintable(text);
        EXPECT_TRUE(text.endsWith(QStringLiteral("(admin)"))) << qPrintable(text);
    }
    // The site file is opened directly here, which is possible because LogTexts has already
    // stopped the service.
    TSiteStore site(m_site);
    EXPECT_EQ(site.Desfire(store), std::pair(QStringLiteral("F4-01-2C"), Key));
    // Switching off leaves no entry at all, not a pair of empty strings.
    EXPECT_EQ(site.Desfire(office), std::nullopt);
    const QFile::Permissions permissions = QFile(m_site).permissions();
    // The file now holds a read key, so neither the group nor other users may have read permission
    // on it.
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::ReadOther));
}

TEST_F(NodeUtilitiesServiceTest, AMalformedPayloadIsRefusedWithAClearError) {
    auto admin = LogIn(QStringLiteral("admin"));
    const qint32 store = RecordNamed(*admin, QStringLiteral("Ladu")).Id;
    // A payload that ends after the application id, to see that a missing key string is refused
    // rather than read as empty.
    TBufferProtocol cut;
    TNodeUtilitiesCommand{store, NodeUtility::DesfireSetup}.Write(cut);
    cut.WriteString(QStringLiteral("0A-1B-2C"));
    // Each case breaks one rule. Master codes go up to 999999 and arming codes up to 9999, so
    // 1234567 and 10000 are just too long. All zeros is well formed but asks for nothing, and has
    // a message of its own. The refusal is compared as a prefix, so a short one also accepts
    // messages that go on with details.
    const struct {
        const char* name;
        QByteArray payload;
        const char* refusal; // the start of the message
    } cases[] = {
        {"an application id of two bytes", DesfirePayload(store, {QStringLiteral("0A-1B"), Key}),
         "Malformed payload of NodeUtilities: The application id is not 3 bytes"},
        {"a key in lower case", DesfirePayload(store, {QStringLiteral("0A-1B-2C"), Key.toLower()}),
         "Malformed payload of NodeUtilities: The read key is not 16 bytes"},
        {"a key without an application id", DesfirePayload(store, {{}, Key}),
         "Malformed payload of NodeUtilities: The application id"},
        {"no key at all", cut.Data(), "Malformed payload of NodeUtilities"},
        {"DESFire for all channels", DesfirePayload(-1, {QStringLiteral("0A-1B-2C"), Key}),
         "DESFire setup is for one channel"},
        {"a number without the change bit", PasswordsPayload(store, {123456u, 0, 0}),
         "Malformed payload of NodeUtilities: The master password is not marked for change"},
        {"seven digits", PasswordsPayload(store, {Change | 1234567u, 0, 0}),
         "Malformed payload of NodeUtilities: The master password has more than 6 digits"},
        {"five digits of arming", PasswordsPayload(store, {0, Change | 10000u, 0}),
         "Malformed payload of NodeUtilities: The arming password has more than 4 digits"},
        {"nothing to change", PasswordsPayload(store, {}), "Ühtegi parooli ei muudeta"},
        {"cut short", PasswordsPayload(store, {Change, 0, 0}).chopped(1),
         "Malformed payload of NodeUtilities"},
        {"no such channel", PasswordsPayload(9999, {Change | 1u, 0, 0}), "No channel with id 9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TServiceClient::TReply reply = admin->Command(WireNames::Command::NodeUtilities, c.payload);
        EXPECT_FALSE(reply.Ok);
        EXPECT_TRUE(reply.Message.startsWith(QString::fromUtf8(c.refusal))) << qPrintable(reply.Message);
        // The key must not be echoed in an error, in either case, since one of the payloads
        // carries it in lower case.
        EXPECT_FALSE(reply.Message.contains(Key) || reply.Message.contains(Key.toLower()));
    }
}

// The controllers' utilities are an administrator's: a viewer and an operator are refused, and an
// engineer too.
TEST_F(NodeUtilitiesServiceTest, OnlyAnAdministratorChangesKeysAndPasswords) {
    // This login only serves to look up a channel id. The loop logs the viewer in a second time
    // while this connection is still open.
    auto viewer = LogIn(QStringLiteral("viewer"));
    const qint32 store = RecordNamed(*viewer, QStringLiteral("Ladu")).Id;
    for (const char* account : {"viewer", "operator", "engineer"}) {
        SCOPED_TRACE(account);
        auto client = LogIn(QString::fromLatin1(account));
        // Both payloads are well formed, one for each utility, so the refusal can only come from
        // the missing right.
        for (const QByteArray& payload : {DesfirePayload(store, {QStringLiteral("0A-1B-2C"), Key}),
                                          PasswordsPayload(-1, {Change | 1u, 0, 0})}) {
            const TServiceClient::TReply reply = client->Command(WireNames::Command::NodeUtilities, payload);
            EXPECT_FALSE(reply.Ok);
            EXPECT_EQ(reply.Message, QStringLiteral("Puudub õigus: kontrollerite hooldus"));
        }
    }
}

} // namespace
