/*
 * Carries a door's timezone from the command's bytes into the node's property block. The model
 * name picks the property editor kind, and that decides the record's size, its layout and where
 * the two flags are kept. ApplyDoorTimezone makes its checks before its first change to the block,
 * so a command it refuses leaves the block as it was. The fault functions return a text instead of
 * throwing, which lets them also serve for checking a block that is already filled.
 */
#include "DoorTimezone.h"

#include "ParamsRecords.h"
#include "SoyalConst.h"
#include "core/Exceptions.h"

#include <cmath>

void TDoorTimezoneCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(NodeId);
    out.WriteBoolean(AutoOpen);
    out.WriteBoolean(FirstCard);
    out.WriteBoolean(Upload);
    // Has to stay the last field, because Read takes everything that remains as the record. A new
    // field belongs before it, in both methods.
    out.WriteBytes(Record);
}

TDoorTimezoneCommand TDoorTimezoneCommand::Read(TBufferProtocol& in) {
    TDoorTimezoneCommand command;
    command.NodeId = in.ReadInt();
    command.AutoOpen = in.ReadBoolean();
    command.FirstCard = in.ReadBoolean();
    command.Upload = in.ReadBoolean();
    // The length is not judged here, since the model is not known yet. ApplyDoorTimezone compares
    // it with the size the model needs.
    command.Record = in.ReadBytes(in.Remaining());
    return command;
}

int DoorTimezoneRecordSize(const QString& nodeType) {
    // H721 and E829 doors share the 112-byte record and differ only in how their flags are stored.
    // The 0 for other kinds is what ApplyDoorTimezone refuses as a model without a timezone.
    switch (PropertyEditorOf(nodeType)) {
    case TPropertyEditorKind::H721:
    case TPropertyEditorKind::E829:
        return TDoorTimezoneCommand::StdRecordSize;
    case TPropertyEditorKind::E725:
        return TDoorTimezoneCommand::Ar725ERecordSize;
    default:
        return 0;
    }
}

QString TimezoneFault(const TStdTimezone& timezone) {
    for (int day = 0; day < TStdTimezone::Days; ++day)
        for (const bool from : {true, false}) {
            // Times are fractions of a day: 0.5 is 12:00, and 1.0 is allowed as 24:00, the end of
            // the day. Each time is judged alone, so an end before its start is no fault here.
            const TDateTime t = from ? timezone.From(day) : timezone.To(day);
            // Written as comparisons that not-a-number fails.
            if (!(t >= 0.0 && t <= 1.0))
                return QStringLiteral("Ajatsooni %1. päeva %2 ei ole kellaaeg vahemikus 0:00 kuni 24:00: %3")
                    .arg(day + 1)
                    .arg(from ? QStringLiteral("algus") : QStringLiteral("lõpp"))
                    .arg(t);
        }
    return {};
}

QString DoorTimezonesFault(const TNodeProperties& properties) {
    const auto* door = dynamic_cast<const TDoorProperties*>(&properties);
    if (!door) return {};
    // Stops at the first fault, in this order. The text names the day and which end of it is
    // wrong, but not which of the four timezones it came from.
    for (const TStdTimezone* timezone : {&door->GetAutoOpenTimezone(), &door->OutsideGroupTimezone(),
                                         &door->PinFreeTimezone(), &door->GetAutoArmingTimezone()})
        if (QString fault = TimezoneFault(*timezone); !fault.isEmpty()) return fault;
    return {};
}

void ApplyDoorTimezone(TNodeProperties& properties, const QString& nodeType,
                       const TDoorTimezoneCommand& command) {
    const int size = DoorTimezoneRecordSize(nodeType);
    if (size == 0) throw EConvertError(QStringLiteral("Mudelil %1 ei ole ukse ajatsooni").arg(nodeType));
    // This exact match is what bounds the raw copy into the table further down.
    if (command.Record.size() != size)
        throw EConvertError(QStringLiteral("Ajatsooni kirje on %1 baiti, mudel %2 vajab %3 baiti")
                                .arg(command.Record.size())
                                .arg(nodeType)
                                .arg(size));
    // The branch goes by size, not by model, and so relies on Ar725ERecordSize differing from
    // StdRecordSize.
    if (size == TDoorTimezoneCommand::Ar725ERecordSize) {
        // The model name and the block arrive separately and may disagree, so the cast is checked
        // before anything is set.
        auto* ar725 = dynamic_cast<TAr725EProperties*>(&properties);
        if (!ar725)
            throw EConvertError(QStringLiteral("Mudeli %1 seadete plokk on teist liiki").arg(nodeType));
        TAr725EProperties::TTimezoneTable table;
        std::copy(command.Record.cbegin(), command.Record.cend(), reinterpret_cast<char*>(table.data()));
        ar725->SetTimezoneTable(table);
        ar725->SetAutoOpenEnabled(command.AutoOpen);
        // The block keeps "open at once", the inverse of waiting for the first card.
        ar725->SetOpenByTimezoneAtOnce(!command.FirstCard);
        return;
    }
    auto* door = dynamic_cast<TDoorProperties*>(&properties);
    if (!door) throw EConvertError(QStringLiteral("Mudeli %1 seadete plokk on teist liiki").arg(nodeType));
    TMemoryStream record(command.Record);
    const TStdTimezone timezone = TStdTimezone::Read(record);
    // Must come before SetAutoOpenTimezone, or a refused record would already be in the block.
    if (const QString fault = TimezoneFault(timezone); !fault.isEmpty()) throw EConvertError(fault);
    door->SetAutoOpenTimezone(timezone);
    // The flags are part of a larger set of parameters, so the set is read, changed and written
    // back to keep the others. The else branch can only be E829: other kinds have left by now,
    // through the size check or the table branch.
    if (PropertyEditorOf(nodeType) == TPropertyEditorKind::H721) {
        TParams721 params;
        Read721Params(*door, params);
        params.SetAutoOpenEnabled(command.AutoOpen);
        params.SetOpenAfterFirstCard(command.FirstCard);
        Write721Params(*door, params);
    } else {
        TParams829 params;
        Read829Params(*door, params);
        params.SetAutoOpenEnabled(command.AutoOpen);
        params.SetOpenAfterFirstCard(command.FirstCard);
        Write829Params(*door, params);
    }
}
