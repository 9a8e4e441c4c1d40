/*
 * Runs the map page: the list of maps, the panel that draws the open one, and beside it the link
 * box and the doors. Commands to the service go through Execute, and m_mapId, m_mapRevision and
 * m_mapName describe the open map, with id 0 for one not stored yet. AskUnsaved comes before
 * another map is opened or created. Alarms take a path of their own: ObjectOf queues the door,
 * FollowAlarms finds its map in a later turn of the event loop, and FollowAlarm opens that map or
 * leaves a notice. ClearForShutdown must run before the plug-ins are unloaded.
 */
#include "MapPanel.h"

#include "HostLog.h"
#include "MapDoorList.h"
#include "MapList.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace C = WireNames::Command;

namespace {

// Each name serves three times: as the bar's object name, as its key in the host, and as the Bar
// of the item rows. An item whose Bar matches no tool bar on the page is not placed.
constexpr const char* DrawingBar = "Toolbars.Drawing";
constexpr const char* ToolsBar = "Toolbars.DrawingTools";
constexpr const char* PanelBar = "Toolbars.PanelActions";

// Empty maps open at this size (document units).
constexpr qint64 NewMapWidth = 1200ll * MapFile::UnitsPerPixel;
constexpr qint64 NewMapHeight = 800ll * MapFile::UnitsPerPixel;

// The map's bars; plug-ins add their items to them by these names.
struct TBarRow {
    const char* Name;
    // Source text only: QT_TRANSLATE_NOOP marks it for translation, and the constructor translates
    // it with tr.
    const char* Caption;
};
// The constructor picks these by index, entry 2 for the upper row and entries 0 and 1 for the
// lower, so a change of order here moves the bars.
const TBarRow MapBars[] = {
    {DrawingBar, QT_TRANSLATE_NOOP("TMapPanel", "Joonistamine")},
    {ToolsBar, QT_TRANSLATE_NOOP("TMapPanel", "Joonistusvahendid")},
    {PanelBar, QT_TRANSLATE_NOOP("TMapPanel", "Paneeli toimingud")},
};

// The items that only make sense while the map is being drawn.
const char* const DesignOnly[] = {"bbMapSave", "bbMapFloorPlan", "bbMapDeleteControl", "bbMapSelectTool"};

} // namespace

// The page's items as a table. Command names the service command an item depends on; the zoom
// items have none, since they act on the panel alone. The constructor walks the rows in order, so
// items of one bar appear there in the order written here.
struct TMapPanelRows {
    using R = TBarItemRow<TMapPanel>;
    static constexpr R Rows[] = {
        {.Name = "bbMapDesignMode",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Kujundusrežiim"),
         .Hint = QT_TRANSLATE_NOOP("TMapPanel", "Kaardi joonistamine ja muutmine"),
         .Handler = &TMapPanel::bbDesignModeClick,
         .Command = "MapStore",
         .Kind = TBarItemKind::Check,
         .Bar = DrawingBar},
        {.Name = "bbMapSave",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Salvesta kaart"),
         .Handler = &TMapPanel::bbSaveMapClick,
         .Command = "MapStore",
         .Bar = DrawingBar},
        {.Name = "bbMapFloorPlan",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Vali korruseplaan..."),
         .Hint = QT_TRANSLATE_NOOP("TMapPanel", "Kaardi taustapilt (PNG, JPEG või SVG)"),
         .Handler = &TMapPanel::bbFloorPlanClick,
         .Command = "MapStore",
         .Bar = DrawingBar},
        {.Name = "bbMapDeleteControl",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Kustuta objekt"),
         .BeginGroup = true,
         .Handler = &TMapPanel::bbDeleteControlClick,
         .Command = "MapStore",
         .Bar = DrawingBar},
        {.Name = "bbMapSelectTool",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Valik"),
         .Hint = QT_TRANSLATE_NOOP("TMapPanel", "Objektide valimine ja liigutamine"),
         .Handler = &TMapPanel::bbSelectToolClick,
         .Command = "MapStore",
         .Bar = ToolsBar},
        {.Name = "bbMapNew",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Uus kaart..."),
         .Handler = &TMapPanel::bbNewMapClick,
         .Command = "MapStore",
         .Bar = PanelBar},
        {.Name = "bbMapOpen",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Ava kaart"),
         .Handler = &TMapPanel::bbOpenMapClick,
         .Command = "MapLoad",
         .Bar = PanelBar},
        {.Name = "bbMapRename",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Nimeta ümber..."),
         .Handler = &TMapPanel::bbRenameMapClick,
         .Command = "MapRename",
         .Bar = PanelBar,
         .Shortcut = Qt::Key_F2,
         .ShortcutScope = "lstMaps"},
        {.Name = "bbMapDelete",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Kustuta kaart"),
         .Handler = &TMapPanel::bbDeleteMapClick,
         .Command = "MapDelete",
         .Bar = PanelBar},
        {.Name = "bbMapReload",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Värskenda nimekirja"),
         .Handler = &TMapPanel::bbReloadMapsClick,
         .Command = "MapList",
         .Bar = PanelBar,
         .Shortcut = Qt::Key_F5,
         .ShortcutScope = "MapPage"},
        {.Name = "bbMapZoomIn",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Suurenda"),
         .BeginGroup = true,
         .Handler = &TMapPanel::bbZoomInClick,
         .Bar = PanelBar},
        {.Name = "bbMapZoomOut",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Vähenda"),
         .Handler = &TMapPanel::bbZoomOutClick,
         .Bar = PanelBar},
        {.Name = "bbMapZoomFit",
         .Caption = QT_TRANSLATE_NOOP("TMapPanel", "Sobita aknasse"),
         .Handler = &TMapPanel::bbZoomFitClick,
         .Bar = PanelBar},
    };
};

// The door list connects to the panel in its own constructor, so the panel must be made first. The
// popup menu has to be in the host by now, as it is looked up once.
TMapPanel::TMapPanel(TClientHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_list(new TMapList(this)), m_panel(new TVeskoraFlexPanel(this)),
      m_items("TMapPanel"), m_doors(new TMapDoorList(m_panel, this)), m_linkLabel(new QLabel(this)),
      m_linkBox(new QComboBox(this)), m_noticeFrame(new QFrame(this)), m_notice(new QLabel(this)) {
    setObjectName(QStringLiteral("MapPage"));
    // Beside the map: in design mode the link of the chosen control, always the map's doors.
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("MapSide"));
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(4, 0, 0, 0);
    m_linkLabel->setText(tr("Seotud sõlm:"));
    m_linkLabel->setBuddy(m_linkBox);
    m_linkBox->setObjectName(QStringLiteral("cbMapLink"));
    m_linkBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_linkBox->setMinimumContentsLength(12);
    auto* doorsLabel = new QLabel(tr("Uksed:"), side);
    doorsLabel->setBuddy(m_doors);
    sideLayout->addWidget(m_linkLabel);
    sideLayout->addWidget(m_linkBox);
    sideLayout->addWidget(doorsLabel);
    sideLayout->addWidget(m_doors, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_list);
    splitter->addWidget(m_panel);
    splitter->addWidget(side);
    // Index 1 is the map: it takes the extra width when the window grows, while the list and the
    // side column keep theirs.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 900, 200});

    m_noticeFrame->setObjectName(QStringLiteral("frMapNotice"));
    m_noticeFrame->setFrameShape(QFrame::StyledPanel);
    m_notice->setObjectName(QStringLiteral("lblMapNotice"));
    m_notice->setWordWrap(true);
    auto* noticeClose = new QToolButton(m_noticeFrame);
    noticeClose->setObjectName(QStringLiteral("bbMapNoticeClose"));
    noticeClose->setText(tr("Sulge"));
    noticeClose->setToolTip(tr("Sulge teade"));
    auto* noticeLayout = new QHBoxLayout(m_noticeFrame);
    noticeLayout->setContentsMargins(6, 2, 2, 2);
    noticeLayout->addWidget(m_notice, 1);
    noticeLayout->addWidget(noticeClose);
    m_noticeFrame->setVisible(false);
    // Closing also empties the text, so Notice returns an empty string once the operator has
    // dismissed it.
    connect(noticeClose, &QToolButton::clicked, this, [this] {
        m_notice->clear();
        m_noticeFrame->setVisible(false);
    });
    // The map's bars are the page's own, so the other pages do not carry them, in two rows:
    // in one, the window's default width would hide the last of them behind the overflow.
    auto* bars = new QVBoxLayout;
    bars->setSpacing(0);
    // Makes one line of bars, pushed to the left by the stretch, and registers each bar so that
    // plug-ins can find it by name.
    const auto addRow = [this, bars, &host](std::initializer_list<const TBarRow*> row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        for (const TBarRow* b : row) {
            auto* bar = new QToolBar(this);
            bar->setObjectName(QString::fromLatin1(b->Name));
            bar->setWindowTitle(tr(b->Caption));
            line->addWidget(bar);
            host.RegisterObject(bar->objectName(), bar);
        }
        line->addStretch(1);
        bars->addLayout(line);
    };
    addRow({&MapBars[2]});
    addRow({&MapBars[0], &MapBars[1]});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bars);
    layout->addWidget(m_noticeFrame);
    layout->addWidget(splitter, 1);

    m_panel->SetHost(this);
    m_panel->NewMap(NewMapWidth, NewMapHeight);
    if (auto* popup = qobject_cast<QMenu*>(host.GetObject(QStringLiteral("Menus.Popup.MapControl"))))
        m_panel->SetControlPopup(popup);

    // Every item's handler runs inside this wrapper, so an exception from a click is shown by the
    // host and does not escape into Qt's event handling.
    m_items.Build(std::span<const TBarItemRow<TMapPanel>>(TMapPanelRows::Rows), this, this,
                  [this](const std::function<void()>& handler) {
                      try {
                          handler();
                      } catch (const Exception& e) {
                          m_host.ShowException(e);
                      }
                  });
    // The bars are found by object name among the page's children, so they must have been created
    // above before this loop.
    for (const TBarItemRow<TMapPanel>& row : TMapPanelRows::Rows) {
        auto* bar = findChild<QToolBar*>(QString::fromLatin1(row.Bar));
        if (bar) AddBarItem(bar, m_items.Item(QString::fromLatin1(row.Name)), row.BeginGroup);
    }

    connect(m_list, &TMapList::OpenRequested, this, [this](qint32 id) { OpenMap(id); });
    connect(m_panel, &TVeskoraFlexPanel::ModifiedChanged, this, &TMapPanel::UpdateItems);
    connect(m_panel, &TVeskoraFlexPanel::CurrentControlChanged, this, &TMapPanel::UpdateItems);
    connect(m_panel, &TVeskoraFlexPanel::CurrentControlChanged, this, &TMapPanel::UpdateLinkBox);
    connect(m_panel, &TVeskoraFlexPanel::DesignModeChanged, this, &TMapPanel::UpdateLinkBox);
    connect(m_panel, &TVeskoraFlexPanel::MapLoaded, this, &TMapPanel::UpdateLinkBox);
    // The activated signal comes from the operator's choice and not from setCurrentIndex, so
    // filling the box in UpdateLinkBox writes no link.
    connect(m_linkBox, &QComboBox::activated, this,
            [this](int index) { LinkCurrentControl(m_linkBox->itemData(index).toInt()); });
    // Loading is tied to an empty list: once maps are listed, later signals leave the list alone,
    // and a load that failed is tried again at the next one.
    connect(&host, &TClientHost::CommandsOffered, this, [this] {
        // The list comes with the first status that offers it.
        if (m_list->count() == 0 && m_host.CommandOffered(QString(C::MapList))) ReloadList();
        // An account that may no longer draw leaves design mode without storing anything.
        if (m_panel->DesignMode() && !MayDesign()) m_panel->SetDesignMode(false);
        UpdateItems();
    });
    connect(&host, &TClientHost::ObjectsLoaded, m_panel, &TVeskoraFlexPanel::RelinkAll);
    host.SetMaps(this);
    // The signals connected above report changes, so the first state of the items and of the link
    // box is set by hand.
    UpdateItems();
    UpdateLinkBox();
}

TMapPanel::~TMapPanel() {
    // The host was given this page in the constructor and must not keep the pointer beyond it.
    m_host.SetMaps(nullptr);
    // The panel outlives this object by a moment (it is a child): it must not call back into it.
    m_panel->disconnect(this);
    m_panel->SetHost(nullptr);
    // The panel frees its controls after the items are gone; it must tell this nothing then.
    disconnect(m_panel, nullptr, this, nullptr);
}

// The main window calls this at the start of its destructor, just before it unloads the plug-ins.
void TMapPanel::ClearForShutdown() {
    // The controls and user data may be the plug-ins' objects: they go while the plug-ins are there.
    m_panel->ClearMap();
    m_mapId = 0;
    m_mapName.clear();
}

// A missing connection is thrown like a failed command, so callers need one catch block for both.
// They must call it inside a try block or let the exception reach a caller that shows it.
QByteArray TMapPanel::Execute(const QLatin1StringView& command, const QByteArray& payload) {
    IServiceTransport* link = m_host.ServiceTransport();
    if (!link) throw EDisplayError(tr("Teenusega ühendus puudub"));
    return link->ExecuteCommand(QString(command), payload);
}

// Being offered the store command is what counts as the right to draw.
bool TMapPanel::MayDesign() const {
    return m_host.CommandOffered(QString(C::MapStore));
}

// Works in two steps whose order matters: first the offered commands decide, then the state of the
// panel takes items away. For example, with MapStore offered but design mode off, bbMapSave is
// enabled by the first step and disabled by the second. Run the other way round, the first step
// could enable it again.
void TMapPanel::UpdateItems() {
    m_items.UpdateEnabled({[this](const QString& command) { return m_host.CommandOffered(command); },
                           [](const TBarRight&) { return true; }});
    const bool design = m_panel->DesignMode();
    if (!design)
        for (const char* name : DesignOnly)
            m_items.Item(QString::fromLatin1(name))->SetItemEnabled(false);
    if (design && !m_panel->CurrentControl())
        m_items.Item(QStringLiteral("bbMapDeleteControl"))->SetItemEnabled(false);
    // Taken from the panel's actual mode, so the button springs back when a switch was refused.
    m_items.Item(QStringLiteral("bbMapDesignMode"))->SetDown(design);
}

// For use once a different map, or an empty one, has taken the place of the open map; a plain save
// does not come here.
void TMapPanel::MapChanged() {
    m_host.ForEachPlugin("DoMapChanged", [this](TVeskoraClientServicePlugin& p) { p.DoMapChanged(m_panel); });
    UpdateItems();
}

// --- what the items do ---

bool TMapPanel::ReloadList() {
    // The reply is read in full before the rows are replaced, so on failure the list keeps what it
    // showed and the result is false.
    try {
        TBufferProtocol reply(Execute(C::MapList, {}));
        m_list->SetRows(MapWire::TMapListReply::Read(reply).Rows);
        // The open map becomes the chosen row. With id 0, or a map that is not listed, this does
        // nothing and the choice kept by SetRows stands.
        m_list->SelectId(m_mapId);
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    // The list came after the page was first shown.
    if (m_firstMapWanted && isVisible()) QTimer::singleShot(0, this, &TMapPanel::OpenFirstMap);
    return true;
}

void TMapPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later visits change nothing: the first map is a matter of the first show alone.
    if (m_visited) return;
    m_visited = true;
    // The first visit shows a map rather than an empty page; a map opened or drawn by then stays.
    m_firstMapWanted = m_mapId == 0 && !m_panel->Modified();
    // Prepare may queue OpenFirstMap itself by way of ReloadList. The run queued below then finds
    // the flag already cleared and returns.
    if (m_firstMapWanted && m_list->count() == 0) Prepare();
    // After the show: the map fits the size the page is laid out at.
    QTimer::singleShot(0, this, &TMapPanel::OpenFirstMap);
}

void TMapPanel::OpenFirstMap() {
    if (!m_firstMapWanted) return;
    if (m_mapId != 0 || m_panel->Modified()) {
        m_firstMapWanted = false;
        return;
    }
    // The flag stays set while there are no rows, so that ReloadList can try again when they
    // arrive.
    if (m_list->Rows().isEmpty()) return;
    // Cleared before the attempt: a map that fails to open is not tried again at every reload of
    // the list.
    m_firstMapWanted = false;
    const qint32 chosen = m_list->CurrentId();
    OpenMap(chosen > 0 ? chosen : m_list->Rows().first().Id);
}

// Returns false for an id that is not positive, for a question answered with Cancel, and for a
// save or load that failed. The fields describing the open map change only after the load has
// succeeded.
bool TMapPanel::OpenMap(qint32 id) {
    if (id <= 0 || !AskUnsaved()) return false;
    // Read after AskUnsaved, which may save the drawing and so reload the list.
    const QString name = m_list->NameOf(id);
    // Held in a local until the panel has taken the map, so that a failed load does not pair the
    // old id with a new revision.
    qint32 revision = 0;
    try {
        TBufferProtocol payload;
        MapWire::TMapIdRequest{id}.Write(payload);
        TBufferProtocol reply(Execute(C::MapLoad, payload.Data()));
        const MapWire::TMapLoadReply loaded = MapWire::TMapLoadReply::Read(reply);
        revision = loaded.Revision;
        // The inner catch adds the map's name to an error in its contents; the outer one shows it,
        // along with errors of the command itself.
        try {
            m_panel->LoadFromBytes(loaded.Bytes);
        } catch (const Exception& e) {
            throw EDisplayError(tr("Kaarti \"%1\" ei saa avada: %2").arg(name, e.Message()));
        }
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    m_mapId = id;
    m_mapRevision = revision;
    m_mapName = name;
    m_firstMapWanted = false;
    // Needed when the map was not opened from the list, as when an alarm opens it.
    m_list->SelectId(id);
    MapChanged();
    return true;
}

bool TMapPanel::CreateMap(const QString& name) {
    // A name of nothing but spaces counts as empty, and the map is stored under the trimmed name.
    // The name is checked first, so a bad one does not raise the question about unsaved work.
    if (name.trimmed().isEmpty() || !AskUnsaved()) return false;
    m_panel->NewMap(NewMapWidth, NewMapHeight);
    m_mapId = 0;
    m_mapName = name.trimmed();
    MapChanged();
    // Stored at once, so that the map gets its id from the service and appears in the list. If
    // that fails the result is false, but the empty map stays open under its new name.
    return SaveMap();
}

bool TMapPanel::SaveMap() {
    try {
        // A drawing made on the empty map the page starts with has no name yet.
        if (m_mapName.isEmpty()) m_mapName = tr("Uus kaart");
        TBufferProtocol payload;
        // A map another has stored since it was opened is refused; what was drawn stays.
        MapWire::TMapStoreRequest{m_mapId, m_mapRevision, m_mapName, m_panel->SaveToBytes()}.Write(payload);
        TBufferProtocol reply(Execute(C::MapStore, payload.Data()));
        const MapWire::TMapStoreReply stored = MapWire::TMapStoreReply::Read(reply);
        // The reply replaces id 0 of a new map, so the next save goes to the same map. The
        // revision must follow each save too, because the next request carries it.
        m_mapId = stored.Id;
        m_mapRevision = stored.Revision;
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    // Reached only after the service has stored the map; after a failure the drawing still counts
    // as modified and AskUnsaved will ask about it.
    m_panel->SetModified(false);
    // The result is ignored: the map is stored even if the list cannot be fetched.
    ReloadList();
    return true;
}

// Works on any listed map, open or not. The reply has no use here, since a refusal arrives as an
// exception.
bool TMapPanel::RenameMap(qint32 id, const QString& name) {
    if (id <= 0 || name.trimmed().isEmpty()) return false;
    try {
        TBufferProtocol payload;
        MapWire::TMapRenameRequest{id, name.trimmed()}.Write(payload);
        Execute(C::MapRename, payload.Data());
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    // SaveMap sends m_mapName with the drawing, so a stale name here would go back to the service
    // at the next save.
    if (id == m_mapId) m_mapName = name.trimmed();
    ReloadList();
    return true;
}

// Deletes without asking; the question is put by bbDeleteMapClick.
bool TMapPanel::DeleteMap(qint32 id) {
    if (id <= 0) return false;
    try {
        TBufferProtocol payload;
        MapWire::TMapIdRequest{id}.Write(payload);
        Execute(C::MapDelete, payload.Data());
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    // The open map no longer exists at the service, so an empty one takes its place and the id
    // returns to 0. Otherwise the next save would name a deleted map.
    if (id == m_mapId) {
        m_panel->NewMap(NewMapWidth, NewMapHeight);
        m_mapId = 0;
        m_mapName.clear();
        MapChanged();
    }
    ReloadList();
    return true;
}

bool TMapPanel::SetFloorPlan(const QString& fileName) {
    if (!m_panel->DesignMode()) return false;
    try {
        TFlexPicture picture;
        // Loaded into a local picture first, so a file that fails to load leaves the map's
        // background untouched.
        picture.LoadFromFile(fileName);
        const QSizeF size = picture.Size();
        m_panel->Background().SetData(picture.Data());
        // The document takes the picture's size in document units. The cast drops fractions before
        // the multiplication: a width of 640.5 counts as 640 pixels.
        m_panel->SetDocSize(qint64(size.width()) * MapFile::UnitsPerPixel,
                            qint64(size.height()) * MapFile::UnitsPerPixel);
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    m_panel->SetModified(true);
    return true;
}

// True means the caller may go on, false that its step must be given up with the drawing left in
// place. An unmodified map passes without a question.
bool TMapPanel::AskUnsaved() {
    if (!m_panel->Modified()) return true;
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Confirmation;
    ask.Title = tr("Kaardid");
    ask.Text = tr("Kaardil \"%1\" on salvestamata muudatusi. Kas salvestada?")
                   .arg(m_mapName.isEmpty() ? tr("Uus kaart") : m_mapName);
    ask.Buttons = TaskButton::Yes | TaskButton::No | TaskButton::Cancel;
    switch (m_host.TaskDialog(ask)) {
    case TaskResult::Yes:
        // A save that fails returns false, which stops the caller's step and keeps the drawing.
        return SaveMap();
    case TaskResult::No:
        // What was drawn goes: the map comes back as the service keeps it.
        m_panel->SetModified(false);
        // A stored map is fetched again, and its revision is taken together with its bytes so that
        // the two match at the next save. A map with id 0 has nothing at the service to return to
        // and becomes empty.
        if (m_mapId > 0) {
            try {
                TBufferProtocol payload;
                MapWire::TMapIdRequest{m_mapId}.Write(payload);
                TBufferProtocol reply(Execute(C::MapLoad, payload.Data()));
                const MapWire::TMapLoadReply loaded = MapWire::TMapLoadReply::Read(reply);
                m_panel->LoadFromBytes(loaded.Bytes);
                m_mapRevision = loaded.Revision;
            } catch (const Exception& e) {
                m_host.ShowException(e);
            }
        } else {
            m_panel->NewMap(NewMapWidth, NewMapHeight);
        }
        MapChanged();
        return true;
    // Cancel, and any result other than Yes or No, leaves everything as it is.
    default:
        return false;
    }
}

// Returns whether the panel is in the mode asked for, so a request for the present mode succeeds
// at once. Entering needs the right to draw; leaving may be stopped by the question about unsaved
// changes.
bool TMapPanel::SetDesignMode(bool design) {
    if (design == m_panel->DesignMode()) return true;
    bool done = false;
    if (design) {
        if (MayDesign()) {
            m_panel->SetDesignMode(true);
            // Drawing starts with design mode: the plug-ins make ready what a control is linked to.
            PanelNotify(m_panel, QStringLiteral("DrawingStart"), m_panel);
            // Filled after the notification, because the plug-ins may only now have the objects
            // that the box offers.
            UpdateLinkBox();
            done = true;
        }
    } else if (AskUnsaved()) {
        m_panel->SetDesignMode(false);
        done = true;
    }
    // Runs after a refusal as well, so that the design button shows the mode the panel is really
    // in.
    UpdateItems();
    return done;
}

void TMapPanel::bbDesignModeClick() {
    // Toggles the panel's mode and not the button's state, which UpdateItems sets afterwards.
    SetDesignMode(!m_panel->DesignMode());
}

void TMapPanel::bbSaveMapClick() {
    SaveMap();
}

void TMapPanel::bbFloorPlanClick() {
    const QString file = m_host.OpenFileName(tr("Vali korruseplaan"),
                                             tr("Pildid (*.png *.jpg *.jpeg *.svg);;Kõik failid (*)"));
    // An empty name means that no file was chosen.
    if (!file.isEmpty()) SetFloorPlan(file);
}

void TMapPanel::bbDeleteControlClick() {
    // The same conditions under which UpdateItems leaves the item enabled.
    if (TFlexControl* control = m_panel->CurrentControl(); control && m_panel->DesignMode())
        m_panel->DeleteControl(control);
}

void TMapPanel::bbSelectToolClick() {
    // Going back to selecting means giving up the drawing that StartDrawing began.
    m_panel->CancelDrawing();
}

void TMapPanel::bbNewMapClick() {
    // The variable is both the suggestion shown and the place where the answer arrives.
    QString name = tr("Uus kaart");
    if (m_host.InputQuery(tr("Uus kaart"), tr("Kaardi nimi:"), name)) CreateMap(name);
}

void TMapPanel::bbOpenMapClick() {
    // With no map chosen the id is 0, which OpenMap turns down without a message.
    OpenMap(m_list->CurrentId());
}

void TMapPanel::bbRenameMapClick() {
    const qint32 id = m_list->CurrentId();
    if (id <= 0) return;
    QString name = m_list->NameOf(id);
    if (m_host.InputQuery(tr("Nimeta ümber"), tr("Kaardi nimi:"), name)) RenameMap(id, name);
}

void TMapPanel::bbDeleteMapClick() {
    const qint32 id = m_list->CurrentId();
    if (id <= 0) return;
    if (m_host.ShowConfirm(tr("Kas kustutada kaart \"%1\"?").arg(m_list->NameOf(id)))) DeleteMap(id);
}

void TMapPanel::bbReloadMapsClick() {
    ReloadList();
}

void TMapPanel::bbZoomInClick() {
    m_panel->ZoomIn();
}

void TMapPanel::bbZoomOutClick() {
    m_panel->ZoomOut();
}

void TMapPanel::bbZoomFitClick() {
    m_panel->ZoomToFit();
}

// --- the panel's hooks go to the plug-ins ---

bool TMapPanel::PanelNotify(TVeskoraFlexPanel*, const QString& name, QObject* data) {
    return m_host.NotifyPlugins(name, data, TClientHost::THookFailure::Show);
}

// All plug-ins share one stream, one after another. When saving, the position is moved to the end
// before each, so one that left it elsewhere cannot make the next overwrite its section. When
// loading, the position is passed on as the plug-in before left it.
void TMapPanel::PanelMapSection(TVeskoraFlexPanel* panel, TMemoryStream& stream, bool saving) {
    m_host.ForEachPlugin(
        "HandleMapSection",
        [&](TVeskoraClientServicePlugin& p) {
            // Each plug-in appends after the sections of those before it.
            if (saving) stream.SetPosition(stream.Size());
            p.HandleMapSection(panel, stream, saving);
        },
        TClientHost::THookFailure::Show);
}

void TMapPanel::PanelHover(TVeskoraFlexPanel* panel, TFlexControl* control) {
    m_host.ForEachPlugin("HandleMapHover",
                         [&](TVeskoraClientServicePlugin& p) { p.HandleMapHover(panel, control); });
}

bool TMapPanel::PanelUserDataFree(TVeskoraFlexPanel*, const QString& name, QObject* object) {
    bool freed = false;
    m_host.ForEachPlugin("HandleUserDataFree", [&](TVeskoraClientServicePlugin& p) {
        // Once a plug-in reports the object freed, the rest are not asked, as it must not be
        // handled a second time.
        if (!freed) freed = p.HandleUserDataFree(name, object);
    });
    return freed;
}

// --- the host's map calls ---

void TMapPanel::Prepare() {
    // Cheap to call repeatedly: the service is asked only while the list is empty and the command
    // is offered.
    if (m_list->count() == 0 && m_host.CommandOffered(QString(C::MapList))) ReloadList();
}

bool TMapPanel::Available() {
    // A stored map counts though none is open yet: an alarm opens the one that shows its door.
    return m_mapId > 0 || !m_panel->Controls().isEmpty() || !m_list->Rows().isEmpty();
}

QObject* TMapPanel::ObjectOf(int objectId) {
    // A door on the open map is answered at once; if several controls show it, the first is taken.
    // Otherwise the caller gets null and the search for a map goes on later by itself.
    const QList<TFlexControl*> linked = m_panel->ControlsLinkedTo(objectId);
    if (!linked.isEmpty()) return linked.first();
    // Negative ids stand for no link, and a door already waiting is not queued twice.
    if (objectId < 0 || m_pendingAlarms.contains(objectId)) return nullptr;
    // Not inside the host's batch of status records: a map loaded there would link its doors to
    // nodes half way through their update.
    m_pendingAlarms.append(objectId);
    // Only the first id in an empty queue starts the timer, and the rest join it. Calls for 5, 7
    // and 5 again leave the queue at 5 and 7 with a single run of FollowAlarms.
    if (m_pendingAlarms.size() == 1) QTimer::singleShot(0, this, &TMapPanel::FollowAlarms);
    return nullptr;
}

void TMapPanel::Show(QObject* mapObject, bool flashing) {
    auto* control = qobject_cast<TFlexControl*>(mapObject);
    // An object that is no control, or one that is not on the open map, is ignored.
    if (!control || !m_panel->Controls().contains(control)) return;
    // The first door brought into view by its alarm holds the map until the alarm is over.
    if (flashing && !HeldAlarm()) m_heldAlarm = control;
    emit ShowRequested();
    m_panel->ShowControl(control, flashing);
}

// Works out whether the hold still applies each time it is asked: the control must exist, be on
// the open map and still be registered with the blinker. So nothing has to reset m_heldAlarm when
// an alarm ends or the map changes.
TFlexControl* TMapPanel::HeldAlarm() const {
    TFlexControl* held = m_heldAlarm.data();
    if (!held || !m_panel->Controls().contains(held) || !m_panel->Blinker().IsRegistered(held))
        return nullptr;
    return held;
}

void TMapPanel::FollowAlarms() {
    // Emptied before the service is called, so an alarm that arrives meanwhile finds an empty
    // queue and starts a timer of its own. The ids taken here are dropped if the service does not
    // offer the command.
    const QList<qint32> ids = std::exchange(m_pendingAlarms, {});
    if (ids.isEmpty() || !m_host.CommandOffered(QString(C::MapLinks))) return;
    QList<MapWire::TMapLinkRow> rows;
    try {
        // Asks in portions of at most MaxLinkIds. If the limit were 2, five ids would go out as 2,
        // 2 and 1, since mid stops at the end of the list.
        for (qsizetype at = 0; at < ids.size(); at += MapWire::TMapLinksRequest::MaxLinkIds) {
            TBufferProtocol payload;
            MapWire::TMapLinksRequest{ids.mid(at, MapWire::TMapLinksRequest::MaxLinkIds)}.Write(payload);
            TBufferProtocol reply(Execute(C::MapLinks, payload.Data()));
            rows += MapWire::TMapLinksReply::Read(reply).Rows;
        }
    } catch (const Exception& e) {
        // The operator asked for nothing: the door still shows in the network tree and the log.
        qCWarning(lcHost).noquote() << "The maps of doors in alarm were not found:" << e.Message();
        // Rows from earlier portions are dropped as well, and the ids are not queued again.
        return;
    }
    for (const qint32 id : ids) {
        // Opened meanwhile by an alarm before it, the door brought itself into view.
        if (!m_panel->ControlsLinkedTo(id).isEmpty()) continue;
        // A door placed on several maps is followed to the first one in the reply. One without a
        // row is on no map the service reported and is passed over.
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [id](const MapWire::TMapLinkRow& r) { return r.ObjectId == id; });
        if (row != rows.cend()) FollowAlarm(*row);
    }
}

void TMapPanel::FollowAlarm(const MapWire::TMapLinkRow& row) {
    // A map the list does not name may have been stored since it was loaded, so the list is
    // fetched once more.
    if (m_list->NameOf(row.MapId).isEmpty()) ReloadList();
    const QString mapName = m_list->NameOf(row.MapId);
    // An engineer's drawing is not thrown away, nor is the door in view given up for another.
    if (m_panel->Modified() || HeldAlarm()) {
        // The notice names the door and its map, and the open map stays.
        ShowNotice(tr("Uks „%1“ on häires kaardil „%2“.").arg(row.ControlName, mapName));
        return;
    }
    // Unsaved work was ruled out above, so AskUnsaved passes and an alarm does not bring up that
    // question.
    if (!OpenMap(row.MapId)) return;
    const QList<TFlexControl*> linked = m_panel->ControlsLinkedTo(row.ObjectId);
    // Shown as flashing, the door becomes the held one. If doors 5 and 7 are on different maps,
    // the map of 5 opens, and while 5 blinks, 7 gets only a notice.
    if (!linked.isEmpty()) Show(linked.first(), true);
}

// There is room for one notice: a new text replaces the one before it. The signal brings the page
// to the front so that it is seen.
void TMapPanel::ShowNotice(const QString& text) {
    m_notice->setText(text);
    m_noticeFrame->setVisible(true);
    emit ShowRequested();
}

QString TMapPanel::Notice() const {
    return m_notice->text();
}

void TMapPanel::UpdateLinkBox() {
    const bool design = m_panel->DesignMode();
    m_linkLabel->setVisible(design);
    m_linkBox->setVisible(design);
    auto* object = qobject_cast<IFlexMapObject*>(m_panel->CurrentControl());
    // The box is emptied and refilled from here, and none of that may look like a change made by
    // the operator.
    const QSignalBlocker quiet(m_linkBox);
    m_linkBox->clear();
    m_linkChoices.clear();
    m_linkBox->setEnabled(design && object);
    // The old entries are gone by this point, so a hidden or disabled box holds no choices from an
    // earlier control.
    if (!design || !object) return;
    object->GetLinkList(m_linkChoices);
    // The entry for no link takes index 0 and carries -1, which LinkCurrentControl passes on as
    // the link id.
    m_linkBox->addItem(tr("(sidumata)"), -1);
    for (const TFlexLinkChoice& choice : std::as_const(m_linkChoices))
        m_linkBox->addItem(choice.Name, choice.Id);
    // A control without a link property is treated as unlinked.
    const qint32 linked = object->LinkProp() ? object->LinkProp()->LinkId() : -1;
    const int index = object->LinkIndex(m_linkChoices);
    if (index >= 0) {
        // Moved by one because of the entry for no link: choice 2 of m_linkChoices is entry 3 of
        // the box.
        m_linkBox->setCurrentIndex(index + 1);
    } else if (linked >= 0) {
        // Linked to what is not offered now (no door, or gone): the link is kept and said so.
        m_linkBox->addItem(tr("Objekt %1").arg(linked), linked);
        m_linkBox->setCurrentIndex(m_linkBox->count() - 1);
    } else {
        m_linkBox->setCurrentIndex(0);
    }
}

// Acts on the control chosen on the map, in design mode only, and reports false when there is
// nothing to link. The id -1 removes the link.
bool TMapPanel::LinkCurrentControl(qint32 objectId) {
    auto* object = qobject_cast<IFlexMapObject*>(m_panel->CurrentControl());
    if (!m_panel->DesignMode() || !object || !object->LinkProp()) return false;
    object->LinkProp()->SetLinkId(objectId);
    // Marked here so that the new link counts as unsaved work.
    m_panel->SetModified(true);
    return true;
}

void TMapPanel::StartDrawing(const QString& controlClass) {
    // Enters design mode first if needed; when that is refused, no drawing starts.
    if (!m_panel->DesignMode() && !SetDesignMode(true)) return;
    m_panel->StartDrawing(controlClass);
}
