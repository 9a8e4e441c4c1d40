#include "users/CardGroupEditor.h"

#include "BufferProtocol.h"

struct TDLGCardGroupEditor::TState {
    bool UserGroupMode = false;
    bool NewRecord = false;
    QString Caption;
};

TDLGCardGroupEditor::TDLGCardGroupEditor(QWidget* parent, const QString& caption, bool userGroupMode,
                                         bool newRecord, TBufferProtocol* section)
    : TFrameBase(parent), m(std::make_unique<TState>()) {
    setObjectName(QStringLiteral("DLGCardGroupEditor"));
    m->Caption = caption;
    m->UserGroupMode = userGroupMode;
    m->NewRecord = newRecord;
    (void)section;
}

TDLGCardGroupEditor::~TDLGCardGroupEditor() = default;

bool TDLGCardGroupEditor::HasChanges() const { return false; }

void TDLGCardGroupEditor::WritePrivilegeChanges(TBufferProtocol& out) const {
    out.WriteInt(0);
    out.WriteInt(0);
}

void TDLGCardGroupEditor::ReapplyUserGroupPrivileges(TBufferProtocol* section) { (void)section; }
void TDLGCardGroupEditor::RestoreColumnWidths() {}
void TDLGCardGroupEditor::RestoreViewState() {}
void TDLGCardGroupEditor::DeleteFocusedOverride() {}
bool TDLGCardGroupEditor::CanRestoreFocusedOverride() const { return false; }
void TDLGCardGroupEditor::RestoreFocusedOverride() {}
void TDLGCardGroupEditor::AppendOverride() {}
QWidget* TDLGCardGroupEditor::OverridesGrid() const { return nullptr; }
