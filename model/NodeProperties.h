#pragma once

#include "SoyalConst.h"
#include "core/BufferProtocol.h"
#include "core/CommonValue.h"
#include "core/DateTime.h"
#include "core/MemoryStream.h"

#include <QByteArray>
#include <array>
#include <memory>

class TCustomSysObject;

// A weekly timezone as every door controller takes it: seven (from, to) times of day, Monday
// first. Two timezones are equal when their 112 bytes are, which is what the controller sees.
struct TStdTimezone {
    static constexpr int Days = 7;
    std::array<TDateTime, 2 * Days> Times{};

    static TStdTimezone EveryDay(TDateTime from, TDateTime to);
    TDateTime From(int day) const { return Times.at(size_t(2 * day)); }
    TDateTime To(int day) const { return Times.at(size_t(2 * day + 1)); }
    void SetDay(int day, TDateTime from, TDateTime to);

    void Write(TMemoryStream& stream) const;
    static TStdTimezone Read(TMemoryStream& stream);

    friend bool operator==(const TStdTimezone& a, const TStdTimezone& b);
};
static_assert(sizeof(TStdTimezone) == 112);

// The model-specific settings of a node, carried inside its params. The base keeps only the raw
// settings buffer, which the AR716E and the I/O modules use as it is.
class TNodeProperties {
public:
    static constexpr quint8 StreamMarker = 0xAA;

    explicit TNodeProperties(TCustomSysObject* owner);
    virtual ~TNodeProperties();
    TNodeProperties(const TNodeProperties&) = delete;
    TNodeProperties& operator=(const TNodeProperties&) = delete;

    virtual TPropertiesKind Kind() const { return TPropertiesKind::Node; }
    TCustomSysObject* Owner() const { return m_owner; }
    TBufferProtocol& Buffer() { return m_buffer; }
    const TBufferProtocol& Buffer() const { return m_buffer; }
    // True when the last stream loaded was written before streams carried the marker.
    bool OldFormat() const { return m_oldFormat; }

    virtual void ParseBuffer() {}
    virtual void FillBuffer() {}
    virtual void BeforeChange();
    virtual void AfterChange();
    // Assigns without notification; the constructors have already done it for a new block.
    virtual void SetDefaults() {}
    virtual void SaveToStream(TMemoryStream& stream);
    // Decodes the whole stream before anything is applied: a malformed stream raises EReadError
    // and leaves the block as it was.
    virtual void LoadFromStream(TMemoryStream& stream);

    void SetBuffer(const QByteArray& bytes);
    void SetBuffer(const TMemoryStream& buffer) { SetBuffer(buffer.Data()); }
    // The whole stream, from its start, becomes the settings buffer.
    void LoadBufferFromStream(TMemoryStream& stream);

protected:
    // Runs the assignment inside the change bracket and closes the bracket also when it fails.
    template <typename F> void Change(F&& assign) {
        BeforeChange();
        try {
            assign();
        } catch (...) {
            AfterChange();
            throw;
        }
        AfterChange();
    }

    struct TStreamHead {
        bool OldFormat = false;
        QByteArray Buffer;
    };
    // False for an empty stream, which loads nothing.
    static bool ReadHead(TMemoryStream& stream, TStreamHead& head);
    void ApplyHead(TMemoryStream& stream, const TStreamHead& head);
    void WriteHead(TMemoryStream& stream);

private:
    // A node takes over a block it loaded apart (to try a stream without touching itself).
    friend class TCustomNode;
    void SetOwner(TCustomSysObject* owner) { m_owner = owner; }

    TCustomSysObject* m_owner;
    // Empty until the block is loaded or filled: most nodes of a large site never need room of
    // their own before their bytes arrive.
    TBufferProtocol m_buffer;
    bool m_oldFormat = false;
};

// What every door controller keeps beside its settings buffer: door number, placement, the four
// weekly timezones and the extra reader's flags.
class TDoorProperties : public TNodeProperties {
public:
    explicit TDoorProperties(TCustomSysObject* owner);

    TPropertiesKind Kind() const override { return TPropertiesKind::Door; }
    void SetDefaults() override;
    void SaveToStream(TMemoryStream& stream) override;
    void LoadFromStream(TMemoryStream& stream) override;

    virtual quint8 GetDoorNumber() const;
    virtual void SetDoorNumber(quint8 value);
    virtual void SetInside(bool value);
    virtual bool GetInside() const;
    virtual void SetExternalDoor(bool value);
    virtual void SetAutoOpenTimezone(const TStdTimezone& value);
    virtual const TStdTimezone& GetAutoOpenTimezone() const;
    virtual void SetOutsideGroupTimezone(const TStdTimezone& value);
    virtual void SetPinFreeTimezone(const TStdTimezone& value);
    // Only the AR725E has a PIN switch for the main reader; the other doors raise EBugCheckError.
    virtual void SetAlwaysPin(bool value);
    virtual bool GetAlwaysPin() const;
    virtual void SetExtraReaderNoPin(bool value);
    virtual bool GetExtraReaderNoPin() const;
    virtual void SetAutoArming(bool value);
    virtual const TStdTimezone& GetAutoArmingTimezone() const;
    virtual void SetAutoArmingTimezone(const TStdTimezone& value);
    virtual void SetExtraReaderSameSide(bool value);

    bool ExternalDoor() const { return m_externalDoor; }
    const TStdTimezone& OutsideGroupTimezone() const { return m_outsideGroupTimezone; }
    const TStdTimezone& PinFreeTimezone() const { return m_pinFreeTimezone; }
    bool AutoArming() const { return m_autoArming; }
    bool ExtraReaderSameSide() const { return m_extraReaderSameSide; }

protected:
    struct TDoorItems {
        quint8 DoorNumber = 0;
        bool Inside = false;
        bool ExternalDoor = false;
        TStdTimezone AutoOpen;
        TStdTimezone OutsideGroup;
        // Streams written before the later items existed end early; what they lack is left alone.
        bool HasPinFree = false;
        bool ExtraReaderNoPin = false;
        TStdTimezone PinFree;
        bool HasAutoArming = false;
        bool AutoArming = false;
        TStdTimezone AutoArmingTimezone;
        bool HasSameSide = false;
        bool ExtraReaderSameSide = false;
    };
    static void ReadDoorItems(TMemoryStream& stream, TDoorItems& items);
    void ApplyDoorItems(const TDoorItems& items);
    void WriteDoorItems(TMemoryStream& stream) const;

    // The inherited fields, for the AR725E, which keeps them equal to its device block.
    quint8 m_doorNumber = 1;
    bool m_inside = false;
    bool m_extraReaderNoPin = true;

private:
    void InitDoorDefaults();

    // Never and the whole day, which the blocks that keep them share.
    struct TCommonTimezones {
        static const std::array<TStdTimezone, 2>& Values();
    };
    using TTimezone = TCommonValue<TStdTimezone, TCommonTimezones>;

    bool m_externalDoor = false;
    TTimezone m_autoOpenTimezone;
    TTimezone m_outsideGroupTimezone;
    TTimezone m_pinFreeTimezone;
    bool m_autoArming = true;
    TTimezone m_autoArmingTimezone;
    bool m_extraReaderSameSide = false;
};

// The AR725E keeps its own 48-byte parameter block (numbers big-endian, as the controller takes
// them) in the settings buffer, plus its timezone table.
class TAr725EProperties : public TDoorProperties {
public:
    static constexpr int DeviceBlockSize = 48;
    static constexpr int TimezoneTableSize = 384;
    using TDeviceBlock = std::array<quint8, DeviceBlockSize>;
    using TTimezoneTable = std::array<quint8, TimezoneTableSize>;

    // Option bytes for GetOptionBit / SetOptionBit.
    static constexpr int OptionA = 0;
    static constexpr int OptionB = 1;
    static constexpr int OptionC = 2;
    static constexpr int OptionD = 3;

    explicit TAr725EProperties(TCustomSysObject* owner);

    TPropertiesKind Kind() const override { return TPropertiesKind::Ar725E; }
    void ParseBuffer() override;
    void FillBuffer() override;
    void SetDefaults() override;
    void SaveToStream(TMemoryStream& stream) override;
    void LoadFromStream(TMemoryStream& stream) override;

    quint8 GetDoorNumber() const override;
    void SetDoorNumber(quint8 value) override;
    void SetInside(bool value) override;
    bool GetInside() const override;
    void SetAlwaysPin(bool value) override;
    bool GetAlwaysPin() const override;
    void SetExtraReaderNoPin(bool value) override;
    bool GetExtraReaderNoPin() const override;

    bool AccessWithPinOnly() const { return m_accessWithPinOnly; }
    void SetAccessWithPinOnly(bool value);
    const TTimezoneTable& GetTimezoneTable() const { return m_timezoneTable; }
    void SetTimezoneTable(const TTimezoneTable& value);
    const TDeviceBlock& DeviceBlock() const { return m_block; }

    quint32 MasterPassword() const { return BlockBE32(2); }
    void SetMasterPassword(quint32 value) { SetBlockBE32(2, value); }
    quint16 ArmingPassword() const { return BlockBE16(14); }
    void SetArmingPassword(quint16 value) { SetBlockBE16(14, value); }
    quint16 DuressCode() const { return BlockBE16(16); }
    void SetDuressCode(quint16 value) { SetBlockBE16(16, value); }
    // Relay times are in hundredths of a second.
    quint16 DoorRelayTime() const { return BlockBE16(24); }
    void SetDoorRelayTime(quint16 value) { SetBlockBE16(24, value); }
    quint16 ExtraDoorRelayTime() const { return BlockBE16(26); }
    void SetExtraDoorRelayTime(quint16 value) { SetBlockBE16(26, value); }
    quint16 AlarmRelayTime() const { return BlockBE16(28); }
    void SetAlarmRelayTime(quint16 value) { SetBlockBE16(28, value); }
    quint8 OptionByte(int option) const;
    void SetOptionByte(int option, quint8 value);
    quint8 DoorCloseTime() const { return m_block[34]; }
    void SetDoorCloseTime(quint8 value) { SetBlockByte(34, value); }
    quint8 ExtraDoorCloseTime() const { return m_block[35]; }
    void SetExtraDoorCloseTime(quint8 value) { SetBlockByte(35, value); }
    quint8 ArmingDelay() const { return m_block[39]; }
    void SetArmingDelay(quint8 value) { SetBlockByte(39, value); }
    quint8 AlarmDelay() const { return m_block[40]; }
    void SetAlarmDelay(quint8 value) { SetBlockByte(40, value); }

    // Bits A3, A6 and B3 are also the door's AlwaysPin (inverted), Inside (inverted) and
    // ExtraReaderNoPin; they stay one value whichever accessor changes them.
    bool GetOptionBit(int option, int bit) const;
    void SetOptionBit(int option, int bit, bool value);

    bool LockOnClose() const { return GetOptionBit(OptionA, 1); }
    void SetLockOnClose(bool value) { SetOptionBit(OptionA, 1, value); }
    bool AutoOpenEnabled() const { return GetOptionBit(OptionA, 2); }
    void SetAutoOpenEnabled(bool value) { SetOptionBit(OptionA, 2, value); }
    bool EgressButton() const { return GetOptionBit(OptionA, 4); }
    void SetEgressButton(bool value) { SetOptionBit(OptionA, 4, value); }
    bool AlarmOpenWithoutCard() const { return GetOptionBit(OptionA, 5); }
    void SetAlarmOpenWithoutCard(bool value) { SetOptionBit(OptionA, 5, value); }
    bool AntiPassbackMain() const { return GetOptionBit(OptionA, 7); }
    void SetAntiPassbackMain(bool value) { SetOptionBit(OptionA, 7, value); }
    bool AntiPassbackExtra() const { return GetOptionBit(OptionB, 7); }
    void SetAntiPassbackExtra(bool value) { SetOptionBit(OptionB, 7, value); }
    bool ExitButtonBeep() const { return GetOptionBit(OptionC, 0); }
    void SetExitButtonBeep(bool value) { SetOptionBit(OptionC, 0, value); }
    bool AllCardsAccepted() const { return GetOptionBit(OptionC, 5); }
    void SetAllCardsAccepted(bool value) { SetOptionBit(OptionC, 5, value); }
    bool DoorCloseEndsAlarm() const { return GetOptionBit(OptionC, 6); }
    void SetDoorCloseEndsAlarm(bool value) { SetOptionBit(OptionC, 6, value); }
    bool OpenByTimezoneAtOnce() const { return GetOptionBit(OptionC, 7); }
    void SetOpenByTimezoneAtOnce(bool value) { SetOptionBit(OptionC, 7, value); }
    bool ExtraReaderUsesMainRelay() const { return GetOptionBit(OptionD, 4); }
    void SetExtraReaderUsesMainRelay(bool value) { SetOptionBit(OptionD, 4, value); }

private:
    void InitAr725EDefaults();
    quint16 BlockBE16(int offset) const;
    quint32 BlockBE32(int offset) const;
    void SetBlockByte(int offset, quint8 value);
    void SetBlockBE16(int offset, quint16 value);
    void SetBlockBE32(int offset, quint32 value);
    // Every edit of the block is written through to the settings buffer at once, so the buffer
    // never lags behind the block and reloading a stored stream always puts the block back.
    template <typename F> void ChangeBlock(F&& assign) {
        Change([&] {
            assign();
            SyncDoorFields();
            FillBuffer();
        });
    }
    void SyncDoorFields();

    // An empty table, which the blocks that keep one share.
    struct TEmptyTable {
        static const std::array<TTimezoneTable, 1>& Values();
    };

    TDeviceBlock m_block{};
    bool m_accessWithPinOnly = false;
    TCommonValue<TTimezoneTable, TEmptyTable> m_timezoneTable;
};

std::unique_ptr<TNodeProperties> CreateNodeProperties(TPropertiesKind kind, TCustomSysObject* owner);
