#pragma once

#include "network/NodePropertiesEditor.h"

// The AR725E: its own device parameter block, option bits and timezone table.
class TPropertiesEditor725 : public TDoorPropertiesEditor {
    Q_OBJECT
public:
    explicit TPropertiesEditor725(QWidget* parent = nullptr);
    ~TPropertiesEditor725() override;

    TPropertyEditorKind Kind() const override { return TPropertyEditorKind::E725; }
    void LoadFromBlock(const TNodeProperties* block) override;
    void SaveToBlock(TNodeProperties& block) override;
    void LoadDefaults() override;
    ITimezone725Frame* TimezoneFrame() const { return m_frame.get(); }

protected:
    bool AutoOpenChecked() const override;

private:
    void Show(const TAr725EProperties& block);
    void ShowPinOnlyNote();

    QSpinBox* sedDoorRelayTimeWG;
    QSpinBox* sedDoorCloseTimeoutWG;
    QCheckBox* cbxFreeMode;
    QCheckBox* cbxExitBtnBeep;
    QCheckBox* cbxEnableAPb;
    QCheckBox* cbxEnableAPbWG;
    QCheckBox* cbxWGShareMainRelay;
    QCheckBox* cbxAccessWithPinOnly;
    QLabel* lblPinOnlyAccessNote;
    QWidget* TfTimezone725Frame;
    std::unique_ptr<ITimezone725Frame> m_frame;
    // The block as last loaded, without owner: the bytes the pages do not show, and what the
    // frame would edit until it is there, go from it into the saved block.
    std::unique_ptr<TAr725EProperties> m_loaded;
    bool m_loadedPinOnly = false;
};
