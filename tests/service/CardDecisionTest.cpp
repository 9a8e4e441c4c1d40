// The one judgement of a card at a door, from the site as it stands: the event's code and the
// eight facts its analysis shows.
#include "core/DateTime.h"
#include "service/AccessEvents.h"
#include "service/SimulatedControllers.h"

#include <gtest/gtest.h>

namespace {

// Monday 4 January 2027, 10:00.
const TDateTime Monday10 = DateTimeUtil::EncodeDate(2027, 1, 4) + DateTimeUtil::EncodeTime(10, 0);

// A group's entry for the door, open from..to on the given weekdays (0 Monday).
TGroupDoor Entry(TDateTime from, TDateTime to, std::initializer_list<int> days = {0, 1, 2, 3, 4, 5, 6},
                 bool validOnHolidays = true) {
    // The remaining fields keep what a new TGroupDoor holds, so a case that needs a group closed
    // on holidays has to pass false itself.
    TGroupDoor e;
    e.DoorId = 7;
    e.ValidOnHolidays = validOnHolidays;
    // A day has two neighbouring slots, its start and its end: Tuesday, d = 1, fills slots 2 and
    // 3. A day not listed keeps the default slots, and the Tuesday case counts on these being
    // closed at Monday 10:00.
    for (int d : days) {
        e.Intervals[size_t(2 * d)] = from;
        e.Intervals[size_t(2 * d + 1)] = to;
    }
    return e;
}

// A valid user's card in one group that holds the door all day every day.
TCardSituation Valid() {
    // Holiday, DoorOverride and the validity dates are left at their defaults. The first case
    // changes nothing and expects Granted, so a default that refused the card would show up there.
    TCardSituation s;
    s.CardFound = true;
    s.UserId = 3;
    s.UserEnabled = true;
    s.AccessMode = 4;
    s.Groups = {Entry(0, 1)};
    return s;
}

// A fact without an answer, which is not the same as 0: a card with no dates has a null validity,
// an expired one has 0.
const Variant N = Variant::Null();

// The facts are handed on by position, so the order of the parameters must stay that of the fields
// of TCardEventFacts. Several neighbours share a type, and a swap of two would still compile.
TCardEventFacts Facts(bool user, Variant card, Variant validity, Variant override, bool overrideTime,
                      Variant group, Variant groupTime, bool holiday) {
    return {user, card, validity, override, overrideTime, group, groupTime, holiday};
}

} // namespace

// Code and facts are both expected because several causes share a code. RefusedInvalid comes with
// user false for a disabled user, card 0 for a suspended card and validity 0 for an expired one.
// The group facts are still worked out when something else refuses the card, as when its own
// privilege denies the door.
TEST(CardDecision, EachSiteStateGivesItsCodeAndFacts) {
    using namespace AccessEvents;
    // Both dates lie a full day from the moment judged, so the hour cannot matter. The case valid
    // through today uses midnight of the 4th, ten hours before that moment, and is still granted:
    // the last day counts whole.
    const TDateTime yesterday = Monday10 - 1;
    const TDateTime tomorrow = Monday10 + 1;
    // The two cases at ten fix the edges of an interval: its start belongs to it and its end does
    // not. With 10:00 judged, 10/24 to 0.5 grants and 0.25 to 10/24 refuses.
    const struct {
        const char* Name;
        std::function<void(TCardSituation&)> Change;
        quint16 Code;
        TCardEventFacts Facts;
    } cases[] = {
        {"a valid card in a group holding the door", [](TCardSituation&) {}, Granted,
         Facts(true, 4, N, N, false, 1, 1, false)},
        {"no card", [](TCardSituation& s) { s = TCardSituation{}; }, UnknownCard,
         Facts(false, N, N, N, false, N, N, false)},
        {"no card on a holiday", [](TCardSituation& s) { s = TCardSituation{}, s.Holiday = true; },
         UnknownCard, Facts(false, N, N, N, false, N, N, true)},
        {"the group's timezone holds no hour", [](TCardSituation& s) { s.Groups = {Entry(0, 0)}; },
         RefusedTime, Facts(true, 4, N, N, false, 1, 0, false)},
        {"the group's timezone ends at ten", [](TCardSituation& s) { s.Groups = {Entry(0.25, 10 / 24.0)}; },
         RefusedTime, Facts(true, 4, N, N, false, 1, 0, false)},
        {"the group's timezone starts at ten", [](TCardSituation& s) { s.Groups = {Entry(10 / 24.0, 0.5)}; },
         Granted, Facts(true, 4, N, N, false, 1, 1, false)},
        {"the group's timezone is of Tuesday", [](TCardSituation& s) { s.Groups = {Entry(0, 1, {1})}; },
         RefusedTime, Facts(true, 4, N, N, false, 1, 0, false)},
        {"the group's timezone is of Monday", [](TCardSituation& s) { s.Groups = {Entry(0, 1, {0})}; },
         Granted, Facts(true, 4, N, N, false, 1, 1, false)},
        {"a second group lets the card through",
         [](TCardSituation& s) {
             // The closed group comes first, so a decision that stopped at the first group holding
             // the door would refuse here.
             s.Groups = {Entry(0, 0), Entry(0, 1)};
         },
         Granted, Facts(true, 4, N, N, false, 1, 1, false)},
        {"a group closed on holidays, on a holiday",
         [](TCardSituation& s) { s.Groups = {Entry(0, 1, {0}, false)}, s.Holiday = true; }, RefusedTime,
         Facts(true, 4, N, N, false, 0, 1, true)},
        {"a group closed on holidays, on a working day",
         [](TCardSituation& s) { s.Groups = {Entry(0, 1, {0}, false)}; }, Granted,
         Facts(true, 4, N, N, false, 0, 1, false)},
        {"a group open on holidays, on a holiday", [](TCardSituation& s) { s.Holiday = true; }, Granted,
         Facts(true, 4, N, N, false, 1, 1, true)},
        {"no group holds the door", [](TCardSituation& s) { s.Groups.clear(); }, RefusedDoor,
         Facts(true, 4, N, N, false, N, N, false)},
        {"the card's own privilege denies the door", [](TCardSituation& s) { s.DoorOverride = quint8(0); },
         RefusedDoor, Facts(true, 4, N, 0, true, 1, 1, false)},
        {"the card's own privilege allows the door",
         [](TCardSituation& s) { s.DoorOverride = quint8(1), s.Groups.clear(); }, GrantedOutsideGroups,
         Facts(true, 4, N, 1, true, N, N, false)},
        {"the user is disabled", [](TCardSituation& s) { s.UserEnabled = false; }, RefusedInvalid,
         Facts(false, 4, N, N, false, 1, 1, false)},
        {"the user was valid until yesterday", [=](TCardSituation& s) { s.UserValidTo = yesterday; },
         RefusedInvalid, Facts(false, 4, N, N, false, 1, 1, false)},
        {"the user is valid from tomorrow", [=](TCardSituation& s) { s.UserValidFrom = tomorrow; },
         RefusedInvalid, Facts(false, 4, N, N, false, 1, 1, false)},
        {"the user is valid through today",
         [](TCardSituation& s) { s.UserValidTo = DateTimeUtil::EncodeDate(2027, 1, 4); }, Granted,
         Facts(true, 4, N, N, false, 1, 1, false)},
        {"the card is suspended", [](TCardSituation& s) { s.AccessMode = 0; }, RefusedInvalid,
         Facts(true, 0, N, N, false, 1, 1, false)},
        {"the card expired yesterday", [=](TCardSituation& s) { s.Expiration = yesterday; }, RefusedInvalid,
         Facts(true, 4, 0, N, false, 1, 1, false)},
        {"the card is within its period",
         [=](TCardSituation& s) { s.Inception = yesterday, s.Expiration = tomorrow; }, Granted,
         Facts(true, 4, 1, N, false, 1, 1, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh situation for every case keeps one change from leaking into the next.
        TCardSituation site = Valid();
        c.Change(site);
        // The moment is passed in, so the result does not hang on the clock of the machine.
        const TCardDecision d = TSimulatedControllers::DecideCard(site, Monday10);
        EXPECT_EQ(d.EventCode, c.Code);
        EXPECT_EQ(d.Facts.Row(), c.Facts.Row());
    }
}

// Every code the log filter holds has a text of one argument, and the card events a direction.
TEST(CardDecision, EveryAccessCodeHasItsTextWithOneArgument) {
    QList<quint16> codes;
    for (quint16 c = 201; c <= 218; ++c)
        codes.append(c);
    // These two stand outside the unbroken range 201 to 218, which makes 20 codes in all.
    codes << 229 << 266;
    for (quint16 code : codes) {
        const AccessEvents::TEventText* text = AccessEvents::TextOf(code);
        // A missing text must end the test here, since the next lines read through the pointer.
        ASSERT_TRUE(text) << code;
        EXPECT_EQ(QString::fromUtf8(text->Template).count(QStringLiteral("%s")), 1) << code;
        // The argument goes in at %s; a Qt placeholder left in a template would be a second,
        // unfilled one.
        EXPECT_FALSE(QString::fromUtf8(text->Template).contains(QStringLiteral("%1"))) << code;
    }
    // The first number after the range has no text, and the lookup answers with null rather than a
    // substitute.
    EXPECT_FALSE(AccessEvents::TextOf(219));
    // The event carries the text twice: filled in for reading, and as the template with its %s
    // still open.
    const Link::TLogEvent e = AccessEvents::Event(AccessEvents::RefusedDoor, 5, QStringLiteral("101002"));
    EXPECT_EQ(e.Text, QStringLiteral("Kaart 101002: läbipääs keelatud, uks ei ole lubatud"));
    EXPECT_EQ(e.TextTemplate, QStringLiteral("Kaart %s: läbipääs keelatud, uks ei ole lubatud"));
    EXPECT_EQ(AccessEvents::DirectionText(0), QStringLiteral("Sisse"));
    EXPECT_EQ(AccessEvents::DirectionText(1), QStringLiteral("Välja"));
}
