#include "schedules/DoorSchedule.h"

#include "core/DateTime.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "plugin/ClientObjects.h"
#include "plugin/Clock.h"
#include "plugin/SoyalAccess.h"
#include "ui/GridView.h"

#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Less than a second apart: the same minute as the table stores it.
bool SameMoment(TDateTime a, TDateTime b) {
    // A TDateTime counts days as a floating-point number, so times that should be equal can differ
    // in the last digits. The difference is turned into milliseconds, and anything under 500
    // passes as equal.
    return std::fabs(a - b) * DateTimeUtil::MSecsPerDay < 500;
}

// The seconds and milliseconds of a time go; a period starts and ends on whole minutes.
Variant WholeMinutes(const Variant& value) {
    // An empty or invalid time goes back as it came, so a period without an end stays without one.
    // Otherwise the time is cut, not rounded: 08:30:59 becomes 08:30.
    if (value.IsEmpty()) return value;
    const QDateTime t = DateTimeUtil::ToQDateTime(value.ToDateTime());
    if (!t.isValid()) return value;
    const QTime time = t.time();
    return Variant::FromDateTime(
        DateTimeUtil::FromQDateTime(QDateTime(t.date(), QTime(time.hour(), time.minute()))));
}

} // namespace

TDLGDoorSchedule::TDLGDoorSchedule(TClientNode* door, QWidget* parent)
    : TDialogBase(parent), m_door(door), m_tvSchedule(Named<TGridView>(this, "tvSchedule")),
      m_btnNew(Named<QPushButton>(this, "btnNewSchedule", tr("Uue graafiku lisamiseks vajuta siia"))) {
    setObjectName(QStringLiteral("DLGDoorSchedule"));
    setWindowTitle(tr("Uste graafikud"));

    m_cmtSchedule.SetTableName(WireNames::Table::Schedule);
    const struct {
        const char* Name;
        TFieldType Type;
        const char* Label;
    } fields[] = {{"USER_ID", TFieldType::Int64, ""},
                  {"ID", TFieldType::Integer, ""},
                  {"DOOR_ID", TFieldType::Integer, QT_TR_NOOP("Uks")},
                  {"ZONE_TYPE", TFieldType::Integer, QT_TR_NOOP("Režiim")},
                  {"START_TIME", TFieldType::DateTime, QT_TR_NOOP("Algus")},
                  {"END_TIME", TFieldType::DateTime, QT_TR_NOOP("Lõpp")},
                  {"DESCRIPTION", TFieldType::String, QT_TR_NOOP("Kirjeldus")}};
    for (const auto& f : fields) {
        m_cmtSchedule.AddField(QString::fromLatin1(f.Name), f.Type);
        if (*f.Label) m_cmtSchedule.SetFieldLabel(QString::fromLatin1(f.Name), tr(f.Label));
    }
    m_cmtSchedule.SetKeyFields({QStringLiteral("USER_ID"), QStringLiteral("ID")});
    m_cmtSchedule.SetParam(QStringLiteral("USER_ID"), Variant::Null());
    m_cmtSchedule.SetParam(QStringLiteral("ID"), Variant::Null());
    m_cmtSchedule.SetParam(QStringLiteral("FILTER"), Variant::Null());
    m_cmtSchedule.AfterInsert = [this](TMemTable& t) {
        if (m_door) t.SetValue(QStringLiteral("DOOR_ID"), m_door->Id());
        if (TSoyalAccess* plugin = SoyalAccess())
            t.SetValue(QStringLiteral("USER_ID"), Variant(plugin->Client()->CurrentUser().UserId));
        t.SetValue(QStringLiteral("START_TIME"), Variant::FromDateTime(PluginClock::Now()));
        t.SetValue(QStringLiteral("ZONE_TYPE"), ZoneOpening);
    };
    m_cmtSchedule.BeforePost = [](TMemTable& t) {
        for (const char* name : {"START_TIME", "END_TIME"}) {
            const QString field = QString::fromLatin1(name);
            t.SetValue(field, WholeMinutes(t.Value(field)));
        }
    };
    if (TSoyalAccess* plugin = SoyalAccess()) m_cmtSchedule.SetProtocolLink(&plugin->ProtocolLink());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_btnNew);
    layout->addWidget(m_tvSchedule);
    m_tvSchedule->SetTable(&m_cmtSchedule);
    m_tvSchedule->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char* hidden : {"USER_ID", "ID"})
        m_tvSchedule->SetColumnVisible(QString::fromLatin1(hidden), false);
    TGridColumn& doors = m_tvSchedule->Column(QStringLiteral("DOOR_ID"));
    doors.Editor = TGridEditor::Combo;
    doors.Combo.Name = QStringLiteral("erDoor");
    // The container's door list: every door node, in list order, refilled on its drop-down.
    doors.OnInitPopup = [](TImageComboItems& items) {
        items.Items.clear();
        if (TSoyalAccess* plugin = SoyalAccess())
            plugin->SysObjects().ForEach<TClientNode>([&](TClientNode* n) {
                if (n->IsDoorNode()) items.Items.append({n->Id(), n->Name()});
            });
    };
    TGridColumn& type = m_tvSchedule->Column(QStringLiteral("ZONE_TYPE"));
    type.Editor = TGridEditor::Combo;
    type.Combo = {QStringLiteral("colTYPE"), {{ZoneOpening, tr("Avamine")}, {ZoneClosing, tr("Sulgemine")}}};
    for (const char* stamp : {"START_TIME", "END_TIME"})
        m_tvSchedule->Column(QString::fromLatin1(stamp)).Editor = TGridEditor::DateTime;
    m_tvSchedule->horizontalHeader()->setStretchLastSection(true);
    connect(m_btnNew, &QPushButton::clicked, this, Reported([this] { m_tvSchedule->AppendRecord(); }));

    AddOkCancel(this, layout, "btnOk", "btnCancel", tr("Ok"));
    SetFirstField(m_tvSchedule);
    resize(720, 360);
}

TDLGDoorSchedule::~TDLGDoorSchedule() = default;

bool TDLGDoorSchedule::IsCloseForToday(int zoneType, TDateTime start, TDateTime end) {
    const TDateTime today = PluginClock::Today();
    return zoneType == ZoneClosing && SameMoment(start, today) &&
           SameMoment(end, today + 1 - DateTimeUtil::EncodeTime(0, 1));
}

void TDLGDoorSchedule::LoadSchedule() {
    if (TSoyalAccess* plugin = SoyalAccess()) {
        m_cmtSchedule.SetProtocolLink(&plugin->ProtocolLink());
        m_cmtSchedule.SetParam(QStringLiteral("USER_ID"), Variant(plugin->Client()->CurrentUser().UserId));
    }
    if (m_cmtSchedule.Active()) m_cmtSchedule.Close();
    m_cmtSchedule.Load();
    m_tvSchedule->InitPopup(QStringLiteral("DOOR_ID"));
    if (m_door) {
        const qint32 id = m_door->Id();
        const int doorField = m_cmtSchedule.FieldIndex(QStringLiteral("DOOR_ID"));
        m_cmtSchedule.SetFilter([id, doorField](const TMemTable& t, int row) {
            const Variant door = t.RowValue(row, doorField);
            return !door.IsEmpty() && door.ToInt() == id;
        });
        setWindowTitle(tr("Uste graafikud") + QStringLiteral(" - ") + m_door->Name());
    }
    m_tvSchedule->Refresh();
    // The times on one line, the doors' names whole; the description takes what is left.
    m_tvSchedule->setWordWrap(false);
    m_tvSchedule->resizeColumnsToContents();
    m_tvSchedule->setColumnWidth(
        m_cmtSchedule.FieldIndex(QStringLiteral("DOOR_ID")),
        std::max(140, m_tvSchedule->columnWidth(m_cmtSchedule.FieldIndex(QStringLiteral("DOOR_ID")))));
}

bool TDLGDoorSchedule::Show() {
    LoadSchedule();
    return Execute();
}

void TDLGDoorSchedule::CloseQuery() {
    // A cell still being edited has to reach the table first, or its last text would be missing
    // from what is applied.
    m_tvSchedule->PostEditor();
    m_cmtSchedule.ApplyUpdates();
}

void TDLGDoorSchedule::reject() {
    // Drops the pending edits before the dialog closes; a table that was never loaded has nothing
    // to roll back.
    if (m_cmtSchedule.Active()) m_cmtSchedule.Rollback();
    TDialogBase::reject();
}

void TDLGDoorSchedule::CloseForToday() {
    LoadSchedule();
    const TDateTime today = PluginClock::Today();
    QString user;
    if (TSoyalAccess* plugin = SoyalAccess()) user = plugin->Client()->CurrentUser().Login;
    m_cmtSchedule.Append();
    m_cmtSchedule.SetValue(QStringLiteral("START_TIME"), Variant::FromDateTime(today));
    m_cmtSchedule.SetValue(QStringLiteral("END_TIME"),
                           Variant::FromDateTime(today + 1 - DateTimeUtil::EncodeTime(0, 1)));
    m_cmtSchedule.SetValue(QStringLiteral("ZONE_TYPE"), ZoneClosing);
    m_cmtSchedule.SetValue(QStringLiteral("DESCRIPTION"), tr("Suletud päevaks %1 poolt").arg(user));
    m_cmtSchedule.Post();
    m_cmtSchedule.ApplyUpdates();
    LoadSchedule();
}

void TDLGDoorSchedule::RemoveCloseForToday() {
    LoadSchedule();
    bool deleted = false;
    m_cmtSchedule.First();
    while (!m_cmtSchedule.Eof()) {
        const Variant start = m_cmtSchedule.Value(QStringLiteral("START_TIME"));
        const Variant end = m_cmtSchedule.Value(QStringLiteral("END_TIME"));
        const Variant zone = m_cmtSchedule.Value(QStringLiteral("ZONE_TYPE"));
        // All three values are tested before conversion, as a row may lack an end or a type.
        if (!start.IsEmpty() && !end.IsEmpty() && !zone.IsEmpty() &&
            IsCloseForToday(zone.ToInt(), start.ToDateTime(), end.ToDateTime())) {
            // The cursor moves to the next row; after the last one, back to a row already passed.
            m_cmtSchedule.Delete();
            deleted = true;
            // Calling Next here would skip the row that moved up. With rows match, other, match:
            // the first is deleted, the other is passed, the third is deleted, the cursor falls
            // back on the other, which fails the test again, and Next reaches the end.
            continue;
        }
        m_cmtSchedule.Next();
    }
    if (deleted) {
        // The deletions so far are only in the table; one call sends them all, duplicates of
        // today's closing included.
        m_cmtSchedule.ApplyUpdates();
        LoadSchedule();
    } else {
        m_cmtSchedule.Rollback();
    }
}
