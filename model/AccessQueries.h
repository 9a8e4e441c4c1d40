#pragma once

#include "core/Variant.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The parameters of the access queries as the query request carries them, a list of variants: the
// plug-in builds the list with Params, the service takes it apart with FromParams. A list of another
// length is refused with EVeskoraReplyError in the words the service answers with, a value of the
// wrong kind with EConvertError. "Add door group template" takes a TGroupDoorTemplate
// (model/GroupDoorTemplate.h).

// "List group door templates": no parameters.
struct TListGroupDoorTemplatesQuery {
    QList<Variant> Params() const { return {}; }
    static TListGroupDoorTemplatesQuery FromParams(const QList<Variant>& params);
};

// "Remove group door template": String template name.
struct TRemoveGroupDoorTemplateQuery {
    QString Name;
    friend bool operator==(const TRemoveGroupDoorTemplateQuery&,
                           const TRemoveGroupDoorTemplateQuery&) = default;
    QList<Variant> Params() const { return {Variant(Name)}; }
    static TRemoveGroupDoorTemplateQuery FromParams(const QList<Variant>& params);
};

// "Find user by card": the card number as typed, a String.
struct TFindUserByCardQuery {
    QString CardNumber;
    friend bool operator==(const TFindUserByCardQuery&, const TFindUserByCardQuery&) = default;
    QList<Variant> Params() const { return {Variant(CardNumber)}; }
    static TFindUserByCardQuery FromParams(const QList<Variant>& params);
};

// "Channel card counts": nothing for every channel, or Int the one channel's id.
struct TChannelCardCountsQuery {
    std::optional<qint32> ChannelId;
    friend bool operator==(const TChannelCardCountsQuery&, const TChannelCardCountsQuery&) = default;
    QList<Variant> Params() const;
    static TChannelCardCountsQuery FromParams(const QList<Variant>& params);
};

// "Soyal.AnalyzeCardEvent", "Get network error" and "Get unknown user card": Int64 the event's log
// record id. Each answers one row, or none for a record that does not exist or is not of its kind.
struct TLogRecordQuery {
    qint64 RecordId = 0;
    friend bool operator==(const TLogRecordQuery&, const TLogRecordQuery&) = default;
    QList<Variant> Params() const { return {Variant(RecordId)}; }
    // query: the name the refusal of a wrong count gives.
    static TLogRecordQuery FromParams(const QList<Variant>& params, QLatin1StringView query);
};

// What decided a card presented at a door, as it stood then: the row of "Soyal.AnalyzeCardEvent",
// eight columns in this order.
struct TCardEventFacts {
    static constexpr int Columns = 8;
    // The card holder is valid (enabled, and the moment within the user's validity).
    bool UserValid = false;
    // Null: no card was found; the card's access mode, above 0 when the card is allowed.
    Variant CardPermission = Variant::Null();
    // Null: the card has no validity period; 1 within it; 0 outside it.
    Variant Validity = Variant::Null();
    // Null: no privilege of the card's own on the door; 0 it denies, 1 it allows.
    Variant DoorOverride = Variant::Null();
    // The moment lies in the timezone of that privilege.
    bool InOverrideTimezone = false;
    // Null: no group of the card holds the door; 0 a group holds it but on holidays; 1 a group holds it.
    Variant GroupPermission = Variant::Null();
    // 1 when the moment lies in that group's timezone on the door, else 0; Null without a group.
    Variant GroupTimezone = Variant::Null();
    // The moment was a holiday.
    bool Holiday = false;
    friend bool operator==(const TCardEventFacts&, const TCardEventFacts&) = default;
    QList<Variant> Row() const;
    // A row of another length raises EConvertError.
    static TCardEventFacts FromRow(const QList<Variant>& row);
};

// The load parameters of the server table "MultiCreateCards", in the order the client table sends
// them (the order their names are first set): FIRST_CARD Int64 the first card's value as the
// card-number parser gives it (site << 16 | number), NAME_PREFIX String, CARD_COUNT Int,
// ACCESS_MODE Int, DEPARTMENT_ID Int or Null, VALID Boolean. Its rows, and those of
// "MultiCreateCardsUpd", have the columns of Columns; a change batch written under either name
// carries its values in that order, keyed by CARD_ID and USER_ID.
//
// The client table's transaction over the run maps onto the link so: starting it and loading
// "MultiCreateCards" is the LoadTable that makes the run (as the session's, replacing one it had);
// the edits are the change batch of ApplyUpdates under "MultiCreateCardsUpd" (changes and removals,
// no additions); the commit is that ApplyUpdates followed by "EndCardBatch" keeping the run, the
// roll-back "EndCardBatch" deleting it. A session that goes, or a service that starts again,
// deletes a run not kept.
struct TMultiCreateCardsLoad {
    static constexpr int MaxCards = 1000;
    static constexpr const char* ParamNames[] = {"FIRST_CARD",  "NAME_PREFIX",   "CARD_COUNT",
                                                 "ACCESS_MODE", "DEPARTMENT_ID", "VALID"};
    static constexpr const char* Columns[] = {
        "VALID",           "FIRST_NAME", "LAST_NAME",    "DEPARTMENT_ID", "OCCUPATION",
        "EMPLOYEE_NUMBER", "EMAIL",      "PHONE_NUMBER", "CARD_NUMBER",   "CARD_CODE",
        "ACCESS_MODE",     "INCEPTION",  "EXPIRATION",   "CARD_ID",       "USER_ID"};
    qint64 FirstCard = 0;
    QString NamePrefix;
    qint32 CardCount = 1;
    qint32 AccessMode = 4;
    std::optional<qint32> DepartmentId;
    bool Valid = true;
    friend bool operator==(const TMultiCreateCardsLoad&, const TMultiCreateCardsLoad&) = default;
    QList<Variant> Params() const;
    // The count and the mode are the service's to judge; the types are checked here.
    static TMultiCreateCardsLoad FromParams(const QList<Variant>& params);
};

// "Cards on site": the card numbers as typed, each a String; at most MaxCards of them. Answers a
// row (CARD_NUMBER as sent, REASON) for each that the service would refuse: the reason is the
// name of the rule it breaks (UNQ_ACCESS_CARDS_NUMBER already on the site, CHK_ACCESS_CARDS_NUMBER
// not a card number), which the plug-in's reply-error translation puts in the operator's words.
struct TCardsOnSiteQuery {
    static constexpr int MaxCards = 20000;
    static constexpr int ResultColumns = 2;
    QStringList CardNumbers;
    friend bool operator==(const TCardsOnSiteQuery&, const TCardsOnSiteQuery&) = default;
    QList<Variant> Params() const;
    static TCardsOnSiteQuery FromParams(const QList<Variant>& params);
};
