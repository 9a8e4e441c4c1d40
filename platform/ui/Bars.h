#pragma once

#include "UiExport.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <functional>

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
    // A check button's pressed state.
    bool Down() const { return isChecked(); }
    void SetDown(bool down);
    bool BeginGroup() const { return m_beginGroup; }
    void SetBeginGroup(bool begin) { m_beginGroup = begin; }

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
    bool m_beginGroup = false;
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
