#pragma once

#include "model/AccessCommands.h"
#include "ui/Forms.h"

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientChannel;

// "Desfire seadistamine": the DESFire application id and read key of one channel's controllers,
// or the switching off of the DESFire function. The fields start empty every time.
class TDLGDesfireSetup : public TDialogBase {
    Q_OBJECT
public:
    explicit TDLGDesfireSetup(QWidget* parent = nullptr);
    ~TDLGDesfireSetup() override;

    // What the command carries after OK: two empty strings when the function is switched off.
    TDesfireSetupFields Fields() const;

    QLabel* lblAppId;
    QLineEdit* edtAppID;
    QLabel* lblKey;
    QLineEdit* edtKey;
    QCheckBox* cbxDisable;
    QPushButton* btOk;
    QPushButton* Button2;

protected:
    // A key of one byte repeated is asked about: anyone would guess it.
    void CloseQuery() override;

private:
    void Refresh();
};

// How many channels and controllers a change of passwords for all channels reaches, named before
// it is sent.
struct TPasscodeReach {
    int Channels = 0;
    int Controllers = 0;
};

// "Uute paroolide määramine": new master password, arming password and duress code, each optional,
// for one channel's controllers or, with a reach, for those of all channels.
class TDLGPasscodeEditor : public TDialogBase {
    Q_OBJECT
public:
    explicit TDLGPasscodeEditor(std::optional<TPasscodeReach> allChannels = std::nullopt,
                                QWidget* parent = nullptr);
    ~TDLGPasscodeEditor() override;

    // The three values: a checked field's number with bit 31 set, 0 for an unchecked one.
    TChangePasswordsFields Fields() const;

    QCheckBox* cbxMasterPassword;
    QLineEdit* meMasterPassword;
    QCheckBox* cbxArmingCode;
    QLineEdit* meArmingCode;
    QCheckBox* cbxDuressCode;
    QLineEdit* meDuressCode;
    QPushButton* btOk;
    QPushButton* Button2;

protected:
    // For all channels: the reach is named and must be confirmed.
    void CloseQuery() override;

private:
    void AddField(class QGridLayout* grid, int row, QCheckBox* check, QLineEdit* field);
    void Refresh();

    std::optional<TPasscodeReach> m_allChannels;
};

// The tree's "Desfire seadistamine...": the dialog for the channel, then the command after OK.
void SetupDesfire(const TClientChannel& channel);
// The tree's "Muuda paroole...": for the channel, or for all channels without one, then the
// command after OK; for all channels the result of each channel is shown.
void ChangePasswords(const TClientChannel* channel);
// What a change for all channels reaches on the host's list: the enabled channels and the
// controllers with passwords on them.
TPasscodeReach PasscodeReach();
// The lines of a per-channel result as the operator reads them, channels by their names.
QString ChannelResultsText(const TChangePasswordsReply& reply);
