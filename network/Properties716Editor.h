/*
 * Declares an editor that loads a property block into check boxes, saves them back and can return
 * them to defaults.
 */
#pragma once

#include "network/NodePropertiesEditor.h"

// The AR716E: one page of four switches kept in its parameter record.
class TPropertiesEditor716 : public TDLGNodePropertiesEditor {
    Q_OBJECT
public:
    explicit TPropertiesEditor716(QWidget* parent = nullptr);

    TPropertyEditorKind Kind() const override { return TPropertyEditorKind::E716; }
    void LoadFromBlock(const TNodeProperties* block) override;
    void SaveToBlock(TNodeProperties& block) override;
    void LoadDefaults() override;

private:
    void Show(const TParams716& record);

    // Assigned in the constructor, so Show and SaveToBlock use these pointers without a null
    // check.
    QCheckBox* cbxDI1OpenAllDoors;
    QCheckBox* cbxK3AndK4OnForceAccess;
    QCheckBox* cbxLogDoorOpenClose;
    QCheckBox* cbxK2ReaderOffline;
};
