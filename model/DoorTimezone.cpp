#include "DoorTimezone.h"

#include "ParamsRecords.h"
#include "SoyalConst.h"
#include "core/Exceptions.h"

void TDoorTimezoneCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(NodeId);
    out.WriteBoolean(AutoOpen);
    out.WriteBoolean(FirstCard);
    out.WriteBoolean(Upload);
    out.WriteBytes(Record);
}

TDoorTimezoneCommand TDoorTimezoneCommand::Read(TBufferProtocol& in) {
    TDoorTimezoneCommand command;
    command.NodeId = in.ReadInt();
    command.AutoOpen = in.ReadBoolean();
    command.FirstCard = in.ReadBoolean();
    command.Upload = in.ReadBoolean();
    command.Record = in.ReadBytes(in.Remaining());
    return command;
}

int DoorTimezoneRecordSize(const QString& nodeType) {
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

void ApplyDoorTimezone(TNodeProperties& properties, const QString& nodeType,
                       const TDoorTimezoneCommand& command) {
    const int size = DoorTimezoneRecordSize(nodeType);
    if (size == 0) throw EConvertError(QStringLiteral("Mudelil %1 ei ole ukse ajatsooni").arg(nodeType));
    if (command.Record.size() != size)
        throw EConvertError(QStringLiteral("Ajatsooni kirje on %1 baiti, mudel %2 vajab %3 baiti")
                                .arg(command.Record.size())
                                .arg(nodeType)
                                .arg(size));
    if (size == TDoorTimezoneCommand::Ar725ERecordSize) {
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
    door->SetAutoOpenTimezone(TStdTimezone::Read(record));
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
