/*
 * Builds the dialog that edits a door's timezone and sends it back to the node. The constructor
 * picks one of two frames by the node's property editor family, loads it from the node and sets it
 * below the door's name and description; CloseQuery returns the values through that same frame.
 * The node is kept as a bare pointer, so it must outlive the dialog.
 */
#include "schedules/DoorTimezoneEditor.h"

#include "core/Exceptions.h"
#include "plugin/ClientObjects.h"
#include "schedules/Timezone725Frame.h"
#include "schedules/TimezoneStdFrame.h"
#include "ui/FormKit.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

TDLGDoorTimezoneEditor::TDLGDoorTimezoneEditor(TClientNode* node, QWidget* parent)
    : TDialogBase(parent), m_node(node) {
    setObjectName(QStringLiteral("DLGDoorTimezoneEditor"));
    setWindowTitle(tr("Ukse ajatsoon"));
    const TPropertyEditorKind family = PropertyEditorOf(node->NodeType());
    // H721 and E829 share the standard frame, E725 has its own. Other families are turned away
    // here, which lets the else branch below treat whatever is not E725 as standard.
    if (family != TPropertyEditorKind::H721 && family != TPropertyEditorKind::E829 &&
        family != TPropertyEditorKind::E725)
        throw EBugCheckError(QStringLiteral("No suitable handler for timezone"));

    auto* layout = new QVBoxLayout(this);
    auto* top = Named<QWidget>(this, "pnlTop");
    auto* form = new QFormLayout(top);
    form->setContentsMargins(0, 0, 0, 0);
    AddFormRow(form, tr("Nimetus:"), Named<QLabel>(top, "lblName", node->Name()));
    AddFormRow(form, tr("Kirjeldus:"), Named<QLabel>(top, "lblDescription", node->Description().ToString()));
    layout->addWidget(top);
    auto* panel = Named<QWidget>(this, "pnlTimezone");
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* frame = nullptr;
    if (family == TPropertyEditorKind::E725) {
        m_725 = new TfTimezone725Frame(panel);
        m_725->LoadFromNode(*node);
        frame = m_725;
    } else {
        m_std = new TfTimezoneStdFrame(panel);
        m_std->LoadFromNode(*node);
        frame = m_std;
    }
    panelLayout->addWidget(frame);
    panel->setMinimumSize(frame->size());
    layout->addWidget(panel);
    AddOkCancel(this, layout);
    adjustSize();
}

TDLGDoorTimezoneEditor::~TDLGDoorTimezoneEditor() = default;

// The constructor sets one frame pointer and leaves the other null, so a single SendToNode runs.
void TDLGDoorTimezoneEditor::CloseQuery() {
    if (m_std) m_std->SendToNode(*m_node);
    if (m_725) m_725->SendToNode(*m_node);
}

void EditDoorTimezone(TClientNode* node) {
    if (!node) return;
    TDLGDoorTimezoneEditor dialog(node);
    dialog.Execute();
}
