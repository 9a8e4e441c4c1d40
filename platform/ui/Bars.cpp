#include "Bars.h"

#include "Exceptions.h"
#include "VeskoraClient.h"

#include <QWidget>

TBarItem::TBarItem(const QString& name, const QString& caption, QObject* parent) : QAction(caption, parent) {
    setObjectName(name);
    // A failure must not unwind through the event loop: the host reports it like any other.
    connect(this, &QAction::triggered, this, [this] {
        if (!OnClick) return;
        try {
            OnClick(this);
        } catch (const Exception& e) {
            if (IVeskoraClient* host = HostClient()) host->ShowException(e);
        }
    });
}

TBarItem::~TBarItem() = default;

void TBarItem::SetDown(bool down) {
    setCheckable(true);
    setChecked(down);
}

void TBarItem::SetItemEnabled(bool enabled) {
    m_ownEnabled = enabled;
    setEnabled(m_ownEnabled && m_groupEnabled);
}

void TBarItem::SetGroupEnabled(bool enabled) {
    m_groupEnabled = enabled;
    setEnabled(m_ownEnabled && m_groupEnabled);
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
