#pragma once

#include "ui/Forms.h"

#include <QPointer>

class QLabel;
class QTabWidget;
class TLinkedTreeNode;
class TBarItem;
class TBarTable;
struct TBarAccess;
class TCustomSysObject;
struct TImageComboItems;
class TPopupMenu;
class TVeskoraTreeList;
class TBufferProtocol;
struct TServiceInfo;

// The plug-in's pages of the host's settings window: server settings, the live network tree with
// its context menu, and the I/O links.
class TSystemSettings : public TFormBase {
    Q_OBJECT
public:
    explicit TSystemSettings(QWidget* parent = nullptr);
    ~TSystemSettings() override;

    // Empties the tree and closes the I/O links table (offline, disconnected).
    void Clear();
    // Builds the tree from the object list when the network page is shown and the tree is empty.
    void BuildTree();
    // The object of an object row (the focused row when none is given); folder rows have none.
    // With demand, a missing object raises "Treelist linked object not found!".
    TCustomSysObject* ContextObjectOf(TLinkedTreeNode* row = nullptr, bool demand = false) const;
    // Shows the service's information record (already positioned at its start).
    void ShowServiceInfo(const TServiceInfo& info);

    TVeskoraTreeList* Tree() const;
    bool NetworkPageShown() const;
    QWidget* AccessPage() const;
    QWidget* NetworkPage() const;
    QWidget* IOLinksPage() const;
    TPopupMenu* PopupMenu() const;
    // The menu's own item of that name (bbUploadSettings, ...); a name it lacks is an internal error.
    TBarItem* Item(const QString& name) const;
    const TBarTable& MenuItems() const;
    // Enables the menu's items by the commands they send and the rights they need.
    void UpdateEnabled(const TBarAccess& access);

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
