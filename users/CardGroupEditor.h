#pragma once

#include "ui/Forms.h"

#include <QString>
#include <memory>

class TBarItem;
class TBufferProtocol;
class TCardPrivileges;
class TVeskoraTreeList;
struct TPrivilegeChanges;

// A card's door groups and single-door overrides: the tree of channels, groups and doors and the
// grid of overrides. The privilege section it is given stays plain data until the frame is first
// shown, so that a user with many cards builds only the trees that are looked at, while every
// frame answers HasChanges and PrivilegeChanges.
class TDLGCardGroupEditor : public TFrameBase {
    Q_OBJECT
public:
    // section: a privilege section to read (the stream positioned at it), or nullptr
    TDLGCardGroupEditor(QWidget* parent, const QString& caption, bool userGroupMode, bool newRecord,
                        TBufferProtocol* section);
    ~TDLGCardGroupEditor() override;

    bool HasChanges() const; // answers also for a frame whose tree was never built
    TPrivilegeChanges PrivilegeChanges() const;
    void ReapplyUserGroupPrivileges(TBufferProtocol* section);
    void RestoreColumnWidths();
    void RestoreViewState();
    void DeleteFocusedOverride();
    bool CanRestoreFocusedOverride() const;
    void RestoreFocusedOverride();
    void AppendOverride();          // "Lisa kirje" of the page's grid popup
    QWidget* OverridesGrid() const; // the page gives it its own popup menu

    // The update bracket of the privileges tree, as the cards page opens and closes it around
    // the host's mass updates; a frame not yet built counts it and builds inside it.
    void BeginTreeUpdate();
    void EndTreeUpdate();
    int TreeUpdateCount() const;

    // Builds the tree and the grid now, as the first show does.
    void EnsureBuilt();
    bool Built() const;
    // None until built.
    TVeskoraTreeList* PrivilegesTree() const;
    TBarItem* GroupsItem(const QString& name) const;
    TCardPrivileges& Privileges() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TState;
    std::unique_ptr<TState> m;
};
