#pragma once

#include "core/Variant.h"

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
