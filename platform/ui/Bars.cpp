/*
 * Turns table rows into menu and tool-bar actions and decides which of them are shown, enabled and
 * run. TBarTable builds an item for each row and keeps the row's rule, command and right beside
 * it, so that UpdateVisible and UpdateEnabled can be called again when the answers change. A click
 * goes from the QAction signal through ReportFailures to OnClick, which may hold a runner's
 * wrapper or a chain made by MergeSharedItem. The table, a group and the caption kind each set
 * their own flag of an item, and the three together decide whether it is enabled.
 */
#include "Bars.h"

#include "FormKit.h"
#include "VeskoraClient.h"
#include "core/Exceptions.h"

#include <QCoreApplication>
#include <QFont>
#include <QWidget>

TBarItem::TBarItem(const QString& name, const QString& caption, QObject* parent) : QAction(caption, parent) {
    setObjectName(name);
    // A failure must not unwind through the event loop: the host reports it like any other.
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick) ReportFailures([this] { OnClick(this); });
    });
}

TBarItem::~TBarItem() = default;

void TBarItem::SetDown(bool down) {
    // Any call makes the item checkable, also SetDown(false), which is how Add sets up an
    // unpressed check button. From then on a trigger flips the state before OnClick runs, so the
    // handler sees the new value in Down().
    setCheckable(true);
    setChecked(down);
}

void TBarItem::SetItemEnabled(bool enabled) {
    m_ownEnabled = enabled;
    // The setters recompute from all three flags, so the order of calls does not matter: own false
    // and then group true still gives a disabled item.
    setEnabled(!m_caption && m_ownEnabled && m_groupEnabled);
}

void TBarItem::SetGroupEnabled(bool enabled) {
    m_groupEnabled = enabled;
    setEnabled(!m_caption && m_ownEnabled && m_groupEnabled);
}

void TBarItem::SetIsCaption(bool caption) {
    m_caption = caption;
    // A heading, not a choice: it reads as the menu's title and cannot be chosen.
    QFont bold = font();
    bold.setBold(caption);
    setFont(bold);
    setEnabled(!m_caption && m_ownEnabled && m_groupEnabled);
}

void TBarItem::Click() {
    if (isEnabled()) trigger();
}

TBarSubItem::TBarSubItem(const QString& name, const QString& caption, QObject* parent)
    : TBarItem(name, caption, parent), m_menu(std::make_unique<QMenu>(caption)) {
    m_menu->setObjectName(name + QStringLiteral("Menu"));
    setMenu(m_menu.get());
}

TBarSubItem::~TBarSubItem() {
    // m_menu is destroyed after this body but before the QAction base, so the action has to let go
    // of the menu first or it would hold a dangling pointer.
    setMenu(nullptr);
}

void TBarSubItem::AddItem(QAction* item, bool beginGroup) {
    AddBarItem(m_menu.get(), item, beginGroup);
}

QList<QAction*> TBarSubItem::Items() const {
    QList<QAction*> items;
    for (QAction* a : m_menu->actions())
        if (!a->isSeparator()) items.append(a);
    return items;
}

void TBarItemGroup::SetEnabled(bool enabled) {
    m_enabled = enabled;
    for (const QPointer<QAction>& item : m_items) {
        // An item deleted since it was added reads as null and fails both tests. A TBarItem keeps
        // its own flag beside the group's, while a plain QAction has its enabled state
        // overwritten.
        if (auto* barItem = qobject_cast<TBarItem*>(item.data()))
            barItem->SetGroupEnabled(enabled);
        else if (item)
            item->setEnabled(enabled);
    }
}

void TBarItemGroup::SetVisible(bool visible) {
    for (const QPointer<QAction>& item : m_items)
        if (item) item->setVisible(visible);
}

TPopupMenu::TPopupMenu(const QString& name, QWidget* parent) : QMenu(parent) {
    setObjectName(name);
}
TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::AddItem(QAction* item, bool beginGroup) {
    AddBarItem(this, item, beginGroup);
}

bool TPopupMenu::PopupAt(const QPoint& at, bool show) {
    bool cancel = false;
    if (OnPopup) OnPopup(at, cancel);
    // A cancelled popup returns before anything is shown. True means only that the handler did not
    // cancel, so it comes back also when show is false.
    if (cancel) return false;
    if (show) popup(at);
    return true;
}

QList<QAction*> TPopupMenu::VisibleItems() const {
    QList<QAction*> items;
    for (QAction* a : actions())
        if (a->isVisible() && !a->isSeparator()) items.append(a);
    return items;
}

void AddBarItem(QWidget* bar, QAction* item, bool beginGroup) {
    if (!bar || !item) return;
    if (beginGroup && !bar->actions().isEmpty()) {
        auto* separator = new QAction(bar);
        separator->setSeparator(true);
        bar->addAction(separator);
    }
    bar->addAction(item);
}

QAction* FindBarItem(QWidget* bar, const QString& name) {
    if (!bar) return nullptr;
    for (QAction* a : bar->actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

QAction* MergeSharedItem(QWidget* bar, TBarItem* item, bool beginGroup, TClickHandler* saved) {
    if (saved) *saved = nullptr;
    QAction* existing = FindBarItem(bar, item->objectName());
    if (!existing) {
        AddBarItem(bar, item, beginGroup);
        return item;
    }
    if (auto* shared = qobject_cast<TBarItem*>(existing)) {
        TClickHandler earlier = shared->OnClick;
        TClickHandler ours = item->OnClick;
        if (saved) {
            *saved = earlier;
            shared->OnClick = ours;
        } else {
            // Both handlers are copied in, so later changes to item->OnClick do not reach the
            // shared item. Merges nest: when B and then C merge into A's item without saved, a
            // click runs A, B, C.
            shared->OnClick = [earlier, ours](TBarItem* clicked) {
                if (earlier) earlier(clicked);
                if (ours) ours(clicked);
            };
        }
    } else {
        // A plain action of the host: its own connections run first, in connection order.
        QObject::connect(existing, &QAction::triggered, item, [item, existing] {
            if (item->OnClick) item->OnClick(qobject_cast<TBarItem*>(existing));
        });
    }
    return existing;
}

// --- items as table rows ---------------------------------------------------------------------

struct TBarTable::TEntry {
    // Owned by the parent passed to Build, not by the entry, so the table's methods may be used
    // only while these items exist.
    TBarItem* Item = nullptr;
    TBarSubItem* Submenu = nullptr;
    std::function<bool()> Visible;
    QString Command;
    TBarRight Right;
    QString Bar;
    QString Group;
    bool HasHandler = false;
    bool Caption = false;
    bool Shared = false;
    // The items of a submenu, in row order.
    QList<TEntry*> Children;
};

TBarTable::TBarTable(const char* context) : m_context(context) {}
TBarTable::~TBarTable() = default;

void TBarTable::Add(const TEntryDef& def, std::function<void(TBarItem*)> handler,
                    std::function<bool()> visible, QObject* parent, const TRunner& run, const QString& prefix,
                    const QString& under) {
    // With prefix "Log" a row named "Open" becomes "LogOpen", so the same rows can be built twice
    // in one table under different prefixes without the clash refused below.
    const QString name = prefix + QString::fromLatin1(def.Name);
    if (Find(name)) throw EBugCheckError(QStringLiteral("Bar item %1 is in the table twice").arg(name));
    auto entry = std::make_unique<TEntry>();
    const QString caption = def.Caption ? QCoreApplication::translate(m_context, def.Caption) : QString();
    if (def.Kind == TBarItemKind::Submenu) {
        entry->Submenu = new TBarSubItem(name, caption, parent);
        entry->Item = entry->Submenu;
    } else {
        entry->Item = new TBarItem(name, caption, parent);
        if (def.Kind == TBarItemKind::Check) entry->Item->SetDown(false);
        if (def.Kind == TBarItemKind::Caption) entry->Item->SetIsCaption(true);
    }
    TBarItem* item = entry->Item;
    if (def.Hint) item->SetHint(QCoreApplication::translate(m_context, def.Hint));
    item->SetBeginGroup(def.BeginGroup);
    item->SetTag(def.Tag);
    item->SetOpenPeriod(def.OpenPeriod);
    if (def.Shortcut.key() != Qt::Key_unknown) {
        item->setShortcut(QKeySequence(def.Shortcut));
        if (def.ShortcutScope) {
            const QString scopeName = QString::fromLatin1(def.ShortcutScope);
            auto* scope = qobject_cast<QWidget*>(parent);
            if (scope && scope->objectName() != scopeName) scope = scope->findChild<QWidget*>(scopeName);
            if (!scope)
                throw EBugCheckError(
                    QStringLiteral("Bar item %1 has no shortcut scope %2").arg(name, scopeName));
            item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // The shortcut context is judged by the widgets that hold the action, so without this
            // the key would not be heard in scope.
            scope->addAction(item);
        }
    }
    entry->Visible = std::move(visible);
    entry->Command = def.Command ? QString::fromLatin1(def.Command) : QString();
    entry->Right = def.Right;
    entry->Bar = def.Bar ? QString::fromLatin1(def.Bar) : QString();
    entry->Group = def.Group ? QString::fromLatin1(def.Group) : QString();
    entry->HasHandler = bool(handler);
    entry->Caption = def.Kind == TBarItemKind::Caption;
    entry->Shared = def.Shared;
    if (handler) {
        // The function given to run refers to sender and handler by reference, so a runner has to
        // call it before it returns or not at all.
        if (run)
            item->OnClick = [run, handler](TBarItem* sender) { run([&] { handler(sender); }); };
        else
            item->OnClick = handler;
    }
    // Parent gets the prefix but under does not: with prefix "Log", Parent "Tools" means
    // "LogTools", while under "Tools" stays "Tools".
    const QString parentName = def.Parent ? prefix + QString::fromLatin1(def.Parent) : under;
    if (!parentName.isEmpty()) {
        TEntry* holder = nullptr;
        for (const auto& e : m_entries)
            if (e->Item->objectName() == parentName) holder = e.get();
        // Only rows added earlier are searched, so a submenu's row must stand before the rows it
        // holds; UpdateVisible relies on the same order.
        if (!holder || !holder->Submenu)
            throw EBugCheckError(QStringLiteral("Bar item %1 has no submenu %2").arg(name, parentName));
        holder->Submenu->AddItem(item, def.BeginGroup);
        // The plain pointer stays valid when the vector grows, because the entries live on the
        // heap and only their unique_ptr moves.
        holder->Children.append(entry.get());
    }
    m_entries.push_back(std::move(entry));
}

TBarItem* TBarTable::Find(const QString& name) const {
    for (const auto& e : m_entries)
        if (e->Item->objectName() == name) return e->Item;
    return nullptr;
}

TBarItem* TBarTable::Item(const QString& name) const {
    TBarItem* item = Find(name);
    if (!item) throw EBugCheckError(QStringLiteral("No bar item %1").arg(name));
    return item;
}

QList<TBarItem*> TBarTable::Items() const {
    QList<TBarItem*> items;
    for (const auto& e : m_entries)
        items.append(e->Item);
    return items;
}

QList<TBarItem*> TBarTable::OnBar(const QString& bar) const {
    QList<TBarItem*> items;
    for (const auto& e : m_entries)
        if (e->Bar == bar) items.append(e->Item);
    return items;
}

QList<TBarItem*> TBarTable::InGroup(const QString& group) const {
    QList<TBarItem*> items;
    for (const auto& e : m_entries)
        if (e->Group == group) items.append(e->Item);
    return items;
}

bool TBarTable::HasHandler(const TBarItem* item) const {
    for (const auto& e : m_entries)
        if (e->Item == item) return e->HasHandler;
    return false;
}

bool TBarTable::IsShared(const TBarItem* item) const {
    for (const auto& e : m_entries)
        if (e->Item == item) return e->Shared;
    return false;
}

void TBarTable::UpdateVisible() {
    // A submenu's items come after it, so going backwards settles them first.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        TEntry& e = **it;
        // A caption does nothing when chosen, so it is the one kind shown without a handler.
        bool usable = e.HasHandler || e.Caption;
        // The children were settled earlier in this pass, so their isVisible is up to date. A
        // submenu with one caption and one button whose rule fails is hidden, though the caption
        // itself is set visible.
        if (e.Submenu) {
            usable = false;
            // A heading alone is no content.
            for (const TEntry* child : e.Children)
                usable = usable || (child->Item->isVisible() && !child->Caption);
        }
        e.Item->setVisible(usable && (!e.Visible || e.Visible()));
    }
}

void TBarTable::UpdateEnabled(const TBarAccess& access) {
    for (const auto& e : m_entries) {
        bool enabled = true;
        // An unset callback counts as a refusal for an item that needs it, while an item with
        // neither command nor right stays enabled. The right is asked for only after the command
        // has passed.
        if (!e->Command.isEmpty()) enabled = access.CommandAvailable && access.CommandAvailable(e->Command);
        if (enabled && e->Right.Needed()) enabled = access.Granted && access.Granted(e->Right);
        e->Item->SetItemEnabled(enabled);
    }
}
