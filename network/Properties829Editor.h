#pragma once

#include "network/NodePropertiesEditor.h"

// The AR829E and AR829E-Mifare.
class TPropertiesEditor829 : public TDoorPropertiesEditor {
    Q_OBJECT
public:
    explicit TPropertiesEditor829(QWidget* parent = nullptr);

    TPropertyEditorKind Kind() const override { return TPropertyEditorKind::E829; }
    void LoadFromBlock(const TNodeProperties* block) override;
    void SaveToBlock(TNodeProperties& block) override;
    void LoadDefaults() override;
    const TParams829& Record() const { return m_record; }

private:
    void Show(const TParams829& record);

    // As last loaded: what the pages do not show is saved as it was.
    TParams829 m_record;
};
