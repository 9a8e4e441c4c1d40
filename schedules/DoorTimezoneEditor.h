#pragma once

#include "ui/Forms.h"

class QLabel;
class TClientNode;
class TfTimezone725Frame;
class TfTimezoneStdFrame;

// A door's weekly auto-open timezone in the frame of its controller family; OK sends it.
class TDLGDoorTimezoneEditor : public TDialogBase {
    Q_OBJECT
public:
    // A node of a family without a timezone frame raises "No suitable handler for timezone".
    explicit TDLGDoorTimezoneEditor(TClientNode* node, QWidget* parent = nullptr);
    ~TDLGDoorTimezoneEditor() override;

    TfTimezoneStdFrame* StdFrame() const { return m_std; }
    TfTimezone725Frame* Frame725() const { return m_725; }

protected:
    void CloseQuery() override;

private:
    TClientNode* m_node;
    TfTimezoneStdFrame* m_std = nullptr;
    TfTimezone725Frame* m_725 = nullptr;
};

// Opens the dialog for the door node; the timezone is sent when it closes with OK.
void EditDoorTimezone(TClientNode* node);
