#pragma once

#include "UiExport.h"
#include "core/AccessInfo.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <span>

// A bar item is a QAction, so the host can put it on any tool bar or menu; the plug-in keeps its
// click handler as a function so that shared items can chain the handlers of several plug-ins.
class VESKORA_UI_EXPORT TBarItem : public QAction {
    Q_OBJECT
public:
    explicit TBarItem(const QString& name, const QString& caption = QString(), QObject* parent = nullptr);
    ~TBarItem() override;

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) {
        setToolTip(hint);
        setStatusTip(hint);
    }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // The open period the item stands for, in seconds; AskPeriod when it asks for one, 0 none.
    static constexpr int AskPeriod = -1;
    int OpenPeriod() const { return m_openPeriod; }
    void SetOpenPeriod(int seconds) { m_openPeriod = seconds; }
    // A check button's pressed state.
    bool Down() const { return isChecked(); }
    void SetDown(bool down);
    bool BeginGroup() const { return m_beginGroup; }
    void SetBeginGroup(bool begin) { m_beginGroup = begin; }
    // A caption line (TBarItemKind::Caption): text only, never a command.
    bool IsCaption() const { return m_caption; }
    void SetIsCaption(bool caption);

    // An item's own enabled state; a disabled group that holds it disables it too without
    // changing that state, which comes back when the group is enabled again.
    bool ItemEnabled() const { return m_ownEnabled; }
    void SetItemEnabled(bool enabled);
    void SetGroupEnabled(bool enabled);

    std::function<void(TBarItem*)> OnClick;
    // What a user's click does; also fires when the action is triggered from a bar or menu.
    void Click();

private:
    int m_tag = 0;
    int m_openPeriod = 0;
    bool m_beginGroup = false;
    bool m_caption = false;
    bool m_ownEnabled = true;
    bool m_groupEnabled = true;
};

// An item that opens a list of items.
class VESKORA_UI_EXPORT TBarSubItem : public TBarItem {
    Q_OBJECT
public:
    explicit TBarSubItem(const QString& name, const QString& caption = QString(), QObject* parent = nullptr);
    ~TBarSubItem() override;
    QMenu* Menu() const { return m_menu.get(); }
    void AddItem(QAction* item, bool beginGroup = false);
    QList<QAction*> Items() const;

private:
    std::unique_ptr<QMenu> m_menu;
};

// Items switched on and off as a whole.
class VESKORA_UI_EXPORT TBarItemGroup {
public:
    explicit TBarItemGroup(QString name = QString()) : m_name(std::move(name)) {}
    const QString& Name() const { return m_name; }
    void Add(QAction* item) { m_items.append(item); }
    const QList<QPointer<QAction>>& Items() const { return m_items; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);

private:
    QString m_name;
    QList<QPointer<QAction>> m_items;
    bool m_enabled = true;
};

// A popup menu whose handler runs before it shows and may cancel it.
class VESKORA_UI_EXPORT TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(const QString& name, QWidget* parent = nullptr);
    ~TPopupMenu() override;
    void AddItem(QAction* item, bool beginGroup = false);
    std::function<void(const QPoint& at, bool& cancel)> OnPopup;
    // Runs the handler; when it does not cancel, shows the menu at the point (global coordinates)
    // unless showing is false, as the test host asks. Returns whether the menu was shown.
    bool PopupAt(const QPoint& at, bool show = true);
    // The items a user would see now, in order.
    QList<QAction*> VisibleItems() const;
};

// Adds an item to a host bar or menu (any widget holding actions), after a separator when asked.
VESKORA_UI_EXPORT void AddBarItem(QWidget* bar, QAction* item, bool beginGroup = false);
// The item of that name on a host bar, or none.
VESKORA_UI_EXPORT QAction* FindBarItem(QWidget* bar, const QString& name);
// Several plug-ins may share one host item: when the bar already holds an item of the same name,
// that item gets the handler of ours and ours is not added; else ours is added. The handler the
// shared item had is handed back through saved, for ours to call where it must; without saved it
// is called before ours. Returns the item in use.
using TClickHandler = std::function<void(TBarItem*)>;
VESKORA_UI_EXPORT QAction* MergeSharedItem(QWidget* bar, TBarItem* item, bool beginGroup = false,
                                           TClickHandler* saved = nullptr);

// --- items as table rows ---------------------------------------------------------------------

// A right the service grants by account class (TAccessInfo) that an item needs beyond its
// command: storing the system objects, a table of the component, a broadcast.
struct TBarRight {
    TAccessInfo::Kind Kind = TAccessInfo::Kind::TableWrite;
    quint8 Component = 0;
    const char* Name = nullptr; // none: no further right needed
    constexpr bool Needed() const { return Name != nullptr; }
};

// A caption is a line of text heading a menu (what the menu is about); it does nothing when
// chosen, so it needs no handler, and it is shown whenever its rule holds.
enum class TBarItemKind : quint8 { Button, Check, Submenu, Caption };

// One item of a bar or menu, all of it in one place. Captions and hints are translation sources
// (QT_TRANSLATE_NOOP with the table's context). An item without a handler is never shown, but for
// a caption, which has none; a submenu is shown when one of its items is. Fields after Kind are the owner's
// to read.
template <class TOwner> struct TBarItemRow {
    const char* Name = nullptr;
    const char* Caption = nullptr;
    const char* Hint = nullptr;
    bool BeginGroup = false;
    void (TOwner::*Handler)() = nullptr;
    // Checked each time the owner asks (a menu opening); none: shown whenever it has a handler.
    bool (*Visible)(const TOwner&) = nullptr;
    // The service command the item sends: enabled only while the service offers it to the account.
    const char* Command = nullptr;
    TBarRight Right = {};
    // The submenu row that holds the item.
    const char* Parent = nullptr;
    TBarItemKind Kind = TBarItemKind::Button;
    // Where the owner puts the item (a host bar's name) and which of its groups switches it.
    const char* Bar = nullptr;
    const char* Group = nullptr;
    // Another plug-in may have put an item of that name on the bar; then the two share it.
    bool Shared = false;
    // A handler shared by several items, told which one was clicked (instead of Handler).
    void (TOwner::*SenderHandler)(TBarItem* sender) = nullptr;
    // What a shared handler reads of the item it was told of: its tag and open period (TBarItem),
    // so that no handler takes them out of the item's name.
    int Tag = 0;
    int OpenPeriod = 0;
    // The item's key, and where it works: the widget of that name among the parent's own (or the
    // parent itself), so that a key is heard only where it means this item; none: the window.
    QKeyCombination Shortcut = {};
    const char* ShortcutScope = nullptr;
};

// What the account may do, as the owner of a table answers it.
struct TBarAccess {
    // Offered by the service and allowed to the account.
    std::function<bool(const QString& command)> CommandAvailable;
    std::function<bool(const TBarRight& right)> Granted;
};

// The items built from rows, in row order, with their handlers, rules and needs.
class VESKORA_UI_EXPORT TBarTable {
public:
    // Runs a handler; the owner may wrap it (a check that its context still stands).
    using TRunner = std::function<void(const std::function<void()>& handler)>;

    // context: the translation context of the captions and hints.
    explicit TBarTable(const char* context);
    ~TBarTable();
    TBarTable(const TBarTable&) = delete;
    TBarTable& operator=(const TBarTable&) = delete;

    // Creates the rows' items, owned by parent. Names (also of Parent) get the prefix; rows without
    // a Parent go into the submenu under when one is given.
    template <class TOwner>
    void Build(std::span<const TBarItemRow<TOwner>> rows, TOwner* owner, QObject* parent,
               const TRunner& run = {}, const QString& prefix = {}, const QString& under = {}) {
        for (const TBarItemRow<TOwner>& row : rows) {
            TEntryDef def{row.Name,    row.Caption, row.Hint,       row.BeginGroup, row.Kind,
                          row.Command, row.Right,   row.Parent,     row.Bar,        row.Group,
                          row.Shared,  row.Tag,     row.OpenPeriod, row.Shortcut,   row.ShortcutScope};
            std::function<void(TBarItem*)> handler;
            if (const auto h = row.Handler) handler = [owner, h](TBarItem*) { (owner->*h)(); };
            if (const auto h = row.SenderHandler)
                handler = [owner, h](TBarItem* sender) { (owner->*h)(sender); };
            std::function<bool()> visible;
            if (const auto v = row.Visible) visible = [owner, v] { return v(*owner); };
            Add(def, std::move(handler), std::move(visible), parent, run, prefix, under);
        }
        UpdateVisible();
    }

    // The item of that name; a name no row has is an internal error.
    TBarItem* Item(const QString& name) const;
    TBarItem* Find(const QString& name) const;
    QList<TBarItem*> Items() const;
    // The items whose row names that bar or that group, in row order.
    QList<TBarItem*> OnBar(const QString& bar) const;
    QList<TBarItem*> InGroup(const QString& group) const;
    bool HasHandler(const TBarItem* item) const;
    bool IsShared(const TBarItem* item) const;

    // Shows the items that have a handler (a submenu: a shown item) and whose rule holds.
    void UpdateVisible();
    // Enables the items whose command is available and whose right is granted.
    void UpdateEnabled(const TBarAccess& access);

private:
    struct TEntryDef {
        const char* Name;
        const char* Caption;
        const char* Hint;
        bool BeginGroup;
        TBarItemKind Kind;
        const char* Command;
        TBarRight Right;
        const char* Parent;
        const char* Bar;
        const char* Group;
        bool Shared;
        int Tag;
        int OpenPeriod;
        QKeyCombination Shortcut;
        const char* ShortcutScope;
    };
    void Add(const TEntryDef& def, std::function<void(TBarItem*)> handler, std::function<bool()> visible,
             QObject* parent, const TRunner& run, const QString& prefix, const QString& under);
    struct TEntry;
    const char* m_context;
    std::vector<std::unique_ptr<TEntry>> m_entries;
};
