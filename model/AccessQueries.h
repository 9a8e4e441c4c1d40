#pragma once

#include "core/Variant.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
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
