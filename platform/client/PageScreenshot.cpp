#include "PageScreenshot.h"

#include "ui/Bars.h"
#include "ui/TreeList.h"
#include "ui/map/FlexControl.h"
#include "ui/map/VeskoraFlexPanel.h"

#include "ActivityLogView.h"
#include "ClientHost.h"
#include "MainWindow.h"
#include "MapList.h"
#include "MapPanel.h"
#include "SettingsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <cstdio>

namespace {

// The dialogs that can be drawn: the kind, the object type of its rows, the settings page whose
// tree has them, and the item of the row's context menu that opens it (none: a double click).
// A page is named by its widget, not by its path: the path is in the interface's language.
struct TDialogKind {
    const char* Kind;
    const char* ObjectType;
    // The settings page whose tree opens the dialog; none: a user, opened by name from the users.
    const char* Page;
    const char* MenuItem = nullptr;
    // A wizard of the kit, walked with "Edasi ->" to its last page (which may wait for the
    // service) before it is drawn.
    bool ToLastPage = false;
};
constexpr const char* NetworkPage = "tsAccessNetwork";
const TDialogKind DialogKinds[] = {
    {"node", "Node", NetworkPage},
    {"channel", "Channel", NetworkPage},
    {"group", "Group", NetworkPage},
    {"user", nullptr, nullptr},
    {"schedule", "Node", NetworkPage, "bbDoorSchedule"},
    // The door timezone dialog of a door node.
    {"timezone", "Node", NetworkPage, "bbNodeTimezone"},
    // The DESFire setup and the passcode editor of a channel, as they open: their fields start empty.
    {"desfire", "Channel", NetworkPage, "bbDesfireSetup"},
    {"passcode", "Channel", NetworkPage, "bbChangeMasterCode"},
    // Not a dialog: the node's door on the floor plan that holds it, with its popup open.
    {"mappopup", "Node", nullptr},
    // Not a dialog: the main window on the activity log with the events the service sent.
    {"log", nullptr, nullptr},
    // What a click on the newest refused card of a known user in the activity log opens, one
    // refused for its time when there is one.
    {"analysis", nullptr, nullptr},
    // The dialog of an item of the users' bar ("paste:bbUsersImport:rows.csv") with the text of a
    // file pasted into it as Ctrl+V pastes a spreadsheet's rows.
    {"paste", nullptr, nullptr},
    // The network search of a channel, drawn with the results of a search until the first time-out.
    {"search", "Channel", NetworkPage, "bbSearch", true},
};

// A null Kind is the sign of a malformed text or an unknown kind. Otherwise it points into the
// static table, so copies held by a timer's lambda stay valid.
struct TDialogRequest {
    const TDialogKind* Kind = nullptr;
    QString Object;
    QString Caption;
};

// "node:Peauks:Ukse seaded" gives the node row, "Peauks" and "Ukse seaded". Exactly two colons are
// needed: "node:Peauks" has two parts and leaves Kind null, while "node:Peauks:" is valid with an
// empty caption.
TDialogRequest ParseDialog(const QString& text) {
    TDialogRequest request;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) return request;
    for (const TDialogKind& kind : DialogKinds)
        if (parts.at(0) == QLatin1String(kind.Kind)) request.Kind = &kind;
    request.Object = parts.at(1);
    request.Caption = parts.at(2);
    return request;
}

QStringList KindNames() {
    QStringList names;
    for (const TDialogKind& kind : DialogKinds)
        names << QString::fromLatin1(kind.Kind);
    return names;
}

// The path of the settings page whose widget has that name; empty when there is none.
QString PathOfPage(const TSettingsWindow& settings, const QString& widgetName) {
    for (const QString& path : settings.PagePaths())
        if (const QWidget* page = settings.Page(path); page && page->objectName() == widgetName) return path;
    return {};
}

// Tells, once, when the first paint of a widget has reached the screen: the paint of a window's
// widgets and its flush happen in one turn of the loop, so the next turn comes after both.
class TFirstPaint : public QObject {
public:
    explicit TFirstPaint(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                // The monotonic clock, which another process on this machine reads the same.
                std::fprintf(
                    stdout, "page painted at %lld ns\n",
                    static_cast<long long>(QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs()));
                std::fflush(stdout);
                deleteLater();
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

// The time-out runs from here and covers the drawing as well as the loading. SetDialog and SetMap
// have to be called before the events end, since Ready reads their values once.
TPageScreenshot::TPageScreenshot(TClientHost& host, TMainWindow& window, QString fileName, QString pagePath,
                                 int timeoutMs)
    : QObject(&window), m_host(host), m_window(window), m_fileName(std::move(fileName)),
      m_pagePath(std::move(pagePath)) {
    connect(&host, &TClientHost::ObjectsLoaded, this, [this] { m_loaded = true; });
    // A batch that ends before the objects are loaded is passed over, and m_done keeps later
    // batches from starting a second drawing.
    connect(&host, &TClientHost::EventsDone, this, [this] {
        if (m_loaded && !m_done) Ready();
    });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("the service gave no objects and events within the time (%1)")
                 .arg(m_host.StateText()));
    });
    m_timeout.start(timeoutMs);
}

void TPageScreenshot::Ready() {
    m_done = true;
    if (!m_dialog.isEmpty()) {
        OpenDialog();
        return;
    }
    if (!m_map.isEmpty()) {
        OpenMap();
        return;
    }
    TSettingsWindow* settings = m_window.SettingsWindow();
    // A page also goes by the name of its widget ("tsAccessNetwork"), the same in every language.
    if (const QString path = PathOfPage(*settings, m_pagePath); !path.isEmpty()) m_pagePath = path;
    // A benchmark times the start to the page as the operator sees it, not the file's writing.
    if (QWidget* page = settings->Page(m_pagePath); page && qEnvironmentVariableIsSet("VESKORA_REPORT_PAINT"))
        new TFirstPaint(*page);
    if (!settings->ShowPage(m_pagePath)) {
        Fail(QStringLiteral("no settings page \"%1\"; the pages are: %2")
                 .arg(m_pagePath, settings->PagePaths().join(QStringLiteral(", "))));
        return;
    }
    // The page builds itself when shown; one more turn of the loop lets it lay out and paint.
    QTimer::singleShot(300, this, [this] {
        if (m_expand)
            for (TVeskoraTreeList* tree :
                 m_window.SettingsWindow()->Page(m_pagePath)->findChildren<TVeskoraTreeList*>())
                tree->ExpandAll();
        QTimer::singleShot(m_expand ? 300 : 0, this, &TPageScreenshot::Take);
    });
}

void TPageScreenshot::Take() {
    // The page as an operator sees it on opening: what is cut off or closed there shows so here.
    const QPixmap image = m_window.SettingsWindow()->grab();
    if (!Save(image)) return;
    emit Finished(0);
}

void TPageScreenshot::OpenDialog() {
    const TDialogRequest request = ParseDialog(m_dialog);
    if (!request.Kind) {
        Fail(QStringLiteral("--dialog wants KIND:NAME:PAGE with KIND one of %1, not \"%2\"")
                 .arg(KindNames().join(QStringLiteral(", ")), m_dialog));
        return;
    }
    if (!request.Kind->Page) {
        const QLatin1String kind(request.Kind->Kind);
        if (kind == QLatin1String("user"))
            OpenUser(request.Object);
        else if (kind == QLatin1String("log"))
            ShowLog(false);
        else if (kind == QLatin1String("analysis"))
            ShowLog(true);
        else if (kind == QLatin1String("paste"))
            OpenPasted(request.Object, request.Caption);
        else
            OpenMapPopup(request.Object);
        return;
    }
    TSettingsWindow* settings = m_window.SettingsWindow();
    const QString page = PathOfPage(*settings, QString::fromLatin1(request.Kind->Page));
    if (page.isEmpty() || !settings->ShowPage(page)) {
        Fail(QStringLiteral("no settings page %1 for a %2; the pages are: %3")
                 .arg(QString::fromLatin1(request.Kind->Page), QString::fromLatin1(request.Kind->Kind),
                      settings->PagePaths().join(QStringLiteral(", "))));
        return;
    }
    if (!m_host.SysObjects().FindByName(request.Object, QString::fromLatin1(request.Kind->ObjectType))) {
        Fail(QStringLiteral("no %1 \"%2\"").arg(QString::fromLatin1(request.Kind->Kind), request.Object));
        return;
    }
    // The page builds its tree when shown; one more turn of the loop fills it.
    QTimer::singleShot(300, this, [this, request, page] {
        TVeskoraTreeList* tree = nullptr;
        TLinkedTreeNode* row = nullptr;
        for (TVeskoraTreeList* t : m_window.SettingsWindow()->Page(page)->findChildren<TVeskoraTreeList*>())
            for (TTreeRowIterator it(t); *it && !row; ++it)
                if ((*it)->text(0) == request.Object) {
                    tree = t;
                    row = *it;
                }
        if (!row) {
            Fail(QStringLiteral("no row \"%1\" on %2").arg(request.Object, page));
            return;
        }
        for (TLinkedTreeNode* p = row->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->setCurrentItem(row);
        WhenModal();
        if (request.Kind->MenuItem)
            OpenFromMenu(tree, row, QString::fromLatin1(request.Kind->MenuItem));
        else
            emit tree->itemDoubleClicked(row, 0);
        m_poll.stop();
        if (!m_dialogSeen && m_error.isEmpty())
            Fail(QStringLiteral("no dialog opened from the row \"%1\"").arg(request.Object));
    });
}

void TPageScreenshot::WhenModal() {
    // The dialog runs modally inside the call that opens it; it is drawn from inside its own loop.
    m_poll.setInterval(20);
    // Modal widgets that are no QDialog are passed over and the polling goes on. It stops before
    // DialogOpened, so one dialog is handled once.
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            m_poll.stop();
            DialogOpened(dialog);
        }
    });
    m_poll.start();
}

void TPageScreenshot::OpenUser(const QString& name) {
    const TMemTable& users = m_host.Users().Table;
    const int nameField = users.Active() ? users.FieldIndex(QStringLiteral("FULLNAME")) : -1;
    const int idField = users.Active() ? users.FieldIndex(QStringLiteral("ID")) : -1;
    qint64 id = 0;
    for (int r = 1; nameField >= 0 && idField >= 0 && r <= users.RecordCount() && id == 0; ++r)
        if (users.RowValue(users.StorageRow(r), nameField).ToString() == name)
            id = users.RowValue(users.StorageRow(r), idField).ToInt64();
    if (id == 0) {
        Fail(QStringLiteral("no user \"%1\"").arg(name));
        return;
    }
    QTimer::singleShot(300, this, [this, id, name] {
        WhenModal();
        m_host.OpenUser(id);
        m_poll.stop();
        if (!m_dialogSeen && m_error.isEmpty()) Fail(QStringLiteral("no editor opened for \"%1\"").arg(name));
    });
}

void TPageScreenshot::OpenPasted(const QString& item, const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
        return;
    }
    m_pasted = QString::fromUtf8(file.readAll());
    auto* bar = qobject_cast<QWidget*>(m_host.GetObject(QStringLiteral("Toolbars.UsersPluginItems")));
    QAction* action = nullptr;
    for (QAction* a : bar ? bar->actions() : QList<QAction*>())
        if (a->objectName() == item && a->isVisible() && a->isEnabled()) action = a;
    if (!action) {
        Fail(QStringLiteral("no item %1 on the users' bar").arg(item));
        return;
    }
    QTimer::singleShot(300, this, [this, action, item] {
        WhenModal();
        action->trigger();
        m_poll.stop();
        if (!m_dialogSeen && m_error.isEmpty()) Fail(QStringLiteral("no dialog opened from %1").arg(item));
    });
}

// As a right click on the row and a choice of the item would.
void TPageScreenshot::OpenFromMenu(TVeskoraTreeList* tree, TLinkedTreeNode* row, const QString& item) {
    // Scrolled first, since visualItemRect depends on the scroll position.
    tree->scrollToItem(row);
    const QPoint at = tree->viewport()->mapToGlobal(tree->visualItemRect(row).center());
    TPopupMenu* menu = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* m = qobject_cast<TPopupMenu*>(w); m && m->objectName() == QLatin1String("dxBarPopupMenu1"))
            menu = m;
    if (!menu || !menu->PopupAt(at, false)) {
        Fail(QStringLiteral("no context menu on the row \"%1\"").arg(row->text(0)));
        return;
    }
    // Just an item the operator could choose counts; a hidden or disabled one ends in the error
    // below.
    for (QAction* action : menu->actions())
        if (action->objectName() == item && action->isVisible() && action->isEnabled()) {
            action->trigger();
            return;
        }
    Fail(QStringLiteral("no item %1 on the row \"%2\"").arg(item, row->text(0)));
}

void TPageScreenshot::OpenMapPopup(const QString& nodeName) {
    TCustomSysObject* node = m_host.SysObjects().FindByName(nodeName, QStringLiteral("Node"));
    auto* panel = m_window.findChild<TVeskoraFlexPanel*>();
    if (!node || !panel) {
        Fail(QStringLiteral("no node \"%1\" or no map panel").arg(nodeName));
        return;
    }
    // The door as the operator meets it: on the floor plan that holds it, in run mode.
    TMapPanel* maps = m_window.MapPanel();
    if (!maps->ReloadList()) {
        Fail(QStringLiteral("the service gave no map list"));
        return;
    }
    TFlexControl* door = nullptr;
    for (const MapWire::TMapListRow& row : maps->List()->Rows()) {
        if (!maps->OpenMap(row.Id)) continue;
        if (const QList<TFlexControl*> linked = panel->ControlsLinkedTo(node->Id()); !linked.isEmpty()) {
            door = linked.first();
            break;
        }
    }
    if (!door) {
        Fail(QStringLiteral("no map holds a door of \"%1\"").arg(nodeName));
        return;
    }
    m_window.setAttribute(Qt::WA_DontShowOnScreen);
    m_window.resize(1100, 720);
    m_window.show();
    m_window.Tabs()->setCurrentWidget(maps);
    // The map opened while the window was hidden; it fits the panel as it is shown.
    QTimer::singleShot(300, this, [this, panel, door] {
        QMenu* popup = panel->ControlPopup();
        if (!popup || !panel->PreparePopup(door)) {
            Fail(QStringLiteral("the map gave no popup for the door"));
            return;
        }
        const QRect at = panel->mapFromScene(door->sceneBoundingRect()).boundingRect();
        const QPoint corner = panel->viewport()->mapTo(&m_window, at.center());
        popup->popup(m_window.mapToGlobal(corner));
        QTimer::singleShot(300, this, [this, popup, corner] {
            // The popup is a window of its own; it is drawn over the map where it opened.
            QPixmap image = m_window.grab();
            QPainter painter(&image);
            painter.drawPixmap(corner, popup->grab());
            painter.end();
            popup->close();
            if (!Save(image)) return;
            emit Finished(0);
        });
    });
}

void TPageScreenshot::ShowLog(bool clickRefused) {
    TActivityLogView* log = m_window.ActivityLog();
    m_window.setAttribute(Qt::WA_DontShowOnScreen);
    m_window.resize(1100, 560);
    m_window.show();
    m_window.Tabs()->setCurrentWidget(log);
    // The events of the login are shown at the loop's next turns.
    QTimer::singleShot(TActivityLogView::ShowInterval + 300, this, [this, log, clickRefused] {
        if (!clickRefused) {
            TakeMap();
            return;
        }
        // A card refused for its time first: its explanation goes down to the group's timezone.
        int record = -1;
        for (const int wanted : {202, 203, 204})
            for (int r = 0; r < log->RecordCount() && record < 0; ++r) {
                const TLogEventRecord& e = log->Model()->Row(r)->Event;
                if (e.UserId > 0 && e.EventCode == wanted) record = r;
            }
        if (record < 0) {
            Fail(QStringLiteral("no refused card of a known user in the log's %1 rows")
                     .arg(log->RecordCount()));
            return;
        }
        log->Table()->setCurrentIndex(log->ShownIndex(record, TActivityLogView::ColText));
        WhenModal();
        m_host.ActivityLogClicked(log->Grid());
        m_poll.stop();
        if (!m_dialogSeen && m_error.isEmpty()) Fail(QStringLiteral("no dialog opened from the log's row"));
    });
}

void TPageScreenshot::DialogOpened(QDialog* dialog) {
    m_openDialog = dialog;
    m_dialogSeen = true;
    if (!m_pasted.isNull()) {
        QGuiApplication::clipboard()->setText(m_pasted);
        QTimer::singleShot(300, this, [this] {
            if (!m_openDialog) return;
            QWidget* target = m_openDialog->focusWidget() ? m_openDialog->focusWidget() : m_openDialog.data();
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(target, &paste);
            QTimer::singleShot(300, this, &TPageScreenshot::TakeDialog);
        });
        return;
    }
    const QString caption = ParseDialog(m_dialog).Caption;
    QStringList captions;
    // No caption: the dialog as it opens.
    bool found = caption.isEmpty();
    for (QTabWidget* pages : dialog->findChildren<QTabWidget*>())
        for (int i = 0; i < pages->count(); ++i) {
            captions << pages->tabText(i);
            if (!found && pages->tabText(i) == caption) {
                pages->setCurrentIndex(i);
                found = true;
            }
        }
    if (!found) {
        dialog->reject();
        Fail(QStringLiteral("no page \"%1\" in the dialog; its pages are: %2")
                 .arg(caption, captions.join(QStringLiteral(", "))));
        return;
    }
    if (ParseDialog(m_dialog).Kind->ToLastPage) {
        WalkToLastPage();
        return;
    }
    QTimer::singleShot(300, this, &TPageScreenshot::TakeDialog);
}

void TPageScreenshot::WalkToLastPage() {
    auto* pages =
        m_openDialog ? m_openDialog->findChild<QStackedWidget*>(QStringLiteral("pcPages")) : nullptr;
    auto* next = m_openDialog ? m_openDialog->findChild<QPushButton*>(QStringLiteral("btnNext")) : nullptr;
    if (!pages || !next) {
        if (m_openDialog) m_openDialog->reject();
        Fail(QStringLiteral("the dialog is no wizard"));
        return;
    }
    if (pages->currentIndex() == pages->count() - 1) {
        QTimer::singleShot(300, this, &TPageScreenshot::TakeDialog);
        return;
    }
    // A page that waits has its button off until it goes on by itself.
    if (next->isEnabled()) next->click();
    QTimer::singleShot(100, this, &TPageScreenshot::WalkToLastPage);
}

void TPageScreenshot::TakeDialog() {
    // The pointer is a QPointer and turns null if the dialog was destroyed during the wait.
    if (!m_openDialog) {
        Fail(QStringLiteral("the dialog closed before it was drawn"));
        return;
    }
    const QPixmap image = m_openDialog->grab();
    // Closed without saving: the screenshot changes nothing.
    m_openDialog->reject();
    if (!Save(image)) return;
    // The dialog's own loop ends first.
    QTimer::singleShot(0, this, [this] { emit Finished(0); });
}

void TPageScreenshot::OpenMap() {
    TMapPanel* maps = m_window.MapPanel();
    if (maps->List()->count() == 0 && !maps->ReloadList()) {
        Fail(QStringLiteral("the service gave no map list"));
        return;
    }
    // As the operator meets it: the map page in the window at its size, then the map chosen from
    // the list; the map panel lays it out as it does on a screen.
    m_window.setAttribute(Qt::WA_DontShowOnScreen);
    m_window.show();
    m_window.Tabs()->setCurrentWidget(maps);
    QTimer::singleShot(300, this, [this, maps] {
        QStringList names;
        qint32 id = 0;
        for (const MapWire::TMapListRow& row : maps->List()->Rows()) {
            names << row.Name;
            if (row.Name == m_map) id = row.Id;
        }
        if (id == 0) {
            Fail(QStringLiteral("no map \"%1\"; the maps are: %2")
                     .arg(m_map, names.join(QStringLiteral(", "))));
            return;
        }
        maps->List()->SelectId(id);
        emit maps->List()->activated(maps->List()->currentIndex());
        if (maps->MapName() != m_map) {
            Fail(QStringLiteral("the map \"%1\" did not open").arg(m_map));
            return;
        }
        QTimer::singleShot(300, this, &TPageScreenshot::TakeMap);
    });
}

void TPageScreenshot::TakeMap() {
    const QPixmap image = m_window.grab();
    if (!Save(image)) return;
    emit Finished(0);
}

bool TPageScreenshot::Save(const QPixmap& image) {
    // The result is not tested here: if the folder cannot be made, the save below fails and
    // reports it.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    if (image.isNull() || !image.save(m_fileName, "PNG")) {
        Fail(QStringLiteral("could not write %1").arg(m_fileName));
        return false;
    }
    // From here the time-out can no longer turn a written file into a failure while Finished is
    // still pending.
    m_timeout.stop();
    return true;
}

void TPageScreenshot::Fail(const QString& error) {
    m_done = true;
    m_timeout.stop();
    // Stored before the signal, so a receiver can read Error() at once.
    m_error = error;
    emit Finished(1);
}
