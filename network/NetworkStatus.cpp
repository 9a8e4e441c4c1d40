/*
 * Derives display values for channels and nodes from their status numbers and flag bits: a value
 * or code, a detail text, a hint and the item lists that give the codes words. The functions keep
 * no state apart from those lists, which are built once on first use and returned by reference.
 * Where several flags are set, the order of the tests chooses the one result, so that order is the
 * priority.
 */
#include "network/NetworkStatus.h"

#include "plugin/ClientObjects.h"

namespace NetworkStatus {

bool ChannelShowsProgress(const TClientChannel& channel) {
    return channel.Status() == 5 || channel.Status() == 6;
}

// One number with two meanings: 3 is 3 percent while ChannelShowsProgress holds and the status
// "Töötab" otherwise, so ask that function before reading the value.
int ChannelStatusValue(const TClientChannel& channel) {
    return ChannelShowsProgress(channel) ? channel.ProgressPercent() : channel.Status();
}

Variant ChannelDetails(const TClientChannel& c) {
    const QString& text = c.StatusText();
    switch (c.Status()) {
    case 1:
        return c.Description();
    case 3:
        return text.isEmpty() ? c.Description() : Variant(text);
    case 4: {
        // The first matching bit wins. Flags 0x06 report the missing master, bit 0x04, and not the
        // user changes, bit 0x02; 0x20 shows only when none of the bits tested above it is set.
        const quint8 f = c.StatusFlags();
        if (f & 0x10) return QStringLiteral("Veaseis: ") + text;
        if (f & 0x04) return QStringLiteral("Peasõlm on puudu");
        if (f & 0x02) return QStringLiteral("Viga kasutajate muudatuste saatmisel: ") + text;
        if (f & 0x08) return QStringLiteral("Küsitluse viga: ") + text;
        if (f & 0x01) return QStringLiteral("Viga aja saatmisel: ") + text;
        if (f & 0x20) return QStringLiteral("Mõnede sõlmedega puudub side");
        return text;
    }
    case 6:
        return QStringLiteral("Seadmete otsimine...");
    case 0:
    case 2:
    case 5:
        return text;
    default:
        return Variant::Null();
    }
}

int NodeStatusCode(const TClientNode& node) {
    const quint16 f = node.Flags();
    if (!(f & NodeFlags::Enabled)) return 2;
    // A channel below 3, that is unknown, disabled or not answering, overrules the node's own
    // Online flag. A node without a channel is judged by the flag alone.
    if ((node.Channel() && node.Channel()->Status() < 3) || !(f & NodeFlags::Online)) return 3;
    if (f & NodeFlags::Alarm) return 5;
    if (f & NodeFlags::Open) return 6;
    if (f & NodeFlags::Locked) return 7;
    if (f & NodeFlags::OpenByTimezone) return 8;
    if (f & NodeFlags::Unlocked) return 9;
    if (node.IsDoorNode()) return 10;
    return 4;
}

// Each match overwrites the one before, so the last test ranks highest: with a wrong device type
// and a factory password the hint names the password. NoteOf in NodeEditor.cpp reaches the same
// ranking by returning early.
QString NodeHint(quint16 flags) {
    QString hint;
    if (flags & NodeFlags::UnknownFirmware) hint = QStringLiteral("Tundmatu sõlme tarkvara versioon");
    if (flags & NodeFlags::WrongDeviceType) hint = QStringLiteral("Sõlm raporteerib teist seadme tüüpi");
    if (flags & NodeFlags::FactoryPassword) hint = QStringLiteral("Sõlmel on tehase vaikeparool");
    return hint;
}

// Tests the same three flags as NodeHint, so a restricted node also has a hint; extend both
// together.
bool NodeRestricted(quint16 flags) {
    return flags & (NodeFlags::WrongDeviceType | NodeFlags::UnknownFirmware | NodeFlags::FactoryPassword);
}

const TImageComboItems& ChannelStatusItems() {
    static const TImageComboItems items{QStringLiteral("icbChannelStatus"),
                                        {{0, QStringLiteral("Tundmatu")},
                                         {1, QStringLiteral("Keelatud")},
                                         {2, QStringLiteral("Ei vasta")},
                                         {3, QStringLiteral("Töötab")},
                                         {4, QStringLiteral("Probleem")},
                                         {5, QStringLiteral("Laadimine")},
                                         {6, QStringLiteral("Otsimine")}}};
    return items;
}

const TImageComboItems& NodeStatusItems() {
    // NodeStatusCode returns 2 to 10, so there is no item for 1, unlike in the channel list.
    static const TImageComboItems items{QStringLiteral("icbNodeStatus"),
                                        {{0, QStringLiteral("Tundmatu")},
                                         {2, QStringLiteral("Keelatud")},
                                         {3, QStringLiteral("Ei vasta")},
                                         {4, QStringLiteral("Töötab")},
                                         {5, QStringLiteral("Häires")},
                                         {6, QStringLiteral("Avatud")},
                                         {7, QStringLiteral("Lukus")},
                                         {8, QStringLiteral("Lahti (ajatsoon)")},
                                         {9, QStringLiteral("Lahti")},
                                         {10, QStringLiteral("Suletud")}}};
    return items;
}

const TImageComboItems& EnabledStatusItems() {
    static const TImageComboItems items{QStringLiteral("icbEnabledStatus"),
                                        {{1, QStringLiteral("Lubatud")}, {0, QStringLiteral("Keelatud")}}};
    return items;
}

} // namespace NetworkStatus
