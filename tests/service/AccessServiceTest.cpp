/*
 * Starts a real access service as a separate process on a demo site file and drives it over its
 * socket, as a host program would. Tests log in under accounts of different classes, send
 * commands, stores and table batches, and then compare replies, broadcasts and reloaded data with
 * the model's own decoders. Most use a fixture that supplies the running service, the site path,
 * account tokens and logged-in clients; a few work on the rights table alone or run the process on
 * prepared files. Later tests write frames straight to the socket, because they check the order in
 * which frames arrive. A test that opens the site file to write it stops the service first and
 * starts it again afterwards.
 */
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "model/ParamsRecords.h"
#include "model/ServiceInfo.h"
#include "model/SoyalConst.h"
#include "service/AccessRights.h"
#include "service/ClientSession.h"
#include "service/SimulatedControllers.h"
#include "service/SiteStore.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace {

using Link::Kind;

// The integers follow each other with no count in front. Ints({0}) therefore reads as a table
// batch whose row count is zero, since a batch opens with its number of rows, as ChangeUser below
// writes it.
QByteArray Ints(std::initializer_list<qint32> values) {
    TBufferProtocol b;
    for (qint32 v : values)
        b.WriteInt(v);
    return b.Data();
}

// Works for any payload with a const Write(TBufferProtocol&), so a command is encoded by the same
// model code that the host program uses and not by bytes spelled out here.
template <class T> QByteArray BytesOf(const T& payload) {
    TBufferProtocol b;
    payload.Write(b);
    return b.Data();
}

// The period is a Variant in the command, so callers can pass a plain 0 or 1 and have it
// converted.
QByteArray DoorPayload(qint32 nodeId, quint8 code, const Variant& period) {
    return BytesOf(TSetDoorStateCommand{nodeId, code, period});
}

// The records of a status broadcast, each checked for the layout version the host reads.
QList<Link::TStatusRecord> ReadStatusFrame(Link::TFrame& frame) {
    // Reading moves the position inside the frame's body, which is why the frame comes by
    // non-const reference and why a frame that has been through here cannot be read a second time
    // from its start.
    const Link::TStatusBatch batch = Link::TStatusBatch::Read(frame.Body);
    // An EXPECT and not an ASSERT: a wrong version marks the test as failed, but the records are
    // still returned and the caller goes on.
    for (const Link::TStatusRecord& r : batch.Records)
        EXPECT_EQ(r.Version, 23);
    return batch.Records;
}

// Adds to the demo site fixture the steps between the link's records and the model's objects. The
// helpers ask the service anew on each call, so what they return is its state at that moment and
// not a copy from the login.
class ServiceTest : public TDemoSiteTest {
protected:
    // The demo's objects decoded with the model, by name.
    std::map<QString, std::unique_ptr<TCustomSysObject>> Decoded(TServiceClient& client) {
        // Keyed by name, so the map holds every object only as long as the names differ; the later
        // of two equal names would replace the earlier.
        std::map<QString, std::unique_ptr<TCustomSysObject>> objects;
        for (const Link::TObjectRecord& r : client.LoadObjects()) {
            std::unique_ptr<TCustomSysObject> o;
            if (r.ObjectType == QLatin1String("Channel")) o = std::make_unique<TCustomChannel>();
            if (r.ObjectType == QLatin1String("Node")) o = std::make_unique<TTypedNode>();
            if (r.ObjectType == QLatin1String("Group")) o = std::make_unique<TCustomGroup>();
            // A record of another type is left out of the map without a failure, so a test that
            // needs such an object has to read the records themselves.
            if (!o) continue;
            TBufferProtocol params(r.Params);
            o->ReadParams(params);
            // Id and name belong to the record and not to the params blob, so they are set
            // separately. Without the id, the checks that match a node to its channel or master
            // would compare default values.
            o->SetId(r.Id);
            o->SetName(r.Name);
            objects[r.Name] = std::move(o);
        }
        return objects;
    }

    // Loads the whole list for each call, so the record carries the current revision, which a
    // later Changed or Deleting store needs. An unknown name marks the test failed but returns a
    // default record, and the caller runs on with it. Accounts differ in what they get: for one
    // that may not edit nodes, the controller codes in the params are zero.
    Link::TObjectRecord RecordNamed(TServiceClient& client, const QString& name) {
        for (const Link::TObjectRecord& r : client.LoadObjects())
            if (r.Name == name) return r;
        ADD_FAILURE() << "no object " << qPrintable(name);
        return {};
    }

    // Waits for the next status record of the object and reads it into the model object.
    bool NextStatus(TServiceClient& client, qint32 id, TCustomSysObject& into) {
        // A batch may hold records of many objects; only those with the given id reach the model
        // object, and if there were two, the later one would stand. False means that no such frame
        // came, and the model object then keeps its earlier values, so callers assert the result
        // before they look at it.
        Link::TFrame frame;
        if (!client.WaitFor([id](Link::TFrame& f) { return StatusOf(f, id); }, &frame)) return false;
        for (const Link::TStatusRecord& r : ReadStatusFrame(frame))
            if (r.ObjectId == id) {
                TBufferProtocol status(r.Status);
                into.ReadStatus(status, r.Version);
            }
        return true;
    }
};

// Follows one login from its reply through the service's state and information to the first batch
// of statuses. The operator has class 2, so a command that asks for class 2 must appear in the
// offered list and one that asks for class 3 must not.
TEST_F(ServiceTest, LoginWithTheTokenGivesTheRightsThenTheServiceStateAndEveryStatus) {
    TServiceClient client;
    ASSERT_TRUE(client.Connect(m_service.Port()));
    TServiceClient::TReply reply =
        client.Login(QStringLiteral("operator"), Token(m_site, QStringLiteral("operator")));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    // The access table in the reply gives the class each name requires, not a yes or no.
    // SetDoorState requires 2 and UploadSettings 3, which is what the offered commands further
    // down must agree with. A name the table does not know has to give NoAccess, so a misspelt
    // command is never taken for an allowed one.
    const Link::TLoginReply login = Link::TLoginReply::Read(reply.Result);
    EXPECT_EQ(login.AccountClass, 2);
    EXPECT_EQ(login.Access.CommandClass(1, WireNames::Command::SetDoorState), 2);
    EXPECT_EQ(login.Access.CommandClass(1, WireNames::Command::UploadSettings), 3);
    EXPECT_EQ(login.Access.TableReadClass(0, WireNames::Table::Users), 1);
    EXPECT_EQ(login.Access.BroadcastClass(0, WireNames::Broadcast::LogUpdate), 2);
    EXPECT_EQ(login.Access.CommandClass(1, QStringLiteral("NoSuchCommand")), TAccessInfo::NoAccess);

    Link::TFrame statusFrame;
    ASSERT_TRUE(
        client.WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ServiceStatus; }, &statusFrame));
    const Link::TServiceStatus status = Link::TServiceStatus::Read(statusFrame.Body);
    EXPECT_TRUE(status.Online);
    const QStringList& commands = status.Commands;
    const QStringList& tables = status.WritableTables;
    // An operator is offered the door commands but not the uploads, and may write only the doors'
    // schedule.
    EXPECT_TRUE(commands.contains(WireNames::Command::SetDoorState));
    EXPECT_TRUE(commands.contains(WireNames::Command::GeneratePin));
    EXPECT_FALSE(commands.contains(WireNames::Command::UploadSettings));
    // Nor many users with cards at once, as it changes no user's cards.
    EXPECT_FALSE(commands.contains(WireNames::Command::ImportCards));
    EXPECT_FALSE(commands.contains(WireNames::Command::EndCardBatch));
    // The comparison is of whole lists, so one table more than Schedule fails it as surely as one
    // less.
    EXPECT_EQ(tables, QStringList{WireNames::Table::Schedule}) << qPrintable(tables.join(QLatin1Char(',')));
    // The queries it may run, and not those that change the door templates.
    EXPECT_EQ(status.Queries,
              (QStringList{WireNames::Query::ListGroupDoorTemplates, WireNames::Query::FindUserByCard,
                           WireNames::Query::ChannelCardCounts, WireNames::Query::AnalyzeCardEvent,
                           WireNames::Query::GetNetworkError, WireNames::Query::GetUnknownUserCard,
                           WireNames::Query::CardsOnSite}));

    Link::TFrame info;
    ASSERT_TRUE(client.WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ServiceInfo; }, &info));
    // The record travels as bytes within the message and gets a buffer of its own. AtEnd after the
    // read proves that the reader took exactly what the service wrote; a field added on one side
    // only would leave bytes over or run short.
    TBufferProtocol record(Link::TServiceInfoMessage::Read(info.Body).Record);
    const TServiceInfo serviceInfo = TServiceInfo::Read(record);
    EXPECT_TRUE(record.AtEnd());
    // An operator edits no controller, so the default master code is not its to read.
    EXPECT_EQ(serviceInfo.MasterCode, 0u);
    EXPECT_GT(serviceInfo.PollingIntervalMs, 0u);
    EXPECT_GT(serviceInfo.ClockIntervalMs, 0u);
    EXPECT_GT(serviceInfo.DatabaseVersion, 0);
    EXPECT_EQ(serviceInfo.CardFormat, 0);
    EXPECT_TRUE(serviceInfo.SchedulesEnabled);

    // Every channel and node reports before the batch closes: channels working, nodes answering.
    QSet<qint32> reported;
    // Takes every frame whatever its kind and gathers ids until EventsDone closes the batch. The
    // ASSERT on the wait is what ends the loop if EventsDone never comes. Statuses may be spread
    // over several frames, which is why the ids are collected in a set.
    bool done = false;
    while (!done) {
        Link::TFrame frame;
        ASSERT_TRUE(client.WaitFor([](Link::TFrame&) { return true; }, &frame));
        if (frame.FrameKind == Kind::EventsDone) {
            done = true;
        } else if (frame.FrameKind == Kind::Status) {
            for (const Link::TStatusRecord& r : ReadStatusFrame(frame))
                reported.insert(r.ObjectId);
        }
    }
    // Groups are left out because only channels and nodes have a status. As the two sets must be
    // equal, a group that reported would fail the test just as a silent channel would.
    QSet<qint32> expected;
    for (const Link::TObjectRecord& r : client.LoadObjects())
        if (r.ObjectType != QLatin1String("Group")) expected.insert(r.Id);
    EXPECT_EQ(reported, expected);
}

// Covers a token with one character too many, an empty one, an account that does not exist, and a
// valid token used under another account's name. All four must give the same class and text, so
// the reply does not tell an unknown account from a wrong token.
TEST_F(ServiceTest, WrongCredentialsAreRefusedAndNothingElseIsAcceptedBeforeALogin) {
    const QString admin = Token(m_site, QStringLiteral("admin"));
    // The cases are built from this token. Were it empty, the last two would only repeat the empty
    // password and say nothing about a valid token under the wrong name.
    ASSERT_FALSE(admin.isEmpty());
    const std::pair<QString, QString> cases[] = {{QStringLiteral("admin"), admin + QStringLiteral("x")},
                                                 {QStringLiteral("admin"), QString()},
                                                 {QStringLiteral("nobody"), admin},
                                                 {QStringLiteral("viewer"), admin}};
    for (const auto& [user, password] : cases) {
        TServiceClient client;
        ASSERT_TRUE(client.Connect(m_service.Port()));
        const TServiceClient::TReply reply = client.Login(user, password);
        EXPECT_FALSE(reply.Ok) << qPrintable(user);
        EXPECT_EQ(reply.ErrorClass, QStringLiteral("EVeskoraReplyError"));
        EXPECT_EQ(reply.Message, QStringLiteral("Vale kasutajanimi või parool"));
        EXPECT_FALSE(client.Call(Kind::LoadObjects, {}).Ok);
        EXPECT_FALSE(client.Command(WireNames::Command::GeneratePin, {}).Ok);
        EXPECT_TRUE(client.Broadcasts().empty());
    }
}

// A body that reads for the kind, so that only the login can be what a refusal is about.
QByteArray WellFormedBody(Kind kind) {
    // Gives each request kind a body that decodes. A kind that gets a row in the session's request
    // table but no case here ends in the default branch and fails the test, so the switch has to
    // grow together with that table.
    switch (kind) {
    case Kind::Login:
        return Link::Fields(Link::TLoginRequest{QStringLiteral("nobody"), QString()});
    case Kind::Command:
        return Link::Fields(Link::TCommandRequest{WireNames::Command::GeneratePin, {}});
    case Kind::Query:
        // The query name need not exist. Before a login the request must be refused for want of
        // one, and after it the caller only checks that the refusal, if any, has another reason.
        return Link::Fields(Link::TQueryRequest{QStringLiteral("Anything"), {Variant(1)}});
    case Kind::StoreObject:
        return Link::Fields(Link::TStoreObjectRequest{SysObjectAction::Changed, Link::TObjectRecord()});
    case Kind::StoreObjects:
        return Link::Fields(Link::TStoreObjectsRequest{});
    case Kind::LoadTable:
        return Link::Fields(Link::TLoadTableRequest{WireNames::Table::Users, {}});
    case Kind::ApplyTable:
        return Link::Fields(Link::TApplyTableRequest{WireNames::Table::Users, {}});
    case Kind::LoadObjects:
    case Kind::Logout:
        return {};
    default:
        ADD_FAILURE() << "no body for request kind " << int(kind);
        return {};
    }
}

// Runs over the session's own request table and not over a list kept here, so a new kind of
// request is covered as soon as it has a row. Each guarded kind is sent twice, before and after a
// login on the same connection, and only the reason for the refusal is compared.
TEST_F(ServiceTest, EveryRequestButTheLoginWaitsForOneAndKindsOutsideTheTableCloseTheLink) {
    TServiceClient client;
    ASSERT_TRUE(client.Connect(m_service.Port()));
    int guarded = 0;
    for (const TClientSession::TRequestRow& row : TClientSession::Requests()) {
        SCOPED_TRACE(int(row.Kind));
        EXPECT_EQ(row.NeedsLogin, row.Kind != Kind::Login);
        if (!row.NeedsLogin) continue;
        ++guarded;
        const TServiceClient::TReply reply = client.Call(row.Kind, WellFormedBody(row.Kind));
        EXPECT_FALSE(reply.Ok);
        EXPECT_EQ(reply.Message, QStringLiteral("Not logged in"));
    }
    // Without this an empty table, or one where no row needs a login, would pass the loop having
    // checked nothing.
    EXPECT_GT(guarded, 0);
    // Refusals keep the link: the same connection logs in, and then the login is no reason.
    ASSERT_TRUE(client.Login(QStringLiteral("admin"), Token(m_site, QStringLiteral("admin"))).Ok);
    for (const TClientSession::TRequestRow& row : TClientSession::Requests()) {
        // Logout is skipped because it would end the login that the remaining rows depend on, and
        // they would then be refused with the very message this loop rules out. Login is skipped
        // as it is the one kind that needs none.
        if (row.Kind == Kind::Login || row.Kind == Kind::Logout) continue;
        SCOPED_TRACE(int(row.Kind));
        // Only the text is compared, not Ok: an empty object record or a query named Anything may
        // well be refused, as long as the missing login is not the reason.
        EXPECT_NE(client.Call(row.Kind, WellFormedBody(row.Kind)).Message, QStringLiteral("Not logged in"));
    }

    // A kind of no row, even one of the service's own, is no request.
    for (const Kind kind : {Kind(0), Kind(10), Kind::Reply, Kind::Status}) {
        ASSERT_EQ(TClientSession::RequestRow(kind), nullptr);
        // Each kind gets a connection of its own, since the service closes the link on it and the
        // next kind would have nothing to write to.
        TServiceClient other;
        ASSERT_TRUE(other.Connect(m_service.Port()));
        other.Socket().write(Link::EncodeFrame(kind, 1, {}));
        other.Socket().flush();
        EXPECT_TRUE(other.WaitForDisconnect()) << int(kind);
    }
}

// Checks that the demo site is whole before other tests rely on its names: type captions, channel
// and master references, the set of controller types, the users and the token file's permissions.
TEST_F(ServiceTest, TheDemoNetworkComesWithItsControllersGroupsAndTables) {
    auto client = LogIn(QStringLiteral("viewer"));
    const QList<Link::TObjectRecord> records = client->LoadObjects();
    for (const Link::TObjectRecord& r : records) {
        EXPECT_EQ(r.ComponentId, 1);
        const QString typeName = r.ObjectType == QLatin1String("Channel") ? QStringLiteral("Kanal")
                                 : r.ObjectType == QLatin1String("Node")  ? QStringLiteral("Sõlm")
                                                                          : QStringLiteral("Grupp");
        EXPECT_EQ(r.TypeName, typeName) << qPrintable(r.Name);
    }
    const auto objects = Decoded(*client);
    QStringList addresses;
    QSet<QString> types;
    int groupsWithDoors = 0;
    for (const auto& [name, object] : objects) {
        if (auto* c = dynamic_cast<TCustomChannel*>(object.get())) addresses << c->Address();
        if (auto* n = dynamic_cast<TTypedNode*>(object.get())) {
            types.insert(n->NodeType());
            // A node without a master counts as having found it from the start, so the one check
            // after the inner loop serves both kinds of node.
            bool channelFound = false, masterFound = !n->HasMasterId();
            for (const auto& [other, o] : objects) {
                // The cast result counts as well as the id: an object with the right id that is
                // not a channel does not satisfy the reference. The results are ORed together, so
                // the place of the channel in the map does not matter.
                channelFound |= o->Id() == n->ChannelId() && dynamic_cast<TCustomChannel*>(o.get());
                if (n->HasMasterId() && o->Id() == n->MasterId().ToInt())
                    masterFound = static_cast<TTypedNode*>(o.get())->NodeType() == QLatin1String("AR716E");
            }
            EXPECT_TRUE(channelFound && masterFound) << qPrintable(name);
            // Both directions at once: a type that needs a master must have one, and a type that
            // does not must not carry one.
            EXPECT_EQ(RequiresMaster(n->NodeType()), n->HasMasterId()) << qPrintable(name);
        }
        if (auto* g = dynamic_cast<TCustomGroup*>(object.get()); g && g->DoorCount() > 0) ++groupsWithDoors;
    }
    // The map gives the channels by name, so the addresses are put in text order before they are
    // compared. "1/9600-8-N-1" comes first because '/' sorts before '9', and "192..." comes before
    // "198..." by its third character.
    addresses.sort();
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("1/9600-8-N-1"), QStringLiteral("192.0.2.10:1621"),
                                      QStringLiteral("198.51.100.20:1621")}));
    for (const char* type : {"AR716E", "AR721H", "AR725E", "AR829E", "AR401DI"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    EXPECT_GE(groupsWithDoors, 3);

    QStringList columns;
    const TQueryResult users = client->LoadTable(WireNames::Table::Users, {}, columns);
    EXPECT_TRUE(columns.contains(QStringLiteral("ID")) && columns.contains(QStringLiteral("FULLNAME")));
    EXPECT_GT(users.Rows, 0);
    EXPECT_GT(client->LoadTable(WireNames::Table::UserGroups, {}, columns).Rows, 0);

    // The token file is the owner's alone.
    const QFile::Permissions permissions = QFile(m_site + QStringLiteral(".tokens")).permissions();
    EXPECT_TRUE(permissions & QFile::ReadOwner);
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

// Sends the same kinds of request from a viewer and an operator, and expects each refusal in words
// that name the right. Commands, tables and object stores are checked in turn, because each goes
// by a different request.
TEST_F(ServiceTest, EveryRequestIsCheckedAgainstTheAccountsClass) {
    auto viewer = LogIn(QStringLiteral("viewer"));
    auto operatorClient = LogIn(QStringLiteral("operator"));
    const qint32 door = RecordNamed(*viewer, QStringLiteral("Peauks")).Id;
    const qint32 channel = RecordNamed(*viewer, QStringLiteral("Kontor")).Id;
    namespace C = WireNames::Command;
    const struct {
        // One row is one command from one client. Refusal does two jobs: null means the command
        // must succeed, and any text must be the whole message of the reply. The row with an
        // unknown command expects a message of its own, so a name that does not exist is told from
        // a right that is lacking.
        TServiceClient* Client;
        QLatin1StringView Command;
        QByteArray Payload;
        const char* Refusal; // none when allowed
    } cases[] = {
        {viewer.get(), C::SetDoorState, DoorPayload(door, 3, 0), "Puudub õigus: ukse juhtimine"},
        {viewer.get(), C::GeneratePin, {}, "Puudub õigus: PIN-koodi loomine"},
        {operatorClient.get(), C::SetDoorState, DoorPayload(door, 3, 0), nullptr},
        {operatorClient.get(), C::UploadSettings, BytesOf(TUploadSettingsCommand{-1, channel}),
         "Puudub õigus: seadete saatmine"},
        {operatorClient.get(), C::PresentCard, BytesOf(TPresentCardCommand{door, QStringLiteral("101002")}),
         "Puudub õigus: kaardi näitamine lugejale"},
        {operatorClient.get(), QLatin1StringView("NoSuchCommand"), {}, "Unknown command NoSuchCommand"},
        {viewer.get(), C::SearchNet, BytesOf(TSearchNetCommand{channel, true, 0, 0}),
         "Puudub õigus: võrgu otsing"},
        {operatorClient.get(), C::SearchNet, BytesOf(TSearchNetCommand{channel, true, 0, 0}),
         "Puudub õigus: võrgu otsing"},
    };
    for (const auto& c : cases) {
        const TServiceClient::TReply reply = c.Client->Command(c.Command, c.Payload);
        EXPECT_EQ(reply.Ok, c.Refusal == nullptr) << c.Command.data();
        if (c.Refusal) {
            EXPECT_EQ(reply.Message, QString::fromUtf8(c.Refusal)) << c.Command.data();
        }
    }

    // The link object turns a refused reply into an EVeskoraReplyError, unlike the client's own
    // calls, which return the reply with Ok false. Hence the try block and the EXPECT_THROWs here
    // and the plain checks elsewhere.
    TClientProtocolLink link(operatorClient.get());
    QStringList columns;
    EXPECT_NO_THROW(link.LoadTable(WireNames::Table::IOLinks, {}, columns));
    try {
        // The batch has zero rows, so it changes nothing and breaks no constraint. The refusal can
        // then come only from the right to write the table, which the operator lacks although
        // reading the same table has just succeeded.
        link.ApplyTable(WireNames::Table::IOLinks, Ints({0}));
        ADD_FAILURE() << "an operator wrote IOLinks";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Puudub õigus: sisendite ja väljundite seosed"));
    }
    EXPECT_THROW(TClientProtocolLink(viewer.get()).LoadTable(WireNames::Table::IOLinks, {}, columns),
                 EVeskoraReplyError);
    EXPECT_THROW(link.LoadTable(QStringLiteral("NoSuchTable"), {}, columns), EVeskoraReplyError);

    // The record is a real one with only its name changed, so apart from the viewer's lack of the
    // right it is a store the service could take.
    Link::TObjectRecord node = RecordNamed(*viewer, QStringLiteral("Serveriruum"));
    node.Name = QStringLiteral("Viewer was here");
    const TServiceClient::TReply store = viewer->Store(SysObjectAction::Changed, node);
    EXPECT_FALSE(store.Ok);
    EXPECT_EQ(store.Message, QStringLiteral("Puudub õigus: süsteemi objektid"));
}

// Follows a settings upload by its status records. The first record with a status other than 5
// ends the loop and adds nothing to the progress list, so the list holds the steps of the upload
// alone.
TEST_F(ServiceTest, UploadSettingsShowsStatusFiveWithProgressThenWorkingAgain) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const qint32 channelId = RecordNamed(*engineer, QStringLiteral("Ladu")).Id;
    ASSERT_TRUE(
        engineer->Command(WireNames::Command::UploadSettings, BytesOf(TUploadSettingsCommand{-1, channelId}))
            .Ok);

    // One model object takes each status in turn, so after the loop it holds the final one, while
    // the highest progress value has to be kept in a variable.
    TCustomChannel channel;
    QList<qint32> progress;
    qint32 progressMax = 0;
    do {
        ASSERT_TRUE(NextStatus(*engineer, channelId, channel));
        if (channel.Status() == 5) {
            progress << channel.Progress();
            progressMax = channel.ProgressMax();
        }
    } while (channel.Status() == 5);
    EXPECT_EQ(channel.Status(), 3);
    EXPECT_GE(progressMax, 3);
    // This one is an ASSERT because first() and last() below need a list that is not empty.
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.first(), 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Steps count from zero, so the last one shown is one below the maximum: with a maximum of 3
    // the list would be 0, 1, 2, and the next status is already the working one.
    EXPECT_EQ(progress.last(), progressMax - 1);
}

TEST_F(ServiceTest, UploadCancelPutsTheChannelBackToWorking) {
    // At the normal pace the upload is still running when the cancel comes.
    m_service.Stop();
    // The second argument is false as the demo was written by the earlier start and is only to be
    // read again. The engineer logs in after this line, since a connection to the stopped process
    // would be of no use.
    ASSERT_TRUE(m_service.Start(m_site, false, 0.2));
    auto engineer = LogIn(QStringLiteral("engineer"));
    const qint32 channelId = RecordNamed(*engineer, QStringLiteral("Peamaja COM1")).Id;
    ASSERT_TRUE(
        engineer->Command(WireNames::Command::UploadUsers, BytesOf(TUploadUsersCommand{channelId, false, 0}))
            .Ok);
    TCustomChannel channel;
    // The status 5 must be seen before the cancel is sent. Otherwise the working status below
    // might come from a channel whose upload had never begun, and would prove nothing.
    ASSERT_TRUE(NextStatus(*engineer, channelId, channel));
    ASSERT_EQ(channel.Status(), 5);
    ASSERT_TRUE(engineer->Command(WireNames::Command::UploadCancel, BytesOf(TChannelCommand{channelId})).Ok);
    ASSERT_TRUE(NextStatus(*engineer, channelId, channel));
    EXPECT_EQ(channel.Status(), 3);
    // A cancelled upload leaves no progress behind: the maximum has to be back at zero, not at the
    // number of steps that had been planned.
    EXPECT_EQ(channel.ProgressMax(), 0);
}

// Sends the door codes one after another to a single door and reads the flags from the status that
// follows each. The timed opening comes last, because it yields two statuses for one command.
TEST_F(ServiceTest, DoorCommandsChangeTheNodeFlags) {
    auto operatorClient = LogIn(QStringLiteral("operator"));
    const qint32 door = RecordNamed(*operatorClient, QStringLiteral("Fuajee uks")).Id;
    // The rows run in order on the same door, and some rely on the row before: code 2 must clear
    // the Locked flag that code 3 was seen to set, and code 5 the Armed flag that code 4 set.
    // Moved elsewhere, those checks could pass without any change having taken place.
    const struct {
        quint8 Code;
        quint16 Set;
        quint16 Clear;
    } steps[] = {
        {3, NodeFlags::Locked, NodeFlags::Unlocked},
        {2, NodeFlags::Unlocked, NodeFlags::Locked},
        {4, NodeFlags::Armed, 0},
        {5, 0, NodeFlags::Armed},
        {1, 0, NodeFlags::Open | NodeFlags::Unlocked},
    };
    TTypedNode node;
    for (const auto& s : steps) {
        ASSERT_TRUE(
            operatorClient->Command(WireNames::Command::SetDoorState, DoorPayload(door, s.Code, 0)).Ok);
        ASSERT_TRUE(NextStatus(*operatorClient, door, node)) << int(s.Code);
        // Masking and comparing with the mask itself demands every bit of Set. A row with Set or
        // Clear equal to 0 passes that line by itself, which is how a row leaves one of the two
        // unchecked.
        EXPECT_EQ(node.Flags() & s.Set, s.Set) << int(s.Code);
        EXPECT_EQ(node.Flags() & s.Clear, 0) << int(s.Code);
        // The two lowest bits must stay set after each command, so a door command that overwrites
        // the whole flag word, and does not just change its own bits, is noticed.
        EXPECT_EQ(node.Flags() & 0x0003, 0x0003) << int(s.Code);
    }
    // An opening lasts its period, then the door reports itself closed without another command.
    ASSERT_TRUE(operatorClient->Command(WireNames::Command::SetDoorState, DoorPayload(door, 0, 1)).Ok);
    // Two statuses are awaited for one command: the first shows the door open, the second shows it
    // closed again after the period of 1 has run out. Nothing is sent between them.
    ASSERT_TRUE(NextStatus(*operatorClient, door, node));
    EXPECT_TRUE(node.Flags() & NodeFlags::Open);
    ASSERT_TRUE(NextStatus(*operatorClient, door, node));
    EXPECT_FALSE(node.Flags() & NodeFlags::Open);

    EXPECT_FALSE(operatorClient->Command(WireNames::Command::SetDoorState, DoorPayload(door, 7, 0)).Ok);
    // Code 7 on a door and a valid code on a controller are both refused: the code must be a known
    // one, and the target must be a door.
    const qint32 controller = RecordNamed(*operatorClient, QStringLiteral("Peamaja kontroller")).Id;
    EXPECT_FALSE(operatorClient->Command(WireNames::Command::SetDoorState, DoorPayload(controller, 0, 0)).Ok);
}

// Checks replies down to their bytes, because the host program reads them by position. A field of
// another width, or one too many, would shift whatever it reads next.
TEST_F(ServiceTest, CommandRepliesCarryWhatTheHostReads) {
    auto admin = LogIn(QStringLiteral("admin"));
    // Repeated twenty times, since one code within range would say little about the bounds.
    for (int i = 0; i < 20; ++i) {
        TServiceClient::TReply pin = admin->Command(WireNames::Command::GeneratePin, {});
        ASSERT_TRUE(pin.Ok);
        const qint16 code = TGeneratePinReply::Read(pin.Result).Pin;
        EXPECT_TRUE(code >= 0 && code <= 9999) << code;
        EXPECT_TRUE(pin.Result.AtEnd());
        // The size is checked as well as AtEnd: a reader and a writer that both took the code for
        // a wider integer would still agree with each other, but not with these two bytes.
        EXPECT_EQ(pin.Result.Size(), 2); // SmallInt code
    }
    QStringList columns;
    // The user is taken from the table by column name, so the test depends neither on the order of
    // the columns nor on a fixed id.
    const TQueryResult users = admin->LoadTable(WireNames::Table::Users, {}, columns);
    const TUploadUserCommand user{users.Value(0, int(columns.indexOf(QStringLiteral("ID")))).ToInt64(),
                                  false};
    TServiceClient::TReply one = admin->Command(WireNames::Command::UploadUser, BytesOf(user));
    ASSERT_TRUE(one.Ok) << qPrintable(one.Message);
    const TUploadUserReply oneReply = TUploadUserReply::Read(one.Result);
    // With HasText false no text follows, so the whole reply is two bytes: 01 for loaded and 00
    // for the absent text.
    EXPECT_TRUE(oneReply.Loaded);
    EXPECT_FALSE(oneReply.HasText);
    EXPECT_EQ(one.Result.Data().toHex(' '),
              QByteArray("01 00")); // Boolean loaded, Boolean with a text: false

    TServiceClient::TReply many =
        admin->Command(WireNames::Command::UploadUsers, BytesOf(TUploadUsersCommand{-1, false, 0}));
    ASSERT_TRUE(many.Ok);
    EXPECT_TRUE(TUploadUsersReply::Read(many.Result).Loaded);
    EXPECT_TRUE(many.Result.AtEnd());
    EXPECT_EQ(many.Result.Data().toHex(' '), QByteArray("01")); // Boolean loaded

    // A command leaves its trace in the activity log of the hosts that follow it.
    Link::TFrame log;
    // Log events are broadcasts and not part of a reply, so they are waited for separately. The
    // text must name the account in brackets, which tells the other hosts who gave the command.
    ASSERT_TRUE(admin->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::LogEvent; }, &log));
    const Link::TLogEvent event = Link::TLogEvent::Read(log.Body);
    EXPECT_GT(event.RecordId, 0);
    EXPECT_TRUE(event.Text.contains(QStringLiteral("(admin)"))) << qPrintable(event.Text);
}

// Stores records that each break one rule and looks in the reply for the constraint names, which
// the host program turns into its own messages. A changed name here would reach the user
// untranslated, so the names are as much a part of the protocol as the layouts.
TEST_F(ServiceTest, StoresAreCheckedWithTheConstraintsTheHostTranslates) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const Link::TObjectRecord subNode = RecordNamed(*engineer, QStringLiteral("Trepikoja uks"));
    const Link::TObjectRecord channel = RecordNamed(*engineer, QStringLiteral("Ladu"));
    const Link::TObjectRecord group = RecordNamed(*engineer, QStringLiteral("Tööaeg, ladu"));

    const auto renamed = [](Link::TObjectRecord r, const char* name) {
        r.Name = QString::fromUtf8(name);
        return r;
    };
    // Only the name differs from the stored channel. The name is free, so what the service can
    // object to is the address within the copied params.
    Link::TObjectRecord sameAddress = renamed(channel, "Teine ladu");
    Link::TObjectRecord badBlob = renamed(subNode, "Katkine");
    // Two ways for a blob to be wrong: three bytes short, so a field runs past the end, and one
    // byte too long, so something is left over. The service must refuse both, because params it
    // stored undecoded would fail in every host that loads them.
    badBlob.Params.chop(3);
    Link::TObjectRecord extraBytes = renamed(subNode, "Pikk");
    extraBytes.Params.append('x');

    // Action 4 adds an object and 1 changes one. Each entry in Names has to occur somewhere in the
    // message, so a row may ask for a constraint together with the view it belongs to without
    // fixing the text around them. The same name clash is tried as an addition and as a change,
    // since a check made only on additions would let a rename through.
    const struct {
        int Action;
        Link::TObjectRecord Record;
        QStringList Names;
    } cases[] = {
        {4, renamed(subNode, "Uus uks"), {QStringLiteral("UNQ_ACCESS_NODES_1")}},
        {4,
         renamed(subNode, "Fuajee uks"),
         {QStringLiteral("UNQ_SYS_OBJECTS_NAME"), QStringLiteral("VW_ACCESS_NODES")}},
        {1,
         renamed(subNode, "Fuajee uks"),
         {QStringLiteral("UNQ_SYS_OBJECTS_NAME"), QStringLiteral("VW_ACCESS_NODES")}},
        {4,
         renamed(channel, "Kontor"),
         {QStringLiteral("UNQ_SYS_OBJECTS_NAME"), QStringLiteral("VW_ACCESS_CHANNELS")}},
        {4, sameAddress, {QStringLiteral("UNQ_ACCESS_CHANNELS_1")}},
        {4, renamed(group, "Öövahetus, ladu"), {QStringLiteral("UNQ_ACCESS_GROUPS_INDEX")}},
        // A group without a name, from any client, is a blank row in every tree.
        {1, renamed(group, ""), {QStringLiteral("Grupi nimetus puudub")}},
        {1, renamed(group, "  "), {QStringLiteral("Grupi nimetus puudub")}},
        {4, badBlob, {QStringLiteral("do not decode")}},
        {1, extraBytes, {QStringLiteral("do not decode")}},
    };
    for (const auto& c : cases) {
        const TServiceClient::TReply reply = engineer->Store(c.Action, c.Record);
        EXPECT_FALSE(reply.Ok) << qPrintable(c.Record.Name);
        EXPECT_EQ(reply.ErrorClass, QStringLiteral("EVeskoraReplyError"));
        for (const QString& name : c.Names)
            EXPECT_TRUE(reply.Message.contains(name)) << qPrintable(reply.Message);
    }
    // Refused changes must leave nothing behind, so the two objects whose changes were sent are
    // read again and their params compared with those from before.
    EXPECT_EQ(RecordNamed(*engineer, QStringLiteral("Trepikoja uks")).Params, subNode.Params);
    EXPECT_EQ(RecordNamed(*engineer, QStringLiteral("Tööaeg, ladu")).Params, group.Params);
}

// One host makes changes and another only listens. An addition, a rename and a deletion each have
// to reach the listener, and the service is then restarted on the same file to show that they were
// stored and not merely broadcast.
TEST_F(ServiceTest, AStoredChangeReachesEveryHostAndOutlivesTheService) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto watcher = LogIn(QStringLiteral("viewer"));
    Link::TObjectRecord node = RecordNamed(*engineer, QStringLiteral("Serveriruum"));

    // Added: the reply names the new id, and the other host hears of it.
    TTypedNode fresh;
    TBufferProtocol blob(node.Params);
    fresh.ReadParams(blob);
    // The copy gets an index of its own. With the params of the original it would be refused, as a
    // second node with the same params is in the test of constraints above.
    fresh.SetIndex(9);
    TBufferProtocol params;
    fresh.WriteParams(params);
    // The record still carries the id of the node it was copied from. On an addition the service
    // has to ignore that id and assign a new one, and the two checks on stored.Id make sure of it.
    Link::TObjectRecord added = node;
    added.Name = QStringLiteral("Arhiiv");
    added.Params = params.Data();
    TServiceClient::TReply reply = engineer->Store(4, added);
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    const Link::TObjectRecord stored = Link::TObjectRecord::Read(reply.Result);
    EXPECT_GT(stored.Id, 0);
    EXPECT_NE(stored.Id, node.Id);
    EXPECT_EQ(stored.Params, added.Params);
    Link::TFrame frame;
    ASSERT_TRUE(watcher->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ObjectChanged; }, &frame));
    const Link::TObjectChanged addedChange = Link::TObjectChanged::Read(frame.Body);
    EXPECT_EQ(addedChange.Action, 4);
    EXPECT_EQ(addedChange.Record.Id, stored.Id);
    TTypedNode status;
    // The listener also gets a status for the new node, so a host can show it as answering without
    // logging in again.
    ASSERT_TRUE(NextStatus(*watcher, stored.Id, status));
    EXPECT_EQ(status.Flags() & 0x0003, 0x0003);

    node.Name = QStringLiteral("Serveriruum 2");
    ASSERT_TRUE(engineer->Store(1, node).Ok);
    ASSERT_TRUE(watcher->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ObjectChanged; }, &frame));
    const Link::TObjectChanged renamedChange = Link::TObjectChanged::Read(frame.Body);
    EXPECT_EQ(renamedChange.Action, 1);
    EXPECT_EQ(renamedChange.Record.Name, QStringLiteral("Serveriruum 2"));

    // Deleting a controller takes its sub-nodes along, each told to the hosts.
    const Link::TObjectRecord master = RecordNamed(*engineer, QStringLiteral("Peamaja kontroller"));
    // Type, id and revision are enough for a deletion; name and params are left empty. The
    // revision has to be the current one, as a deletion from an outdated copy is refused.
    Link::TObjectRecord doomed;
    doomed.ObjectType = QStringLiteral("Node");
    doomed.Id = master.Id;
    doomed.Revision = master.Revision;
    ASSERT_TRUE(engineer->Store(6, doomed).Ok);
    QSet<QString> deleted;
    // Waits for three different names, in any order, because nothing here fixes whether the
    // controller or its sub-nodes go first. Changes with another action are passed over, and if
    // fewer than three deletions came, the ASSERT on the wait would end the loop.
    while (deleted.size() < 3) {
        ASSERT_TRUE(
            watcher->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ObjectChanged; }, &frame));
        if (const Link::TObjectChanged change = Link::TObjectChanged::Read(frame.Body); change.Action == 6)
            deleted.insert(change.Record.Name);
    }
    EXPECT_EQ(deleted, (QSet<QString>{QStringLiteral("Peamaja kontroller"), QStringLiteral("Fuajee uks"),
                                      QStringLiteral("Trepikoja uks")}));

    // Both clients are dropped before the service stops, and the final check uses a new login, so
    // its names come from the site file as the new process has read it.
    engineer.reset();
    watcher.reset();
    m_service.Stop();
    ASSERT_TRUE(m_service.Start(m_site, false));
    auto again = LogIn(QStringLiteral("viewer"));
    QSet<QString> names;
    for (const Link::TObjectRecord& r : again->LoadObjects())
        names.insert(r.Name);
    EXPECT_TRUE(names.contains(QStringLiteral("Arhiiv")));
    EXPECT_TRUE(names.contains(QStringLiteral("Serveriruum 2")));
    EXPECT_FALSE(names.contains(QStringLiteral("Serveriruum")));
    EXPECT_FALSE(names.contains(QStringLiteral("Fuajee uks")));
}

// Takes the path a host program takes: a client table gathers edits locally and sends them as one
// batch through the protocol link. Each outcome is then checked on a table loaded afresh and not
// on the one that was edited.
TEST_F(ServiceTest, IOLinksTravelAsTheClientTablesChangeBatch) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const qint32 module = RecordNamed(*engineer, QStringLiteral("Lao IO moodul")).Id;
    const qint32 door = RecordNamed(*engineer, QStringLiteral("Lao kontori uks")).Id;
    // Declared before the tables that are given its address, so it is destroyed after them.
    TClientProtocolLink link(engineer.get());

    // Both the filter and the id parameter are null, which loads the links of every controller.
    // Three tables are opened through this one lambda, so their counts can be compared with each
    // other.
    const auto openTable = [&](TClientMemTable& t) {
        for (const char* f : {"ID", "CONTROLLER_ID", "IO_NUMBER", "DOOR_ID"})
            t.AddField(QLatin1String(f), TFieldType::Integer);
        t.AddField(QStringLiteral("ENABLED"), TFieldType::Boolean);
        t.AddField(QStringLiteral("IO_STATUS"), TFieldType::Integer);
        t.AddField(QStringLiteral("DOOR_CMD"), TFieldType::Integer);
        t.SetTableName(WireNames::Table::IOLinks);
        t.SetKeyFields({QStringLiteral("ID"), QStringLiteral("CONTROLLER_ID"), QStringLiteral("IO_NUMBER")});
        t.SetParam(QStringLiteral("ID"), Variant::Null());
        t.SetParam(QStringLiteral("FILTER"), Variant::Null());
        t.SetProtocolLink(&link);
        t.Load();
    };
    TClientMemTable table;
    openTable(table);
    const int before = table.RecordCount();
    ASSERT_GT(before, 0);
    // An added row and a deleted one go out in the same batch. With n rows before, the service
    // ends with n + 1 - 1 = n, so the count alone would not show that anything happened, and the
    // search below looks for the new row itself.
    table.Append();
    table.SetValue(QStringLiteral("CONTROLLER_ID"), module);
    table.SetValue(QStringLiteral("IO_NUMBER"), 7);
    table.SetValue(QStringLiteral("DOOR_ID"), door);
    table.SetValue(QStringLiteral("ENABLED"), true);
    table.SetValue(QStringLiteral("DOOR_CMD"), 3);
    table.Post();
    table.First();
    table.Delete();
    ASSERT_NO_THROW(table.ApplyUpdates());

    TClientMemTable reloaded;
    openTable(reloaded);
    EXPECT_EQ(reloaded.RecordCount(), before);
    bool found = false;
    // A row counts only if input, door and the enabled flag all fit together; another link that
    // happens to use input 7 is not enough unless it opens the same door.
    for (reloaded.First(); !reloaded.Eof(); reloaded.Next())
        found |= reloaded.Value(QStringLiteral("IO_NUMBER")).ToInt() == 7 &&
                 reloaded.Value(QStringLiteral("DOOR_ID")).ToInt() == door &&
                 reloaded.Value(QStringLiteral("ENABLED")).ToBool();
    EXPECT_TRUE(found);

    // The same input of the same module twice is refused as one whole.
    reloaded.Append();
    reloaded.SetValue(QStringLiteral("CONTROLLER_ID"), module);
    reloaded.SetValue(QStringLiteral("IO_NUMBER"), 7);
    reloaded.Post();
    try {
        reloaded.ApplyUpdates();
        ADD_FAILURE() << "a second link on the same input was stored";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("UNQ_ACCESS_IO_LINKS"))) << qPrintable(e.Message());
    }
    // The refused row is still in the local copy of the reloaded table, so its count says nothing
    // about the service. A third table has to be loaded to see that the number of stored links is
    // unchanged.
    TClientMemTable third;
    openTable(third);
    EXPECT_EQ(third.RecordCount(), before);
}

// Sends byte sequences that are no proper request, each on its own connection, while another
// client stays logged in. The service must drop the sender and nobody else.
TEST_F(ServiceTest, AMalformedFrameClosesOnlyItsOwnConnection) {
    auto survivor = LogIn(QStringLiteral("viewer"));
    const qsizetype objects = survivor->LoadObjects().size();
    // Builds a frame by hand: a little-endian length of four bytes, then the kind in one byte, the
    // request id in four, then the fields. The length does not count itself, so frame(99, {}) has
    // a body of 1 + 4 + 0 = 5 bytes and starts with 05 00 00 00. Doing it here allows kinds and
    // fields that the normal encoder would not give.
    const auto frame = [](quint8 kind, const QByteArray& fields) {
        QByteArray body;
        body.append(char(kind));
        body.append(QByteArray(4, '\x01'));
        body.append(fields);
        QByteArray bytes(4, '\0');
        qToLittleEndian(quint32(body.size()), bytes.data());
        return bytes + body;
    };
    TBufferProtocol pastTheEnd; // a user name of 64 bytes of which 2 came
    pastTheEnd.WriteInt(64);
    pastTheEnd.WriteBytes(QByteArrayLiteral("ab"));
    TBufferProtocol tooLong;
    // Only the length is sent, one above the largest allowed, and nothing after it. The service
    // has to refuse on the length alone; if it waited for the announced bytes, the connection
    // would stay open and the test would fail.
    tooLong.WriteCardinal(Link::MaxFrameSize + 1);
    TBufferProtocol tooShort; // room for the kind but not for the id
    // The length says 2, and two bytes do follow, so the frame is complete by its own account.
    // Kind and request id need 1 + 4 = 5 bytes, so it has to be refused for being too short and
    // not waited on.
    tooShort.WriteCardinal(2);
    tooShort.WriteWord(1);
    const QByteArray cases[] = {tooLong.Data(), tooShort.Data(), frame(99, {}),
                                frame(quint8(Kind::Login), pastTheEnd.Data())};
    for (const QByteArray& bytes : cases) {
        TServiceClient bad;
        ASSERT_TRUE(bad.Connect(m_service.Port()));
        bad.Socket().write(bytes);
        bad.Socket().flush();
        EXPECT_TRUE(bad.WaitForDisconnect()) << bytes.toHex().constData();
    }
    // The earlier connection must still be served with the same list, and a new client must still
    // be able to log in: closing the bad links has harmed neither the sessions nor the listening
    // port.
    EXPECT_EQ(survivor->LoadObjects().size(), objects);
    TServiceClient later;
    ASSERT_TRUE(later.Connect(m_service.Port()));
    EXPECT_TRUE(later.Login(QStringLiteral("viewer"), Token(m_site, QStringLiteral("viewer"))).Ok);
}

// No service of the fixture: the rights table itself.
TEST(ServiceRightsTest, EveryRefusalNamesTheRightInTheOperatorsWordsNotTheWireName) {
    // The names come from the table itself, so a right added later without words of its own shows
    // up here. RefusalText must give the prefix and a description that does not contain the name
    // used on the link.
    const TAccessRights rights;
    using K = TAccessRights::Kind;
    int checked = 0;
    for (const K kind : {K::Command, K::TableRead, K::TableWrite, K::Broadcast})
        for (const quint8 component : {quint8(0), quint8(1)})
            for (const QString& name : rights.Allowed(kind, component, 4)) {
                ++checked;
                const QString text = rights.RefusalText(kind, component, name);
                EXPECT_TRUE(text.startsWith(QStringLiteral("Puudub õigus: "))) << qPrintable(text);
                EXPECT_FALSE(text.contains(name)) << qPrintable(text);
            }
    // Guards against a table that allows nothing, in which case the loops above would check no
    // text at all.
    EXPECT_GT(checked, 0);
    EXPECT_EQ(rights.RefusalText(K::TableWrite, TAccessRights::HostComponent, WireNames::Table::SysObjects),
              QStringLiteral("Puudub õigus: süsteemi objektid"));
}

// No service of the fixture: the file is refused before anything is served.
TEST(ServiceSiteTest, AFileThatIsNoSiteIsRefusedAndLeftAsItWas) {
    // Prepares one file that is no database and one that is a proper SQLite database with a
    // foreign table, since the two fail at different points. Both must make the service exit with
    // code 1 and must be the same byte for byte afterwards.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("garbage.db"));
    const QString foreign = dir.filePath(QStringLiteral("foreign.db"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes;
        // A fixed pattern and not random bytes, so each run sees the same file. The low byte of
        // 7919 is 239, so it begins 0, 239, 222, which is not the text every SQLite file starts
        // with.
        for (int i = 0; i < 4096; ++i)
            bytes.append(char((i * 7919) & 0xFF));
        f.write(bytes);
    }
    {
        // The block ends the life of the database object before removeDatabase is called below. Qt
        // warns and leaves queries unusable if a connection is removed while an object still
        // refers to it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(foreign);
        ASSERT_TRUE(db.open());
        db.exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
        db.exec(QStringLiteral("INSERT INTO notes VALUES ('hello')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    for (const QString& path : {garbage, foreign}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Read before the service is run and compared after it has ended. The run includes
        // --init-demo, so even a service asked to write a demo must leave a file alone that it
        // does not recognise.
        const QByteArray before = f.readAll();
        f.close();
        QByteArray errors;
        const int code =
            TServiceProcess::RunToEnd({QStringLiteral("--site"), path, QStringLiteral("--listen"),
                                       QStringLiteral("127.0.0.1:0"), QStringLiteral("--init-demo")},
                                      errors);
        EXPECT_EQ(code, 1) << qPrintable(path);
        EXPECT_TRUE(errors.contains("not a site file")) << errors.constData();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << qPrintable(path);
        // A token file beside the refused file would mean that the service had begun to set up a
        // site before it looked at what it was given.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tokens")));
    }
}

// The pages are checked while the service reads the site: a damaged page that the reading never
// comes to still has the file refused before anything is served, or a demo written into it.
TEST(ServiceSiteTest, AFileWithADamagedPageIsRefusedAndLeftAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString site = dir.filePath(QStringLiteral("site.db"));
    {
        // The service has to be gone before its file is altered, so it lives only in this block.
        // It writes the demo site that is damaged next.
        TServiceProcess first;
        ASSERT_TRUE(first.Start(site, true)) << first.Errors().constData();
    }
    DamageTheNameIndex(site);
    QFile f(site);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Taken after the damage, so the comparison is with the damaged file as the service meets it.
    // Neither run may repair it or write to it.
    const QByteArray before = f.readAll();
    f.close();
    // Tried without and with --init-demo, because the second is where a service that took the
    // damaged file for an empty one would write a new demo over it.
    for (const bool initDemo : {false, true}) {
        QStringList args{QStringLiteral("--site"), site, QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:0")};
        if (initDemo) args << QStringLiteral("--init-demo");
        QByteArray errors;
        EXPECT_EQ(TServiceProcess::RunToEnd(args, errors), 1) << "init-demo " << initDemo;
        EXPECT_TRUE(errors.contains("is damaged")) << errors.constData();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "init-demo " << initDemo;
        f.close();
    }
}

} // namespace

// --- what travels to whom, and stores that race ------------------------------------------------

namespace {

// The three codes a controller keeps, read from a record's params with the model's readers.
struct TCodes {
    // All three default to zero, which is also what an account without the right to edit nodes
    // gets, so a default TCodes stands for withheld codes in the comparisons below.
    quint32 Master = 0;
    quint16 Arming = 0;
    quint16 Duress = 0;
    // The defaulted operator compares all three members, so a code added to the struct is compared
    // without further work.
    bool operator==(const TCodes&) const = default;
};

// Fills only what the params blob holds. Id, name and revision stay behind in the record, which is
// why changes are written back with Encoded below and not made into a new record.
std::unique_ptr<TTypedNode> DecodeNode(const Link::TObjectRecord& record) {
    auto node = std::make_unique<TTypedNode>();
    TBufferProtocol params(record.Params);
    node->ReadParams(params);
    return node;
}

// Starts from the whole record and replaces only the params, so the id and the revision are kept
// and the service accepts the result as a change to that same object.
Link::TObjectRecord Encoded(const Link::TObjectRecord& record, const TTypedNode& node) {
    Link::TObjectRecord r = record;
    TBufferProtocol params;
    node.WriteParams(params);
    r.Params = params.Data();
    return r;
}

// The codes lie in different places by controller type. AR725E has accessors on its property
// object, and that is tested first; then come types edited as an 829, whose record has no duress
// code and so gives 0; what remains is read as a 721 record. The EXPECT on each read reports a
// node that fits none of them, where zeros would otherwise pass for withheld codes.
TCodes CodesOf(const Link::TObjectRecord& record) {
    const std::unique_ptr<TTypedNode> node = DecodeNode(record);
    TNodeProperties& p = *node->Properties();
    if (auto* ar725 = dynamic_cast<TAr725EProperties*>(&p))
        return {ar725->MasterPassword(), ar725->ArmingPassword(), ar725->DuressCode()};
    if (PropertyEditorOf(node->NodeType()) == TPropertyEditorKind::E829) {
        TParams829 r;
        EXPECT_TRUE(Read829Params(p, r));
        return {r.MasterPassword(), r.ArmingPassword(), 0};
    }
    TParams721 r;
    EXPECT_TRUE(Read721Params(p, r));
    return {r.MasterPassword(), r.ArmingPassword(), r.DuressCode()};
}

// The mirror of CodesOf, and the two must choose the same branch for a node. Each record is read
// first, changed in its codes and written back whole; starting from an empty record would wipe the
// other settings of the controller. For an 829 the duress code in the argument is dropped, so
// callers expect 0 there.
Link::TObjectRecord WithCodes(const Link::TObjectRecord& record, const TCodes& codes) {
    const std::unique_ptr<TTypedNode> node = DecodeNode(record);
    TNodeProperties& p = *node->Properties();
    if (auto* ar725 = dynamic_cast<TAr725EProperties*>(&p)) {
        ar725->SetMasterPassword(codes.Master);
        ar725->SetArmingPassword(codes.Arming);
        ar725->SetDuressCode(codes.Duress);
    } else if (PropertyEditorOf(node->NodeType()) == TPropertyEditorKind::E829) {
        TParams829 r;
        Read829Params(p, r);
        r.SetMasterPassword(codes.Master);
        r.SetArmingPassword(codes.Arming);
        Write829Params(p, r);
    } else {
        TParams721 r;
        Read721Params(p, r);
        r.SetMasterPassword(codes.Master);
        r.SetArmingPassword(codes.Arming);
        r.SetDuressCode(codes.Duress);
        Write721Params(p, r);
    }
    return Encoded(record, *node);
}

// The service information record of a new login of the account.
TServiceInfo InfoFor(quint16 port, const QString& site, const QString& account) {
    // Opens a connection of its own, because the service information comes after a login and
    // differs by account. The checks are EXPECTs, as ASSERT can be used only in functions that
    // return void.
    TServiceClient client;
    EXPECT_TRUE(client.Connect(port));
    EXPECT_TRUE(client.Login(account, Token(site, account)).Ok);
    Link::TFrame frame;
    if (!client.WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ServiceInfo; }, &frame)) {
        ADD_FAILURE() << "no service information for " << qPrintable(account);
        return {};
    }
    TBufferProtocol record(Link::TServiceInfoMessage::Read(frame.Body).Record);
    return TServiceInfo::Read(record);
}

// Every frame that comes on the link until (and with) the first of the kind, in order.
QList<Link::TFrame> FramesUntil(QTcpSocket& socket, Kind last) {
    // Reads the socket with a reader of its own, so that every frame is kept in the order it came,
    // which waiting for one kind would not show. It sees only bytes that nobody has taken from the
    // socket yet, so a test sends its request directly on the socket and then calls this.
    Link::TFrameReader reader;
    QList<Link::TFrame> frames;
    const QDeadlineTimer deadline(TServiceClient::TimeoutMs);
    while (frames.isEmpty() || frames.last().FrameKind != last) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "no frame of kind " << int(last);
            break;
        }
        // Waits in steps of 100 ms so that the deadline above is looked at regularly, even when
        // nothing arrives.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)) continue;
        reader.Append(socket.readAll());
        // One read from the socket may hold several frames or only part of one, so the reader is
        // emptied each time. Frames that follow the first of the wanted kind in the same read are
        // taken out but not kept, so that one stays the last in the list. After a timeout the list
        // holds what came until then, possibly nothing.
        while (std::optional<Link::TFrame> frame = reader.Next())
            if (frames.isEmpty() || frames.last().FrameKind != last) frames.append(std::move(*frame));
    }
    return frames;
}

} // namespace

// Compares what an engineer and a viewer see of the same nodes, both in the broadcast of a change
// and in a later load. The two go by different paths in the protocol, and codes withheld on one
// only would still reach the viewer by the other.
TEST_F(ServiceTest, ControllerCodesGoOnlyToAccountsThatMayEditNodes) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto viewer = LogIn(QStringLiteral("viewer"));
    const struct {
        const char* Account;
        quint32 MasterCode;
    } infos[] = {{"viewer", 0},
                 {"operator", 0},
                 {"engineer", TServiceInfo::DefaultMasterCode},
                 {"admin", TServiceInfo::DefaultMasterCode}};
    for (const auto& i : infos)
        EXPECT_EQ(InfoFor(m_service.Port(), m_site, QString::fromUtf8(i.Account)).MasterCode, i.MasterCode)
            << i.Account;

    // One node of each record kind that carries codes; the 829 keeps no duress code.
    const struct {
        const char* Node;
        TCodes Codes;
    } cases[] = {
        {"Fuajee uks", {987654, 4321, 8765}},    // AR721H
        {"Lao sisevärav", {111222, 1357, 2468}}, // AR725H, the 721 record
        {"Peauks", {555666, 9753, 8642}},        // AR725E, its device block
        {"Laadimisvärav", {777888, 1122, 0}},    // AR829E
    };
    for (const auto& k : cases) {
        const QString name = QString::fromUtf8(k.Node);
        // Built from the engineer's record, since the viewer's has its codes blanked and storing
        // it would write zeros.
        const Link::TObjectRecord stored = WithCodes(RecordNamed(*engineer, name), k.Codes);
        ASSERT_TRUE(engineer->Store(SysObjectAction::Changed, stored).Ok) << k.Node;

        // The broadcast of the change, then the list a later load gives.
        for (TServiceClient* client : {engineer.get(), viewer.get()}) {
            // Both clients wait for the change of this very node by name, as each of them also
            // gets the broadcasts of the other cases.
            Link::TFrame frame;
            ASSERT_TRUE(client->WaitFor(
                [&](Link::TFrame& f) {
                    if (f.FrameKind != Kind::ObjectChanged) return false;
                    // The predicate looks at a copy of the body, set to the same position, because
                    // the accepted frame is read again below. Reading the original here would
                    // leave nothing for that second read.
                    TBufferProtocol peek(f.Body.Data());
                    peek.SetPosition(f.Body.Position());
                    return Link::TObjectChanged::Read(peek).Record.Name == name;
                },
                &frame))
                << k.Node;
            const Link::TObjectRecord broadcast = Link::TObjectChanged::Read(frame.Body).Record;
            // The engineer must get the codes just stored and the viewer three zeros, from the
            // same change.
            const TCodes expected = client == engineer.get() ? k.Codes : TCodes{};
            EXPECT_EQ(CodesOf(broadcast), expected) << k.Node;
            EXPECT_EQ(CodesOf(RecordNamed(*client, name)), expected) << k.Node;
        }
        // The rest of the settings reach the viewer as they are.
        const auto full = DecodeNode(RecordNamed(*engineer, name));
        const auto seen = DecodeNode(RecordNamed(*viewer, name));
        EXPECT_EQ(seen->Index(), full->Index()) << k.Node;
        EXPECT_EQ(seen->NodeType(), full->NodeType()) << k.Node;
        const auto* door = dynamic_cast<const TDoorProperties*>(full->Properties());
        const auto* seenDoor = dynamic_cast<const TDoorProperties*>(seen->Properties());
        ASSERT_TRUE(door && seenDoor) << k.Node;
        EXPECT_EQ(seenDoor->GetDoorNumber(), door->GetDoorNumber()) << k.Node;
    }
    // Codes that were never changed are not the viewer's either.
    EXPECT_EQ(CodesOf(RecordNamed(*viewer, QStringLiteral("Trepikoja uks"))), TCodes{});
    // The engineer sees codes on this node that are not all zero, so the zeros in the viewer's
    // copy come from being withheld and not from a node that has none.
    EXPECT_NE(CodesOf(RecordNamed(*engineer, QStringLiteral("Trepikoja uks"))), TCodes{});
}

// Two accounts read the same object and both change it. The revision decides: a store is taken
// only if it carries the number the service holds, and each stored change raises that number by
// one.
TEST_F(ServiceTest, AChangeMadeOnACopyReadBeforeAnothersChangeIsRefused) {
    auto first = LogIn(QStringLiteral("engineer"));
    auto second = LogIn(QStringLiteral("admin"));
    const Link::TObjectRecord firstCopy = RecordNamed(*first, QStringLiteral("Serveriruum"));
    Link::TObjectRecord secondCopy = RecordNamed(*second, QStringLiteral("Serveriruum"));
    // Both must start from the same revision, or the refusal below could have another cause than
    // the change made in between.
    ASSERT_EQ(firstCopy.Revision, secondCopy.Revision);

    secondCopy.Name = QStringLiteral("Serveriruum 2");
    ASSERT_TRUE(second->Store(SysObjectAction::Changed, secondCopy).Ok);
    Link::TFrame frame;
    ASSERT_TRUE(first->WaitFor([](Link::TFrame& f) { return f.FrameKind == Kind::ObjectChanged; }, &frame));
    const Link::TObjectRecord told = Link::TObjectChanged::Read(frame.Body).Record;
    EXPECT_EQ(told.Revision, firstCopy.Revision + 1);

    // Still carries the revision from the first read. If the service now holds r + 1, this copy
    // says r and must be refused, and the name set by the other account must stand.
    Link::TObjectRecord late = firstCopy;
    late.Name = QStringLiteral("Serveriruum 1");
    const TServiceClient::TReply refused = first->Store(SysObjectAction::Changed, late);
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE(refused.Message.startsWith(QStringLiteral("Objekti on vahepeal muudetud")))
        << qPrintable(refused.Message);
    EXPECT_EQ(RecordNamed(*first, QStringLiteral("Serveriruum 2")).Revision, told.Revision);

    // Made again from what the service now holds, it is stored.
    late.Revision = told.Revision;
    // The copy is the same except for its revision, now the one told in the broadcast, so the
    // number alone decided the refusal. The object goes from r to r + 1 with the first change and
    // to r + 2 with this one.
    EXPECT_TRUE(first->Store(SysObjectAction::Changed, late).Ok);
    EXPECT_EQ(RecordNamed(*second, QStringLiteral("Serveriruum 1")).Revision, told.Revision + 1);
}

TEST_F(ServiceTest, ADeleteFromACopyReadBeforeAnothersChangeIsRefusedAndTheObjectStays) {
    auto first = LogIn(QStringLiteral("engineer"));
    auto second = LogIn(QStringLiteral("admin"));
    const Link::TObjectRecord firstCopy = RecordNamed(*first, QStringLiteral("Serveriruum"));
    Link::TObjectRecord secondCopy = RecordNamed(*second, QStringLiteral("Serveriruum"));
    secondCopy.Name = QStringLiteral("Serveriruum 2");
    ASSERT_TRUE(second->Store(SysObjectAction::Changed, secondCopy).Ok);

    // A deletion is held to the same rule as a change. Otherwise an object could vanish together
    // with an edit that the one deleting it has never seen.
    const TServiceClient::TReply refused = first->Store(SysObjectAction::Deleting, firstCopy);
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE(refused.Message.startsWith(QStringLiteral("Objekti on vahepeal muudetud")))
        << qPrintable(refused.Message);
    const Link::TObjectRecord kept = RecordNamed(*first, QStringLiteral("Serveriruum 2"));
    EXPECT_EQ(kept.Id, firstCopy.Id);

    // Deleted at the revision it has now, it goes.
    ASSERT_TRUE(first->Store(SysObjectAction::Deleting, kept).Ok);
    // Looked up by id, because the object has been renamed and a search for its first name would
    // succeed without any deletion.
    for (const Link::TObjectRecord& r : second->LoadObjects())
        EXPECT_NE(r.Id, firstCopy.Id);
}

// A user's row as the table gives it, by column name.
struct TUserRow {
    // Columns and Values run in parallel: the value at a place belongs to the column name at the
    // same place. The order is the one the table came in, which is also the order a batch has to
    // send them back in.
    QStringList Columns;
    QList<Variant> Values;
    // Returns a reference, so a test can change a single field in place and send the whole row
    // back. It needs a row that was found and a column that the table has, since indexOf gives -1
    // for an unknown name.
    Variant& operator[](const char* column) { return Values[Columns.indexOf(QLatin1String(column))]; }
};

// Reads the whole table and picks the row by id. If no row has the id, Columns is filled but
// Values is empty, which is what the tests check before they use the row.
TUserRow UserRow(TServiceClient& client, qint64 id) {
    TUserRow row;
    const TQueryResult rows = client.LoadTable(WireNames::Table::Users, {}, row.Columns);
    for (int r = 0; r < rows.Rows; ++r) {
        if (rows.Value(r, int(row.Columns.indexOf(QStringLiteral("ID")))).ToInt64() != id) continue;
        for (int c = 0; c < rows.Columns; ++c)
            row.Values.append(rows.Value(r, c));
    }
    return row;
}

// Writes a batch of one row by hand: the row count 1, a byte for the kind of change, then each
// value in column order. All values go back, also the unchanged ones, so an old copy carries its
// old data with it, and the service has what it needs to tell that the copy is old.
TServiceClient::TReply ChangeUser(TServiceClient& client, const TUserRow& row) {
    TBufferProtocol batch;
    batch.WriteInt(1);
    batch.WriteByte(TClientMemTable::Changed);
    for (const Variant& value : row.Values)
        batch.WriteVariant(value);
    return client.Call(Link::TApplyTableRequest{WireNames::Table::Users, batch.Data()});
}

// The same rule as for objects, now for table rows. The two accounts change different fields, so
// nothing clashes between the values themselves; the late row is still refused, because storing it
// whole would put the old occupation back.
TEST_F(ServiceTest, AUsersRowChangedOnACopyReadBeforeAnothersChangeIsRefused) {
    auto first = LogIn(QStringLiteral("engineer"));
    auto second = LogIn(QStringLiteral("admin"));
    TUserRow firstCopy = UserRow(*first, 1);
    TUserRow secondCopy = UserRow(*second, 1);
    ASSERT_FALSE(firstCopy.Values.isEmpty());

    secondCopy["OCCUPATION"] = Variant(QStringLiteral("Teine amet"));
    TServiceClient::TReply reply = ChangeUser(*second, secondCopy);
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    firstCopy["FIRST_NAME"] = Variant(QStringLiteral("Hiline nimi"));
    reply = ChangeUser(*first, firstCopy);
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.startsWith(QStringLiteral("Objekti on vahepeal muudetud")))
        << qPrintable(reply.Message);
    // Read again to see both halves of the outcome: the second account's occupation is there, and
    // the late first name is not.
    TUserRow now = UserRow(*first, 1);
    EXPECT_EQ(now["OCCUPATION"].ToString(), QStringLiteral("Teine amet"));
    EXPECT_NE(now["FIRST_NAME"].ToString(), QStringLiteral("Hiline nimi"));

    // Made again from the row as it is now, it is stored, and raises the revision once more.
    now["FIRST_NAME"] = Variant(QStringLiteral("Hiline nimi"));
    reply = ChangeUser(*first, now);
    EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
    EXPECT_EQ(UserRow(*second, 1)["FIRST_NAME"].ToString(), QStringLiteral("Hiline nimi"));
    // The row called now was right when it was read, but the store just above has made it old.
    // Sending the same values a second time must therefore fail.
    EXPECT_FALSE(ChangeUser(*second, now).Ok);
}

// A department's rows: its id and name.
TServiceClient::TReply ApplyDepartment(TServiceClient& client, quint8 change, const Variant& id,
                                       const QString& name) {
    // The same layout as in ChangeUser, with a department's two columns, id and name. For an
    // addition the id is passed as null, as the new department has none yet.
    TBufferProtocol batch;
    batch.WriteInt(1);
    batch.WriteByte(change);
    batch.WriteVariant(id);
    batch.WriteVariant(Variant(name));
    return client.Call(Link::TApplyTableRequest{WireNames::Table::Departments, batch.Data()});
}

// The answer for an id that is not in the list is a text of its own and not an empty string, so a
// failed comparison shows whether the department is gone or merely has no name.
QString DepartmentName(TServiceClient& client, const Variant& id) {
    QStringList columns;
    const TQueryResult rows = client.LoadTable(WireNames::Table::Departments, {}, columns);
    for (int r = 0; r < rows.Rows; ++r)
        if (rows.Value(r, int(columns.indexOf(QStringLiteral("ID")))) == id)
            return rows.Value(r, int(columns.indexOf(QStringLiteral("NAME")))).ToString();
    return QStringLiteral("<none>");
}

TEST_F(ServiceTest, ADepartmentRenamedIsTheNameOfItsUsersDepartmentAndOnlyUsersWritersChangeTheList) {
    auto viewer = LogIn(QStringLiteral("viewer"));
    auto operatorClient = LogIn(QStringLiteral("operator"));
    auto engineer = LogIn(QStringLiteral("engineer"));
    TUserRow mari = UserRow(*viewer, 1);
    ASSERT_FALSE(mari.Values.isEmpty());
    EXPECT_EQ(mari["FULLNAME"].ToString(), QStringLiteral("Mari Tamm"));
    // The user's row holds the id of the department, not its name. A rename therefore changes one
    // row in the departments, and the user's row must stay as it is, which is checked after the
    // engineer's change.
    const Variant department = mari["DEPARTMENT_ID"];
    EXPECT_EQ(DepartmentName(*viewer, department), QStringLiteral("Haldus"));

    for (TServiceClient* refused : {viewer.get(), operatorClient.get()}) {
        const TServiceClient::TReply reply =
            ApplyDepartment(*refused, TClientMemTable::Changed, department, QStringLiteral("Juhtkond"));
        EXPECT_FALSE(reply.Ok);
        EXPECT_EQ(reply.Message, QStringLiteral("Puudub õigus: osakondade muutmine"));
    }
    // Asked through the viewer, who may read the list though not change it, to see that the two
    // refused requests have left the name alone.
    EXPECT_EQ(DepartmentName(*viewer, department), QStringLiteral("Haldus"));

    TServiceClient::TReply reply =
        ApplyDepartment(*engineer, TClientMemTable::Changed, department, QStringLiteral("Juhtkond"));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    EXPECT_EQ(UserRow(*viewer, 1)["DEPARTMENT_ID"], department);
    EXPECT_EQ(DepartmentName(*viewer, department), QStringLiteral("Juhtkond"));

    // A name is one department's; one in use cannot go; a user's department is one of the list.
    reply = ApplyDepartment(*engineer, TClientMemTable::Added, Variant::Null(), QStringLiteral("Juhtkond"));
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.contains(QLatin1String("UNQ_DEPARTMENTS_NAME"))) << qPrintable(reply.Message);
    // User 1 still belongs to this department. Were the removal allowed, that user's row would
    // refer to a department that no longer exists.
    reply = ApplyDepartment(*engineer, TClientMemTable::Removed, department, QStringLiteral("Juhtkond"));
    EXPECT_FALSE(reply.Ok);
    EXPECT_EQ(DepartmentName(*viewer, department), QStringLiteral("Juhtkond"));
    TUserRow moved = UserRow(*engineer, 1);
    moved["DEPARTMENT_ID"] = Variant(9999);
    reply = ChangeUser(*engineer, moved);
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.contains(QLatin1String("FK_USERS_DEPARTMENT"))) << qPrintable(reply.Message);
    // An unused name is accepted from the same account with the same kind of change, so the
    // refusal of the second Juhtkond above was about the name and not about adding as such.
    reply = ApplyDepartment(*engineer, TClientMemTable::Added, Variant::Null(), QStringLiteral("Valve"));
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
}

// Under a umask that leaves new files readable to all, whatever the service makes beside the site
// (the site, its logs, the tokens, the lock, the port file) is the owner's only.
TEST(ServiceFilesTest, EveryFileBesideTheSiteIsTheOwnersOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString site = dir.filePath(QStringLiteral("site.db"));
    // The umask belongs to the whole process and is inherited by the service when it starts. It is
    // put back straight after the start and before any ASSERT, because a failed ASSERT leaves the
    // function and the other tests would then run with the changed mask.
    const mode_t mask = ::umask(022);
    TServiceProcess service;
    const bool started = service.Start(site, true);
    ::umask(mask);
    ASSERT_TRUE(started) << service.Errors().constData();
    // A store makes the write-ahead log's files, if the start has not.
    {
        TServiceClient client;
        ASSERT_TRUE(client.Connect(service.Port()));
        ASSERT_TRUE(client.Login(QStringLiteral("engineer"), Token(site, QStringLiteral("engineer"))).Ok);
    }
    // Hidden files are listed too, so a file whose name begins with a dot does not escape the
    // check.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The empty suffix stands for the site file itself. These five must exist; the loop after this
    // one then checks whatever else lies in the folder as well.
    for (const char* suffix : {"", ".lock", ".port", ".tokens", ".tls.pem"})
        EXPECT_TRUE(files.contains(QStringLiteral("site.db") + QLatin1String(suffix))) << suffix;
    for (const QString& name : files) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(name)).constData(), &st), 0) << qPrintable(name);
        // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
        // sticky. A regular file of mode 0100600 gives 0600, while 0644, which this umask would
        // allow, fails.
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600)) << qPrintable(name);
    }
}

// Checks the lock on a site from both sides: a second process is turned away while the first goes
// on serving, and after the first has ended another can take over.
TEST_F(ServiceTest, ASecondServiceOnTheSiteIsRefusedAndTheFirstKeepsServing) {
    QFile portFile(m_site + QStringLiteral(".port"));
    ASSERT_TRUE(portFile.open(QIODevice::ReadOnly));
    // The port file is read line by line in a fixed order, first the port and then the
    // certificate's fingerprint, so this read must come before the one for the fingerprint.
    EXPECT_EQ(portFile.readLine().trimmed().toUInt(), m_service.Port());
    // The certificate's fingerprint beside it, the one a workstation meets.
    auto client = LogIn(QStringLiteral("engineer"));
    EXPECT_EQ(QString::fromLatin1(portFile.readLine().trimmed()), client->PeerFingerprint());
    EXPECT_EQ(portFile.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    portFile.close();

    QByteArray errors;
    const int code = TServiceProcess::RunToEnd(
        {QStringLiteral("--site"), m_site, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
        errors);
    // Exit code 3 means that the site is in use, as distinct from 1 for a file that cannot be
    // served. The message must also give the port of the running service, so whoever started the
    // second one can find the first.
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(errors.contains("is served already by another access service")) << errors.constData();
    EXPECT_TRUE(errors.contains(QByteArray::number(m_service.Port()))) << errors.constData();

    EXPECT_FALSE(client->LoadObjects().isEmpty());
    // Once the first has ended, the site is free again, and its port file went with it.
    m_service.Stop();
    EXPECT_FALSE(QFile::exists(m_site + QStringLiteral(".port")));
    // Started on the site without a new demo while the test still runs, so a lock left behind by
    // the first service would show up here as a failed start.
    TServiceProcess next;
    EXPECT_TRUE(next.Start(m_site, false)) << next.Errors().constData();

    // A new site in folders that are not there yet is locked as well.
    const QString nested = m_dir.filePath(QStringLiteral("a/b/site.db"));
    TServiceProcess fresh;
    ASSERT_TRUE(fresh.Start(nested, true)) << fresh.Errors().constData();
    EXPECT_EQ(TServiceProcess::RunToEnd({QStringLiteral("--site"), nested, QStringLiteral("--listen"),
                                         QStringLiteral("127.0.0.1:0")},
                                        errors),
              3);
}

// Checks what one command puts on the link and in which order. The list of kinds is compared
// exactly, so it holds only if the frames of the login have been dealt with before the command is
// written.
TEST_F(ServiceTest, ACommandsReplyComesFirstThenItsStatusInOneBatchClosedByOneEventsDone) {
    std::unique_ptr<TServiceClient> client = LogIn(QStringLiteral("admin"));
    QSet<qint32> doors;
    for (const auto& [name, object] : Decoded(*client))
        if (const auto* node = dynamic_cast<const TTypedNode*>(object.get()); node && node->IsDoorNode())
            doors.insert(node->Id());
    ASSERT_GE(doors.size(), 2);

    const TSetAllDoorsStateCommand arm{TSimulatedControllers::Arm, Variant(0), false};
    constexpr qint32 requestId = 4242;
    // Written to the socket directly, because the client's own call would take the reply out of
    // the stream and its place among the other frames would be lost.
    client->Socket().write(Link::EncodeFrame(
        Link::TCommandRequest{WireNames::Command::SetAllDoorsState, BytesOf(arm)}, requestId));
    client->Socket().flush();
    QList<Link::TFrame> frames = FramesUntil(client->Socket(), Kind::EventsDone);

    QStringList kinds;
    // Log events are left out of the comparison, as the command also leaves its trace in the
    // activity log. What remains must be exactly one reply, one status frame and one closing
    // frame.
    for (const Link::TFrame& f : frames)
        if (f.FrameKind != Kind::LogEvent) kinds << QString::number(int(f.FrameKind));
    // Reply, one Status, EventsDone.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("64"), QStringLiteral("66"), QStringLiteral("67")}));
    const auto status = std::find_if(frames.begin(), frames.end(),
                                     [](const Link::TFrame& f) { return f.FrameKind == Kind::Status; });
    ASSERT_NE(status, frames.end());
    const auto reply = std::find_if(frames.begin(), frames.end(),
                                    [](const Link::TFrame& f) { return f.FrameKind == Kind::Reply; });
    ASSERT_NE(reply, frames.end());
    EXPECT_EQ(reply->RequestId, requestId);
    QSet<qint32> reported;
    // Each record must belong to a door, occur once, and already show the door armed. A door
    // reported twice, or with its flags from before the command, would mean that the batch was not
    // put together after the whole command had been carried out.
    for (const Link::TStatusRecord& r : ReadStatusFrame(*status)) {
        EXPECT_TRUE(doors.contains(r.ObjectId)) << r.ObjectId << " is no door";
        EXPECT_FALSE(reported.contains(r.ObjectId)) << r.ObjectId << " twice in one flush";
        reported.insert(r.ObjectId);
        TTypedNode node;
        TBufferProtocol bytes(r.Status);
        node.ReadStatus(bytes, r.Version);
        EXPECT_NE(node.Flags() & NodeFlags::Armed, 0);
    }
    EXPECT_GE(reported.size(), 2);
}

// A command sent to every channel must be logged once for each of them, and the events must be on
// the link and in the file before the reply. A host that has its reply can then count on the log
// being complete.
TEST_F(ServiceTest, ACommandToEveryChannelLogsOneStoredEventPerChannelBeforeItsReply) {
    std::unique_ptr<TServiceClient> client = LogIn(QStringLiteral("admin"));
    // Only enabled channels are expected, kept with their names since the event's text has to
    // contain them.
    QMap<qint32, QString> channels;
    for (const Link::TObjectRecord& r : client->LoadObjects())
        if (r.ObjectType == QLatin1String("Channel") && r.Enabled) channels.insert(r.Id, r.Name);
    ASSERT_GE(channels.size(), 2);

    constexpr qint32 requestId = 4343;
    client->Socket().write(Link::EncodeFrame(
        Link::TCommandRequest{WireNames::Command::UploadSettings, BytesOf(TUploadSettingsCommand{-1, -1})},
        requestId));
    client->Socket().flush();
    const QList<Link::TFrame> frames = FramesUntil(client->Socket(), Kind::Reply);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last().RequestId, requestId);
    QList<Link::TLogEvent> events;
    for (const Link::TFrame& f : frames)
        if (f.FrameKind == Kind::LogEvent) {
            // The frames are const, and reading moves the position in the body, so the event is
            // read from a copy.
            Link::TFrame copy = f;
            events.append(Link::TLogEvent::Read(copy.Body));
        }
    ASSERT_EQ(events.size(), channels.size());
    // The count alone would accept two events for one channel and none for another. The set of
    // object ids, compared in size after the loop, rules that out.
    QSet<qint32> logged;
    for (const Link::TLogEvent& e : events) {
        logged.insert(e.ObjectId);
        // An ASSERT, as the next check looks the name up with channels[...], which on a non-const
        // QMap would insert an empty name for an unknown id and spoil the later comparison of
        // sizes.
        ASSERT_TRUE(channels.contains(e.ObjectId)) << e.ObjectId << " is no enabled channel";
        EXPECT_TRUE(e.Text.startsWith(QStringLiteral("UploadSettings: %1 (admin)").arg(channels[e.ObjectId])))
            << qPrintable(e.Text);
        // The pointer difference is the event's place in the list, so the record ids must rise by
        // one without a gap: if the first event had id 41, the third, at place 2, must have 43.
        // The query below relies on it, taking the whole range between the first and the last id.
        EXPECT_EQ(e.RecordId, events.first().RecordId + (&e - events.data()));
        EXPECT_GT(e.Time, 0.0);
    }
    EXPECT_EQ(logged.size(), channels.size());

    // Each is in the file as it was sent, committed before the reply.
    const QString connection = QStringLiteral("events-read");
    {
        // The file is opened by a second connection while the service still runs, so it sees only
        // what the service has committed. Query and database objects live in this block and are
        // gone before the connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(m_site);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(QStringLiteral("SELECT id, object_id, text, time FROM events WHERE id BETWEEN %1 AND %2"
                                  " ORDER BY id")
                       .arg(events.first().RecordId)
                       .arg(events.last().RecordId)));
        // Rows and events are walked side by side, which works because the query sorts by id and
        // the events came in that order. The time is compared exactly and not within a margin: the
        // event sent and the event stored must hold the same number.
        for (const Link::TLogEvent& e : events) {
            ASSERT_TRUE(q.next()) << "event " << e.RecordId << " is not stored";
            EXPECT_EQ(q.value(0).toLongLong(), e.RecordId);
            EXPECT_EQ(q.value(1).toInt(), e.ObjectId);
            EXPECT_EQ(q.value(2).toString(), e.Text);
            EXPECT_EQ(q.value(3).toDouble(), e.Time);
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

TEST_F(ServiceTest, TheObjectListComesInChunksBeforeItsReplyAndHoldsEveryStoredObject) {
    // The service must be stopped before the store opens the file here, since a running service
    // holds the site for itself.
    m_service.Stop();
    QList<Link::TObjectRecord> stored;
    {
        TSiteStore store(m_site);
        // All insertions go into one transaction, which must be committed before the list is read
        // back and the service is started, or the objects would be lost with it.
        TSiteStore::TTransaction transaction(store);
        // Objects of another component: the service keeps them as they are, and they are large
        // enough together for several chunks.
        for (int i = 0; i < 800; ++i) {
            Link::TObjectRecord r;
            r.ObjectType = QStringLiteral("Note");
            r.TypeName = QStringLiteral("Märge");
            r.Name = QStringLiteral("Märge %1").arg(i);
            // Params of 700 bytes in 800 objects make 560,000 bytes before names and descriptions
            // are added. The letter changes with i, so neighbouring objects differ and one sent in
            // place of the next is noticed.
            r.Params = QByteArray(700, char('a' + i % 26));
            r.Description = Variant(QStringLiteral("kirjeldus %1").arg(i));
            store.InsertObject(r);
        }
        transaction.Commit();
        // Read back after the commit, so this list has the ids that the store gave and also the
        // demo's own objects. It is the reference for what the service sends.
        stored = store.LoadObjects();
    }
    ASSERT_TRUE(m_service.Start(m_site, false)) << m_service.Errors().constData();
    // An account that may edit nodes gets their records as stored, controller codes included.
    std::unique_ptr<TServiceClient> client = LogIn(QStringLiteral("engineer"));
    constexpr qint32 requestId = 77;
    client->Socket().write(Link::EncodeFrame(Kind::LoadObjects, requestId, {}));
    client->Socket().flush();
    QList<Link::TFrame> frames = FramesUntil(client->Socket(), Kind::Reply);

    QList<Link::TObjectRecord> received;
    int chunks = 0;
    for (Link::TFrame& f : frames) {
        if (f.FrameKind != Link::TObjectList::FrameKind) continue;
        EXPECT_EQ(f.RequestId, requestId);
        // A chunk may go past ChunkBytes, as records are kept whole, but not beyond twice that
        // size. Together with the minimum of two chunks below this shows that the list really is
        // divided.
        EXPECT_LE(f.Body.Size(), 2 * Link::TObjectList::ChunkBytes);
        received.append(Link::TObjectList::Read(f.Body).Records);
        ++chunks;
    }
    EXPECT_GE(chunks, 2);
    ASSERT_EQ(frames.last().RequestId, requestId);
    const Link::TReply reply = Link::TReply::Read(frames.last().Body);
    ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
    TBufferProtocol result(reply.Result);
    // The reply ends the list with a count. A host can compare it with what it has received and
    // notice a chunk that did not arrive.
    EXPECT_EQ(Link::TObjectListEnd::Read(result).Count, received.size());

    // Encodes each record again and files it by id, so the two lists can be compared in any order
    // and in every field that travels on the link.
    const auto bytes = [](const QList<Link::TObjectRecord>& records) {
        std::map<qint32, QByteArray> byId;
        for (const Link::TObjectRecord& r : records)
            byId[r.Id] = Link::Fields(r);
        return byId;
    };
    // Sizes are compared first, because the map would merge two records with the same id, and a
    // duplicate in the received list would go unnoticed.
    ASSERT_EQ(received.size(), stored.size());
    EXPECT_TRUE(bytes(received) == bytes(stored));
}

// A list of many MB waits on the link for the host to take it: a request that comes while the
// list is on its way is answered after the whole list, and each list holds every object once.
TEST_F(ServiceTest, ARequestBehindALargeObjectListIsAnsweredAfterTheWholeList) {
    m_service.Stop();
    {
        TSiteStore store(m_site);
        TSiteStore::TTransaction transaction(store);
        // 6000 objects with 1500 bytes each make 9,000,000 bytes of params, so the list is too
        // long to be handed over in one go and part of it has to wait in the service.
        for (int i = 0; i < 6000; ++i) {
            Link::TObjectRecord r;
            r.ObjectType = QStringLiteral("Note");
            r.TypeName = QStringLiteral("Märge");
            r.Name = QStringLiteral("Märge %1").arg(i);
            r.Params = QByteArray(1500, char('a' + i % 26));
            r.Description = Variant::Null();
            store.InsertObject(r);
        }
        transaction.Commit();
    }
    ASSERT_TRUE(m_service.Start(m_site, false)) << m_service.Errors().constData();
    std::unique_ptr<TServiceClient> client = LogIn(QStringLiteral("engineer"));
    client->Socket().write(Link::EncodeFrame(Kind::LoadObjects, 77, {}));
    client->Socket().flush();
    bool sentSecond = false;

    Link::TFrameReader reader;
    // Ids and counts are kept by request id, as frames of both requests come through the same loop
    // and must not be mixed up.
    std::map<qint32, QSet<qint32>> ids;
    std::map<qint32, qint32> counted;
    QList<qint32> replies;
    const QDeadlineTimer deadline(TServiceClient::TimeoutMs);
    while (replies.size() < 2 && !deadline.hasExpired()) {
        if (client->Socket().bytesAvailable() == 0 && !client->Socket().waitForReadyRead(100)) continue;
        reader.Append(client->Socket().readAll());
        while (std::optional<Link::TFrame> frame = reader.Next()) {
            if (frame->FrameKind == Link::TObjectList::FrameKind) {
                // The second request comes while the first list is on its way.
                if (!sentSecond) {
                    // Sent on the first chunk of the first list, not together with the first
                    // request, so that it reaches the service while that list is being delivered.
                    // The flag keeps it to one request although many chunks follow.
                    client->Socket().write(Link::EncodeFrame(Kind::LoadObjects, 78, {}));
                    client->Socket().flush();
                    sentSecond = true;
                }
                // A reply closes its list, so no chunk with the same request id may come after it.
                EXPECT_FALSE(replies.contains(frame->RequestId)) << "a chunk after its reply";
                EXPECT_TRUE(replies.isEmpty() || frame->RequestId == 78) << "a chunk of 78 before 77 ended";
                for (const Link::TObjectRecord& r : Link::TObjectList::Read(frame->Body).Records) {
                    // No object may come twice within a list, even when sending was held up and
                    // taken up again in between. The set is kept for each request, since the
                    // second list repeats the ids of the first by right.
                    EXPECT_FALSE(ids[frame->RequestId].contains(r.Id)) << r.Id;
                    ids[frame->RequestId].insert(r.Id);
                }
            } else if (frame->FrameKind == Kind::Reply) {
                const Link::TReply reply = Link::TReply::Read(frame->Body);
                ASSERT_TRUE(reply.Ok) << qPrintable(reply.Message);
                TBufferProtocol result(reply.Result);
                counted[frame->RequestId] = Link::TObjectListEnd::Read(result).Count;
                replies << frame->RequestId;
            }
        }
    }
    // Order matters in this comparison: 77 must be answered before 78. It is also where a timeout
    // of the loop shows, as fewer than two replies would have been gathered.
    ASSERT_EQ(replies, (QList<qint32>{77, 78}));
    // At least 6000 and not exactly, because the demo's own objects are in the list as well. The
    // two lists are then compared with each other and with the counts in their replies, so an
    // object left out of either is found.
    EXPECT_GE(ids[77].size(), 6000);
    EXPECT_EQ(ids[77], ids[78]);
    EXPECT_EQ(counted[77], ids[77].size());
    EXPECT_EQ(counted[78], ids[78].size());
}
