// The cards page's frames are the card privileges editors of this library.
#include "users/CardsPage.h"

#include "model/UserInfo.h"

#include <QAbstractItemView>

#include "users/CardGroupEditor.h"

namespace {

// Adapts a card privileges editor to the ICardFrame interface through which the cards page drives
// its frames. Calls are forwarded to the one editor held here; only the tree update pair and the
// grid accessor add something of their own.
class TCardGroupFrame final : public ICardFrame {
public:
    explicit TCardGroupFrame(std::unique_ptr<TDLGCardGroupEditor> editor) : m_editor(std::move(editor)) {}

    // The pointer is lent: m_editor keeps ownership, so destroying the frame deletes the widget
    // even after the page has put it under its group box.
    QWidget* Widget() override { return m_editor.get(); }
    bool HasChanges() const override { return m_editor->HasChanges(); }
    TPrivilegeChanges PrivilegeChanges() const override { return m_editor->PrivilegeChanges(); }
    void ReapplyUserGroupPrivileges(TBufferProtocol* section) override {
        m_editor->ReapplyUserGroupPrivileges(section);
    }
    void RestoreColumnWidths() override { m_editor->RestoreColumnWidths(); }
    void RestoreViewState() override { m_editor->RestoreViewState(); }
    // Null when the editor's grid is missing or is not an item view; callers have to test for it.
    QAbstractItemView* OverridesGrid() const override {
        return qobject_cast<QAbstractItemView*>(m_editor->OverridesGrid());
    }
    void AppendOverride() override { m_editor->AppendOverride(); }
    void DeleteFocusedOverride() override { m_editor->DeleteFocusedOverride(); }
    bool CanRestoreFocusedOverride() const override { return m_editor->CanRestoreFocusedOverride(); }
    void RestoreFocusedOverride() override { m_editor->RestoreFocusedOverride(); }
    // Each side checks the frame's count first, so an unpaired notification changes nothing.
    void BeginTreeUpdate() override {
        // Begin passes at count 0 alone, so updates do not nest through this frame.
        if (m_editor->TreeUpdateCount() == 0) m_editor->BeginTreeUpdate();
    }
    void EndTreeUpdate() override {
        if (m_editor->TreeUpdateCount() > 0) m_editor->EndTreeUpdate();
    }

private:
    std::unique_ptr<TDLGCardGroupEditor> m_editor;
};

} // namespace

// Each call of the returned function builds a new frame with its own editor; section may be null.
TCardFrameMaker CardGroupEditorMaker() {
    return [](QWidget* parent, const QString& caption, bool userGroupMode, bool newRecord,
              TBufferProtocol* section) -> std::unique_ptr<ICardFrame> {
        return std::make_unique<TCardGroupFrame>(
            std::make_unique<TDLGCardGroupEditor>(parent, caption, userGroupMode, newRecord, section));
    };
}
