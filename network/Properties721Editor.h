#pragma once

#include "network/NodePropertiesEditor.h"

// The AR721H-type models (AR721H, AR725H, AR727H, AR331H and their Mifare variants).
class TPropertiesEditor721 : public TDoorPropertiesEditor {
    Q_OBJECT
public:
    explicit TPropertiesEditor721(QWidget* parent = nullptr);

    TPropertyEditorKind Kind() const override { return TPropertyEditorKind::H721; }
    void LoadFromBlock(const TNodeProperties* block) override;
    void SaveToBlock(TNodeProperties& block) override;
    void LoadDefaults() override;
    const TParams721& Record() const { return m_record; }

private:
    void Show(const TParams721& record);

    // As last loaded: what the pages do not show is saved as it was.
    TParams721 m_record;
};
