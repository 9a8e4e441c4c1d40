// Cards presented at the doors of the simulated controllers, their events in the activity log and
// the queries that explain them, against the service as its own process.
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "model/AccessQueries.h"
#include "model/SoyalConst.h"
#include "model/UserInfo.h"
#include "service/AccessEvents.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

namespace C = WireNames::Command;
namespace Q = WireNames::Query;

// Names are compared after decoding from UTF-8, so Estonian letters in the literals match, and the
// first match wins. A missing name is recorded as a failure without stopping the test: the caller
// gets a default record and goes on with its default Id.
Link::TObjectRecord Named(const QList<Link::TObjectRecord>& records, const char* name) {
    for (const Link::TObjectRecord& r : records)
        if (r.Name == QString::fromUtf8(name)) return r;
    ADD_FAILURE() << "no object " << name;
    return {};
}

// A card turned away at the door still gives an Ok reply, with the refusal in EventCode; only a
// command the service would not carry out counts as a failure here. Tests that expect such a
// refusal must therefore call Command themselves. EXPECT is used because gtest's ASSERT macros can
// only stand in functions returning void.
TPresentCardReply Present(TServiceClient& client, qint32 door, const QString& card,
                          quint8 direction = CardDirection::In) {
    TBufferProtocol payload;
    TPresentCardCommand{door, card, direction}.Write(payload);
    TServiceClient::TReply reply = client.Command(C::PresentCard, payload.Data());
    EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
    if (!reply.Ok) return {};
    return TPresentCardReply::Read(reply.Result);
}

// An answer with no rows is still Ok, so callers must check Rows before they read Values. The
// record id is the only parameter sent.
TQueryResult Query(TServiceClient& client, QLatin1StringView name, qint64 recordId) {
    TServiceClient::TReply reply =
        client.Call(Link::TQueryRequest{QString(name), TLogRecordQuery{recordId}.Params()});
    EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
    if (!reply.Ok) return {};
    return TQueryResult::Read(reply.Result);
}

// The log event of that record among the broadcasts.
std::optional<Link::TLogEvent> EventOf(TServiceClient& client, qint64 recordId) {
    Link::TFrame frame;
    // The predicate decodes a copy, so the matching frame is handed over with its body untouched
    // and can be decoded again for the return value.
    if (!client.WaitFor(
            [&](Link::TFrame& f) {
                if (f.FrameKind != Link::Kind::LogEvent) return false;
                Link::TFrame copy = f;
                return Link::TLogEvent::Read(copy.Body).RecordId == recordId;
            },
            &frame))
        return std::nullopt;
    return Link::TLogEvent::Read(frame.Body);
}

// The group with every entry's timezone set: the same interval on every day.
Link::TObjectRecord WithTimezone(Link::TObjectRecord record, TDateTime from, TDateTime to) {
    // The group is decoded from the record's parameters, rebuilt and encoded back. Only the
    // channel, index, default flag and doors are carried over, so any further group property a
    // test relies on has to be copied here as well. The record is taken by value: the caller's own
    // stays as it was loaded, and its other fields, Revision among them, pass through unchanged.
    TCustomGroup group;
    TBufferProtocol in(record.Params);
    group.ReadParams(in);
    TCustomGroup changed;
    changed.SetChannelId(group.ChannelId());
    changed.SetIndex(group.Index());
    changed.SetIsDefault(group.IsDefault());
    for (int i = 0; i < group.DoorCount(); ++i) {
        TGroupDoor door = group.Door(i);
        door.EntryId = -1;
        // Holidays are let in so that the outcome hangs on the intervals alone, whatever day the
        // test runs on.
        door.ValidOnHolidays = true;
        // Intervals is a flat list of pairs, start at the even index and end at the odd one, hence
        // the step of two; an odd size would make the second write run past the end. A TDateTime
        // counts in days, so 0 to 0 holds no time and 0 to 1 holds the whole day.
        for (size_t d = 0; d < door.Intervals.size(); d += 2) {
            door.Intervals[d] = from;
            door.Intervals[d + 1] = to;
        }
        changed.UpdateDoor(door);
    }
    TBufferProtocol out;
    changed.WriteParams(out);
    record.Params = out.Data();
    return record;
}

} // namespace

class AccessEventsTest : public TDemoSiteTest {};

// Jaan Kask's card holds the main house's doors through his user group's working hours. Refused
// while that timezone holds no hour, its analysis keeps saying so after the timezone holds every
// hour and the same card passes.
TEST_F(AccessEventsTest, ACardRefusedByItsGroupsTimezoneIsExplainedAsTheSiteWasThen) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // The engineer changes the site and presents the cards; the operator receives the events and
    // asks the queries on a connection of its own, so the broadcast is seen by a client that did
    // not cause it.
    auto operatorClient = LogIn(QStringLiteral("operator"));
    const QList<Link::TObjectRecord> objects = engineer->LoadObjects();
    const qint32 door = Named(objects, "Peauks").Id;
    Link::TObjectRecord group = Named(objects, "Tööaeg, peamaja");
    const QString jaan = QStringLiteral("101002");

    TServiceClient::TReply stored = engineer->Store(SysObjectAction::Changed, WithTimezone(group, 0, 0));
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    // WithTimezone worked on a copy, so the local record still has the revision it was loaded
    // with. It is moved on by hand to match the first change, because the second Store is built
    // from it.
    group.Revision += 1;
    // The number is sent with a leading blank and a leading zero on purpose: the event must carry
    // it as plain 101002.
    const TPresentCardReply refused =
        Present(*engineer, door, QStringLiteral(" 0101002"), CardDirection::Out);
    EXPECT_EQ(refused.EventCode, AccessEvents::RefusedTime);

    // The operator follows the log: the event with its holder, direction, template and argument.
    const std::optional<Link::TLogEvent> event = EventOf(*operatorClient, refused.RecordId);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->ComponentId, SoyalComponentId);
    EXPECT_EQ(event->EventCode, AccessEvents::RefusedTime);
    EXPECT_EQ(event->ObjectId, door);
    EXPECT_GT(event->UserId, 0);
    EXPECT_EQ(event->CardNumber, Variant(jaan));
    EXPECT_EQ(event->Direction, QStringLiteral("Välja"));
    // The template keeps its %s and the argument travels beside it, while Text is the two already
    // joined.
    EXPECT_EQ(event->TextTemplate, QStringLiteral("Kaart %s: läbipääs keelatud, väljaspool lubatud aega"));
    EXPECT_EQ(event->TextArgument, jaan);
    EXPECT_EQ(event->Text, QStringLiteral("Kaart 101002: läbipääs keelatud, väljaspool lubatud aega"));
    EXPECT_TRUE(event->ErrorCode.IsNull());

    // Each call asks the service afresh about the same refused record, so the answers before and
    // after the group's change can be compared.
    const auto analysis = [&] {
        const TQueryResult result = Query(*operatorClient, Q::AnalyzeCardEvent, refused.RecordId);
        EXPECT_EQ(result.Rows, 1);
        EXPECT_EQ(result.Columns, TCardEventFacts::Columns);
        return result.Rows == 1 ? TCardEventFacts::FromRow(result.Values) : TCardEventFacts{};
    };
    // The group does hold the door (GroupPermission 1) but its timezone does not cover the moment
    // (GroupTimezone 0), which is the reason for the refusal. Facts not set here are compared at
    // their defaults.
    TCardEventFacts expected;
    expected.UserValid = true;
    expected.CardPermission = Variant(int(AccessMode::ByDoor));
    expected.GroupPermission = Variant(1);
    expected.GroupTimezone = Variant(0);
    TCardEventFacts facts = analysis();
    // Taken from the first answer, so the next comparison cannot fail on it; the later one still
    // checks that it has not changed.
    expected.Holiday = facts.Holiday; // whatever day the test runs on
    EXPECT_EQ(facts, expected);

    stored = engineer->Store(SysObjectAction::Changed, WithTimezone(group, 0, 1));
    ASSERT_TRUE(stored.Ok) << qPrintable(stored.Message);
    const TPresentCardReply granted = Present(*engineer, door, jaan);
    EXPECT_EQ(granted.EventCode, AccessEvents::Granted);
    EXPECT_GT(granted.RecordId, refused.RecordId);
    // The group now lets the card in at every hour, yet the refused record must still show
    // GroupTimezone 0: the answer reflects the moment of the event, not the present settings.
    EXPECT_EQ(analysis(), expected);
    // The granted one tells its own time.
    const TQueryResult now = Query(*operatorClient, Q::AnalyzeCardEvent, granted.RecordId);
    ASSERT_EQ(now.Rows, 1);
    EXPECT_EQ(TCardEventFacts::FromRow(now.Values).GroupTimezone, Variant(1));
}

TEST_F(AccessEventsTest, AnUnknownCardIsLoggedForNoUserAndItsNumberAnswersFromTheLog) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto operatorClient = LogIn(QStringLiteral("operator"));
    const qint32 door = Named(engineer->LoadObjects(), "Fuajee uks").Id;
    const TPresentCardReply unknown = Present(*engineer, door, QStringLiteral("987654"));
    EXPECT_EQ(unknown.EventCode, AccessEvents::UnknownCard);
    const std::optional<Link::TLogEvent> event = EventOf(*operatorClient, unknown.RecordId);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->UserId, Link::TLogEvent::UnknownCardHolder);
    EXPECT_EQ(event->Direction, QStringLiteral("Sisse"));

    const TQueryResult card = Query(*operatorClient, Q::GetUnknownUserCard, unknown.RecordId);
    ASSERT_EQ(card.Rows, 1);
    EXPECT_EQ(card.Values, QList<Variant>{Variant(QStringLiteral("987654"))});
    const TQueryResult analysis = Query(*operatorClient, Q::AnalyzeCardEvent, unknown.RecordId);
    ASSERT_EQ(analysis.Rows, 1);
    const TCardEventFacts facts = TCardEventFacts::FromRow(analysis.Values);
    EXPECT_FALSE(facts.UserValid);
    // With no holder there is no permission to report, so the fact is null rather than a zero that
    // would read as a value.
    EXPECT_TRUE(facts.CardPermission.IsNull());

    // A known card's event is no unknown card; a record that is not there, or not of the kind
    // asked for, gives no row.
    const TPresentCardReply known = Present(*engineer, door, QStringLiteral("101001"));
    // Whether this card is let in is left open; the cases below only need its event to be of
    // another kind.
    EXPECT_NE(known.EventCode, AccessEvents::UnknownCard);
    // Query also expects an Ok reply, so each pair must give an empty answer and not an error,
    // even for the negative id.
    for (const auto& [query, record] :
         {std::pair{Q::GetUnknownUserCard, known.RecordId}, std::pair{Q::GetUnknownUserCard, qint64(999999)},
          std::pair{Q::AnalyzeCardEvent, qint64(999999)}, std::pair{Q::GetNetworkError, unknown.RecordId},
          std::pair{Q::GetNetworkError, qint64(-1)}}) {
        const TQueryResult result = Query(*operatorClient, query, record);
        EXPECT_EQ(result.Rows, 0) << query.data() << " " << record;
    }
}

TEST_F(AccessEventsTest, APresentedCardMustBeACardAtADoor) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    const QList<Link::TObjectRecord> objects = engineer->LoadObjects();
    const qint32 door = Named(objects, "Peauks").Id;
    const qint32 channel = Named(objects, "Kontor").Id;
    // Cases without a third value use the command's default direction. A null Refusal means that
    // only the failure is checked, not its wording.
    const struct {
        TPresentCardCommand Command;
        const char* Refusal;
    } cases[] = {
        {{door, QStringLiteral("")}, "\"\" ei ole kaardi number"},
        {{door, QStringLiteral("12a")}, "\"12a\" ei ole kaardi number"},
        {{door, QStringLiteral("12345678901")}, "\"12345678901\" ei ole kaardi number"},
        {{door, QStringLiteral("101001"), 2}, "Tundmatu suund 2"},
        {{channel, QStringLiteral("101001")}, nullptr}, // a channel is no node
    };
    for (const auto& c : cases) {
        TBufferProtocol payload;
        c.Command.Write(payload);
        const TServiceClient::TReply reply = engineer->Command(C::PresentCard, payload.Data());
        EXPECT_FALSE(reply.Ok) << qPrintable(c.Command.CardNumber);
        if (c.Refusal) {
            EXPECT_EQ(reply.Message, QString::fromUtf8(c.Refusal));
        }
    }
    // A parameter that is no record id is refused in the query's words.
    const TServiceClient::TReply reply =
        engineer->Call(Link::TQueryRequest{QString(Q::AnalyzeCardEvent), {}});
    EXPECT_FALSE(reply.Ok);
    EXPECT_TRUE(reply.Message.contains(QString(Q::AnalyzeCardEvent))) << qPrintable(reply.Message);
}

// The latest events of the log come to a host at its login, oldest first, before the end of its
// first batch; the log keeps no more than it is told to.
TEST(AccessEventHistory, TheLogKeepsItsBoundAndAHostGetsTheLatestAtLogin) {
    // Declared before the service, so the directory is destroyed after the service object that
    // uses the database in it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString site = dir.filePath(QStringLiteral("site.db"));
    TServiceProcess service;
    ASSERT_TRUE(service.Start(site, true, 20, {QStringLiteral("--log-history"), QStringLiteral("5")}))
        << service.Errors().constData();
    TServiceClient engineer;
    ASSERT_TRUE(engineer.Connect(service.Port()));
    ASSERT_TRUE(engineer.Login(QStringLiteral("engineer"), Token(site, QStringLiteral("engineer"))).Ok);
    const qint32 door = Named(engineer.LoadObjects(), "Peauks").Id;
    QList<qint64> records;
    // Eight different numbers, 900000 to 900007, against a bound of five; records keeps their ids
    // in the order presented.
    for (int i = 0; i < 8; ++i)
        records.append(Present(engineer, door, QString::number(900000 + i)).RecordId);

    TServiceClient operatorClient;
    ASSERT_TRUE(operatorClient.Connect(service.Port()));
    ASSERT_TRUE(operatorClient.Login(QStringLiteral("operator"), Token(site, QStringLiteral("operator"))).Ok);
    QList<qint64> sent;
    QStringList cards;
    // Events are gathered as a side effect while waiting, in order of arrival, and the wait ends
    // at the frame that closes the batch.
    ASSERT_TRUE(operatorClient.WaitFor([&](Link::TFrame& f) {
        if (f.FrameKind == Link::Kind::LogEvent) {
            const Link::TLogEvent e = Link::TLogEvent::Read(f.Body);
            sent.append(e.RecordId);
            cards.append(e.CardNumber.ToString());
        }
        return f.FrameKind == Link::Kind::EventsDone;
    }));
    // Of eight records the bound of five drops the first three, so indexes 3 to 7 remain.
    EXPECT_EQ(sent, records.mid(3));
    EXPECT_EQ(cards,
              (QStringList{QStringLiteral("900003"), QStringLiteral("900004"), QStringLiteral("900005"),
                           QStringLiteral("900006"), QStringLiteral("900007")}));
    // What went beyond the bound is gone from the log, not only from the login.
    EXPECT_EQ(Query(operatorClient, Q::GetUnknownUserCard, records.at(2)).Rows, 0);
    // Index 3 is the oldest record kept and index 2 the newest one dropped, so the two queries
    // test both sides of the bound.
    EXPECT_EQ(Query(operatorClient, Q::GetUnknownUserCard, records.at(3)).Rows, 1);

    // A viewer does not follow the log: nothing of it at the login.
    TServiceClient viewer;
    ASSERT_TRUE(viewer.Connect(service.Port()));
    ASSERT_TRUE(viewer.Login(QStringLiteral("viewer"), Token(site, QStringLiteral("viewer"))).Ok);
    int viewerEvents = 0;
    // The closing frame comes to a viewer too, so a count of zero means the batch held no log
    // events, not that the wait ended early.
    ASSERT_TRUE(viewer.WaitFor([&](Link::TFrame& f) {
        viewerEvents += f.FrameKind == Link::Kind::LogEvent;
        return f.FrameKind == Link::Kind::EventsDone;
    }));
    EXPECT_EQ(viewerEvents, 0);
}

// A demo site that is not quiet shows cards at its doors now and then, and a network error once in
// a while; each event carries what its kind needs.
TEST(AccessEventHistory, TheDemoSiteMakesAccessEventsUnlessQuiet) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString site = dir.filePath(QStringLiteral("site.db"));
    TServiceProcess service;
    // Cards are set to come at a far shorter interval than alarms, so that several kinds of access
    // event turn up within the wait.
    ASSERT_TRUE(service.Start(site, true, 20,
                              {QStringLiteral("--alarm-interval"), QStringLiteral("3600000"),
                               QStringLiteral("--card-interval"), QStringLiteral("20")}))
        << service.Errors().constData();
    TServiceClient client;
    ASSERT_TRUE(client.Connect(service.Port()));
    ASSERT_TRUE(client.Login(QStringLiteral("operator"), Token(site, QStringLiteral("operator"))).Ok);
    QSet<quint16> codes;
    ASSERT_TRUE(client.WaitFor(
        [&](Link::TFrame& f) {
            if (f.FrameKind != Link::Kind::LogEvent) return false;
            const Link::TLogEvent e = Link::TLogEvent::Read(f.Body);
            // Events of other components are skipped before their codes are looked at, since the
            // checks below hold only for this component's codes.
            if (e.ComponentId != SoyalComponentId) return false;
            codes.insert(e.EventCode);
            if (e.EventCode == AccessEvents::NetworkError) {
                EXPECT_FALSE(e.ErrorCode.IsNull());
                EXPECT_FALSE(e.ExtraData.isEmpty());
            } else {
                EXPECT_GE(e.EventCode, 201);
                EXPECT_LE(e.EventCode, 206);
                EXPECT_FALSE(e.CardNumber.IsEmpty());
                EXPECT_FALSE(e.Direction.isEmpty());
                // Comparing the two conditions checks both directions: an unknown card has no
                // holder, and an event without a holder is an unknown card.
                EXPECT_EQ(e.UserId == Link::TLogEvent::UnknownCardHolder,
                          e.EventCode == AccessEvents::UnknownCard);
            }
            // The template is copied first because replace changes the string it is called on.
            EXPECT_EQ(e.Text, QString(e.TextTemplate).replace(QStringLiteral("%s"), e.TextArgument));
            // Three different codes are enough to end the wait; which ones come is left open, so a
            // network error may or may not be among those checked.
            return codes.size() >= 3;
        },
        nullptr, 20000))
        << codes.size() << " kinds of access events";
}
