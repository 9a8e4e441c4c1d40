/*
 * Turns channel and node state into what the tree's cells show: a numeric status code, a details
 * text, a hint and a red mark. The codes index the image tables at the end, which supply the
 * caption and icon for each number, so a code and its table row must be changed together. Where
 * several flags are set at once, the order of the tests decides which one the operator sees.
 */
#include "plugin/NetworkStatus.h"

#include "plugin/ClientObjects.h"

#include <QCoreApplication>

namespace NetworkStatus {

bool ChannelShowsProgress(const TClientChannel& channel) {
    return channel.StatusKind() == TChannelStatus::Uploading ||
           channel.StatusKind() == TChannelStatus::Searching;
}

// Percentages and status codes overlap: 5 may mean five per cent or the code for uploading. A
// caller has to ask ChannelShowsProgress to know which it got.
int ChannelStatusValue(const TClientChannel& channel) {
    return ChannelShowsProgress(channel) ? channel.ProgressPercent() : channel.Status();
}

Variant ChannelDetails(const TClientChannel& c) {
    const QString& text = c.StatusText();
    switch (c.StatusKind()) {
    case TChannelStatus::Disabled:
        return c.Description();
    case TChannelStatus::Working:
        return text.isEmpty() ? c.Description() : Variant(text);
    case TChannelStatus::Problem: {
        // Several problem bits may be set, and the first test that matches wins, not the lowest
        // bit. With flags 0x06 the missing master (0x04) is reported and the user upload error
        // (0x02) stays hidden until it clears. The 0x04 and 0x20 texts leave out the channel's own
        // status text; with none of these bits set that text is shown alone.
        const quint8 f = c.StatusFlags();
        if (f & 0x10) return QCoreApplication::translate("NetworkStatus", "Veaseis: ") + text;
        if (f & 0x04) return QCoreApplication::translate("NetworkStatus", "Peasõlm on puudu");
        if (f & 0x02)
            return QCoreApplication::translate("NetworkStatus", "Viga kasutajate muudatuste saatmisel: ") +
                   text;
        if (f & 0x08) return QCoreApplication::translate("NetworkStatus", "Küsitluse viga: ") + text;
        if (f & 0x01) return QCoreApplication::translate("NetworkStatus", "Viga aja saatmisel: ") + text;
        if (f & 0x20) return QCoreApplication::translate("NetworkStatus", "Mõnede sõlmedega puudub side");
        return text;
    }
    case TChannelStatus::Searching:
        return QCoreApplication::translate("NetworkStatus", "Seadmete otsimine...");
    case TChannelStatus::Unknown:
    case TChannelStatus::NotAnswering:
    case TChannelStatus::Uploading:
        return text;
    default:
        return Variant::Null();
    }
}

// Tests run from the most to the least decisive, and the first match is returned. A disabled node
// gives 2 whatever else it reports, and an enabled, online node with both Alarm and Open gives 5,
// not 6.
int NodeStatusCode(const TClientNode& node) {
    const quint16 f = node.Flags();
    if (!(f & NodeFlags::Enabled)) return 2;
    // The comparison relies on the enum order: every kind below Working makes the node count as
    // not answering, even if its own Online flag is still set. A node without a channel is judged
    // by its flag alone.
    if ((node.Channel() && node.Channel()->StatusKind() < TChannelStatus::Working) ||
        !(f & NodeFlags::Online))
        return 3;
    if (f & NodeFlags::Alarm) return 5;
    if (f & NodeFlags::Open) return 6;
    if (f & NodeFlags::Locked) return 7;
    if (f & NodeFlags::OpenByTimezone) return 8;
    if (f & NodeFlags::Unlocked) return 9;
    if (node.IsDoorNode()) return 10;
    return 4;
}

// Later tests overwrite earlier ones, so with several flags set the factory password hint wins
// over the device type, and that over the firmware.
QString NodeHint(quint16 flags) {
    QString hint;
    if (flags & NodeFlags::UnknownFirmware)
        hint = QCoreApplication::translate("NetworkStatus", "Tundmatu sõlme tarkvara versioon");
    if (flags & NodeFlags::WrongDeviceType)
        hint = QCoreApplication::translate("NetworkStatus", "Sõlm raporteerib teist seadme tüüpi");
    if (flags & NodeFlags::FactoryPassword)
        hint = QCoreApplication::translate("NetworkStatus", "Sõlmel on tehase vaikeparool");
    return hint;
}

// Tests the same three flags as NodeHint, so a node drawn in red also has a hint saying why; a new
// flag belongs in both.
bool NodeRestricted(quint16 flags) {
    return flags & (NodeFlags::WrongDeviceType | NodeFlags::UnknownFirmware | NodeFlags::FactoryPassword);
}

namespace {
QString Icon(const char* name) {
    return QStringLiteral(":/icons/status/%1.svg").arg(QLatin1String(name));
}
} // namespace

// The status tables are made when first asked for, after the host has installed its catalogues.
const TImageComboItems& ChannelStatusItems() {
    // Built once per process, so the captions keep the language in force at the first call. The
    // numbers are those ChannelStatusValue returns while no progress is shown.
    static const TImageComboItems items{
        QStringLiteral("icbChannelStatus"),
        {{0, QCoreApplication::translate("NetworkStatus", "Tundmatu"), Icon("unknown")},
         {1, QCoreApplication::translate("NetworkStatus", "Keelatud"), Icon("disabled")},
         {2, QCoreApplication::translate("NetworkStatus", "Ei vasta"), Icon("not-responding")},
         {3, QCoreApplication::translate("NetworkStatus", "Töötab"), Icon("working")},
         {4, QCoreApplication::translate("NetworkStatus", "Probleem"), Icon("problem")},
         {5, QCoreApplication::translate("NetworkStatus", "Laadimine"), Icon("uploading")},
         {6, QCoreApplication::translate("NetworkStatus", "Otsimine"), Icon("searching")}}};
    return items;
}

const TImageComboItems& NodeStatusItems() {
    // Covers the codes 2 to 10 that NodeStatusCode returns; there is no row for 1.
    static const TImageComboItems items{
        QStringLiteral("icbNodeStatus"),
        {{0, QCoreApplication::translate("NetworkStatus", "Tundmatu"), Icon("unknown")},
         {2, QCoreApplication::translate("NetworkStatus", "Keelatud"), Icon("disabled")},
         {3, QCoreApplication::translate("NetworkStatus", "Ei vasta"), Icon("not-responding")},
         {4, QCoreApplication::translate("NetworkStatus", "Töötab"), Icon("working")},
         {5, QCoreApplication::translate("NetworkStatus", "Häires"), Icon("alarm")},
         {6, QCoreApplication::translate("NetworkStatus", "Avatud"), Icon("door-open")},
         {7, QCoreApplication::translate("NetworkStatus", "Lukus"), Icon("locked")},
         {8, QCoreApplication::translate("NetworkStatus", "Lahti (ajatsoon)"), Icon("open-by-timezone")},
         {9, QCoreApplication::translate("NetworkStatus", "Lahti"), Icon("unlocked")},
         {10, QCoreApplication::translate("NetworkStatus", "Suletud"), Icon("door-closed")}}};
    return items;
}

const TImageComboItems& EnabledStatusItems() {
    static const TImageComboItems items{
        QStringLiteral("icbEnabledStatus"),
        {{1, QCoreApplication::translate("NetworkStatus", "Lubatud"), Icon("enabled")},
         {0, QCoreApplication::translate("NetworkStatus", "Keelatud"), Icon("disabled")}}};
    return items;
}

} // namespace NetworkStatus
