#pragma once

#include "ui/Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientChannel;

// The configuration of one channel. It never changes the channel itself: on OK a working copy
// takes the values and the host stores it (a new channel is added).
class TDLGChannelEditor : public TDialogBase {
    Q_OBJECT
public:
    explicit TDLGChannelEditor(QWidget* parent = nullptr);
    ~TDLGChannelEditor() override;

    // The channel to edit; none makes a new one on OK.
    void Load(TClientChannel* channel);
    TClientChannel* Channel() const { return m_channel; }

protected:
    void CloseQuery() override;

private:
    void UpdateOk();
    void ApplyTo(TClientChannel& channel) const;

    TClientChannel* m_channel = nullptr;
    QLineEdit* edtName;
    QLineEdit* edtDescription;
    QComboBox* cbbComType;
    QLineEdit* edtComAddress;
    // What the address takes, under the field: "Ok" stays disabled without a word while it is
    // refused, so the form itself says what it wants.
    QLabel* lblAddressHint;
    QCheckBox* cbxEnabled;
    QCheckBox* cbxPollEvents;
    QCheckBox* cbxSkipFullUsersUpload;
    QCheckBox* cbxUnsupervised;
    QCheckBox* cbxDeltaWhenControllersOffline;
    QPushButton* btOk = nullptr;
};

// Edits the channel, or makes a new one when none is given; true when it was stored.
bool EditChannelDialog(TClientChannel* channel);
