/*
 * Edits one door record of a group: fourteen times of day, the holiday flag and a 64-bit mask of
 * floors. The constructor copies the record and shows it through ShowValues; ReadValue lays the
 * widgets' values over that copy. A chosen template goes through ShowValues as well and a saved
 * one comes from CurrentValues, so records and templates share one path each way. The floors are
 * held in m_floors, not in the check marks. Item i of the template combo must stay entry i of
 * m_templates, a pairing that refilling, saving and deleting keep up.
 */
#include "schedules/GroupDoorEditor.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "model/SoyalConst.h"
#include "plugin/SoyalAccess.h"
#include "ui/Bars.h"
#include "ui/VeskoraClient.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int MinutesPerDay = 24 * 60;

// The order is that of the record's intervals: two entries a day, Monday first. Moving a name here
// would attach a day's object name to another day's time.
const char* const TimeNames[14] = {"teMonday1",    "teMonday2",   "teTuesday1",  "teTuesday2", "teWednesday1",
                                   "teWednesday2", "teThursday1", "teThursday2", "teFriday1",  "teFriday2",
                                   "teSaturday1",  "teSaturday2", "teSunday1",   "teSunday2"};

// The strings are only marked for translation here; tr() looks them up in the constructor. The
// context has to equal the class name, or that lookup finds nothing.
const char* const DayCaptions[7] = {QT_TRANSLATE_NOOP("TDLGGroupDoorEditor", "Esmaspäev"),
                                    QT_TRANSLATE_NOOP("TDLGGroupDoorEditor", "Teisipäev"),
                                    QT_TRANSLATE_NOOP("TDLGGroupDoorEditor", "Kolmapäev"),
                                    QT_TRANSLATE_NOOP("TDLGGroupDoorEditor", "Neljapäev"),
                                    QT_TRANSLATE_NOOP("TDLGGroupDoorEditor", "Reede"),
                                    QT_TRANSLATE_NOOP("TDLGGroupDoorEditor", "Laupäev"),
                                    QT_TRANSLATE_NOOP("TDLGGroupDoorEditor", "Pühapäev")};

TQueryResult RunQuery(const QString& name, const QList<Variant>& params) {
    TBufferProtocol reply = SoyalAccess()->Commander().Query(name, params);
    return TQueryResult::Read(reply);
}

} // namespace

// Drops the whole days and rounds the rest to the minute: 0.5 gives 720 minutes, 12:00. A value
// less than half a minute before midnight would round to 1440, and QTime(24, 0) is invalid, so the
// result is capped at 1439, 23:59.
QTime TimeOfDay(TDateTime value) {
    const double fraction = value - std::floor(value);
    const int minutes = std::min(MinutesPerDay - 1, int(std::lround(fraction * MinutesPerDay)));
    return QTime(minutes / 60, minutes % 60);
}

// Seconds are left out: 23:59 gives 1439 / 1440. TimeOfDay rounds that back to minute 1439, so a
// time in whole minutes survives the trip both ways.
TDateTime DayFraction(const QTime& time) {
    return double(time.hour() * 60 + time.minute()) / MinutesPerDay;
}

// The handler runs before the base class opens the list, so the popup shows the items just
// fetched. When the handler fails, the list stays closed.
void TDropDownComboBox::showPopup() {
    if (OnDropDown && !ReportFailures(OnDropDown)) return;
    QComboBox::showPopup();
}

TDLGGroupDoorEditor::TDLGGroupDoorEditor(const TGroupDoor& door, QWidget* parent)
    : TValueDialog<TGroupDoor>(parent), m_door(door),
      cbOnHolydays(Named<QCheckBox>(this, "cbOnHolydays", tr("Kehtib ka pühade ajal"))),
      btnClearTimezone(Named<QPushButton>(this, "btnClearTimezone", tr("Ajatsoon tühjaks"))),
      clFloors(Named<QListWidget>(this, "clFloors")),
      btnAllFloors(Named<QPushButton>(this, "btnAllFloors", tr("Kõik korrused"))),
      lblNoteFloorsChanged(
          Named<QLabel>(this, "lblNoteFloorsChanged",
                        tr("Märkus! Peale selle seade muutmist tuleb kasutajad uuesti laadida."))),
      cbxTimezoneTemplate(Named<TDropDownComboBox>(this, "cbxTimezoneTemplate")),
      btnSaveTemplate(Named<QPushButton>(this, "btnSaveTemplate", tr("Salvesta"))),
      btnDeleteTemplate(Named<QPushButton>(this, "btnDeleteTemplate", tr("Kustuta"))) {
    setObjectName(QStringLiteral("DLGGroupDoorEditor"));
    IVeskoraClient* host = HostClient();
    const auto* node =
        host ? dynamic_cast<const TCustomNode*>(host->SysObjects().FindById(door.DoorId)) : nullptr;
    // A missing host, an unknown id and an object that is not a TCustomNode all end here, before
    // node is used for the title and the floors note.
    if (!node) throw EBugCheckError(QStringLiteral("Bugcheck: door lookup fails!"));
    setWindowTitle(node->Name());
    m_floorsNote = PropertiesKindOf(node->NodeType()) == TPropertiesKind::Ar725E;
    // The service refuses the changes to accounts below their right; they are not offered then.
    const TBarRight change{TAccessInfo::Kind::Query, SoyalAccess()->ComponentId(),
                           WireNames::Query::AddGroupDoorTemplate.data()};
    // Asked once, when the dialog is built; UpdateTemplateButtons combines the answer with the
    // combo's selection later.
    m_mayChangeTemplates = SoyalAccess()->Grants(change);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    layout->addLayout(top);

    auto* timesColumn = new QVBoxLayout();
    top->addLayout(timesColumn);
    auto* timesCaption = new QLabel(tr("Ajatsoon:"), this);
    timesColumn->addWidget(timesCaption);
    auto* grid = new QGridLayout();
    timesColumn->addLayout(grid);
    // Even entries are a day's first time and also add its caption; odd ones are the second time.
    // Entry 5, teWednesday2, lands in row 2, column 2.
    for (int i = 0; i < 14; ++i) {
        QTimeEdit* edit = Named<QTimeEdit>(this, TimeNames[i]);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        m_times[size_t(i)] = edit;
        const int day = i / 2;
        if (i % 2 == 0) grid->addWidget(new QLabel(tr(DayCaptions[day]), this), day, 0);
        grid->addWidget(edit, day, 1 + i % 2);
    }
    timesCaption->setBuddy(m_times[0]);
    GiveMnemonic(timesCaption);
    timesColumn->addWidget(cbOnHolydays);
    timesColumn->addWidget(btnClearTimezone);
    timesColumn->addStretch();

    auto* floorsColumn = new QVBoxLayout();
    top->addLayout(floorsColumn);
    auto* floorsCaption = new QLabel(tr("Korrused:"), this);
    floorsCaption->setBuddy(clFloors);
    GiveMnemonic(floorsCaption);
    floorsColumn->addWidget(floorsCaption);
    // Five columns of floors, filled row by row.
    clFloors->setFlow(QListView::LeftToRight);
    clFloors->setWrapping(true);
    clFloors->setResizeMode(QListView::Adjust);
    clFloors->setGridSize(QSize(56, 22));
    clFloors->setMinimumWidth(5 * 56 + 24);
    // Row r of the list stands for bit r of the mask, so floor 1 is bit 0. The rows must therefore
    // stay in this order. Setting a check state is also what gives an item its check box.
    for (int floor = 1; floor <= FloorCount; ++floor) {
        auto* item = new QListWidgetItem(QStringLiteral("%1.").arg(floor), clFloors);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    floorsColumn->addWidget(clFloors);
    floorsColumn->addWidget(btnAllFloors);
    lblNoteFloorsChanged->setWordWrap(true);
    lblNoteFloorsChanged->hide();
    floorsColumn->addWidget(lblNoteFloorsChanged);

    auto* templates = new QHBoxLayout();
    layout->addLayout(templates);
    auto* templateCaption = new QLabel(tr("Mall:"), this);
    templateCaption->setBuddy(cbxTimezoneTemplate);
    GiveMnemonic(templateCaption);
    templates->addWidget(templateCaption);
    cbxTimezoneTemplate->setEditable(false);
    cbxTimezoneTemplate->setMinimumContentsLength(20);
    templates->addWidget(cbxTimezoneTemplate, 1);
    templates->addWidget(btnSaveTemplate);
    templates->addWidget(btnDeleteTemplate);

    AddOkCancel(this, layout, "btOk", "Button2", tr("OK"));
    SetFirstField(m_times[0]);

    ShowValues(door.Floors, door.ValidOnHolidays, door.Intervals);
    // Taken after ShowValues has filled m_floors. The FloorChanged call inside ShowValues still
    // compared with the initial 0, so the note is worked out once more below.
    m_openedFloors = m_floors;
    FloorChanged();
    UpdateTemplateButtons();

    connect(btnClearTimezone, &QPushButton::clicked, this, Reported([this] { ClearTimezone(); }));
    connect(btnAllFloors, &QPushButton::clicked, this, Reported([this] { SetFloorsMask(AllFloorsMask); }));
    connect(clFloors, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_showingFloors) return;
        // Ticking floor 3, row 2, sets bit value 4 and leaves the other bits alone. The 1 has to
        // be 64 bits wide, as rows go up to 61.
        const qint64 bit = qint64(1) << clFloors->row(item);
        m_floors = item->checkState() == Qt::Checked ? (m_floors | bit) : (m_floors & ~bit);
        FloorChanged();
    });
    cbxTimezoneTemplate->OnDropDown = [this] { RefillTemplates(); };
    // QComboBox emits activated for the user's choice, not for setCurrentIndex, so the index
    // changes made in the template methods do not come back here.
    connect(cbxTimezoneTemplate, &QComboBox::activated, this,
            [this](int index) { ReportFailures([&] { ChooseTemplate(index); }); });
    connect(btnSaveTemplate, &QPushButton::clicked, this, Reported([this] { SaveTemplate(); }));
    connect(btnDeleteTemplate, &QPushButton::clicked, this, Reported([this] { DeleteTemplate(); }));
}

TDLGGroupDoorEditor::~TDLGGroupDoorEditor() = default;

void TDLGGroupDoorEditor::ShowValues(qint64 floors, bool validOnHolidays,
                                     const std::array<TDateTime, 14>& times) {
    for (int i = 0; i < 14; ++i)
        m_times[size_t(i)]->setTime(TimeOfDay(times[size_t(i)]));
    cbOnHolydays->setChecked(validOnHolidays);
    SetFloorsMask(floors);
}

// AllFloorsMask has bits 0 to 62 while the list has rows for 0 to 61: after "Kõik korrused" bit 62
// is set with no row to show it. Unticking a floor later clears that floor's bit alone.
void TDLGGroupDoorEditor::SetFloorsMask(qint64 mask) {
    // The mask is kept as given: bits beyond the list's floors stay as they came.
    m_floors = mask;
    // setCheckState emits itemChanged; the flag stops the handler from reworking the mask and the
    // note for every row in the loop.
    m_showingFloors = true;
    for (int i = 0; i < FloorCount; ++i)
        clFloors->item(i)->setCheckState((mask >> i) & 1 ? Qt::Checked : Qt::Unchecked);
    m_showingFloors = false;
    FloorChanged();
}

// Compares with the floors the dialog opened with, so the note disappears again when the operator
// returns to them.
void TDLGGroupDoorEditor::FloorChanged() {
    lblNoteFloorsChanged->setVisible(m_floorsNote && m_floors != m_openedFloors);
}

void TDLGGroupDoorEditor::ClearTimezone() {
    for (QTimeEdit* edit : m_times)
        edit->setTime(QTime(0, 0));
}

TGroupDoorTemplate TDLGGroupDoorEditor::CurrentValues(const QString& name) const {
    TGroupDoorTemplate t;
    t.Name = name;
    t.Floors = m_floors;
    for (int i = 0; i < 14; ++i)
        t.Times[size_t(i)] = DayFraction(m_times[size_t(i)]->time());
    t.ValidOnHolidays = cbOnHolydays->isChecked();
    return t;
}

// Starting from the copy of the opened record keeps the fields the dialog does not show, such as
// EntryId and DoorId. The template's name plays no part here, hence the empty one.
TGroupDoor TDLGGroupDoorEditor::ReadValue() const {
    TGroupDoor door = m_door;
    const TGroupDoorTemplate values = CurrentValues({});
    door.Floors = values.Floors;
    door.ValidOnHolidays = values.ValidOnHolidays;
    door.Intervals = values.Times;
    return door;
}

void TDLGGroupDoorEditor::UpdateTemplateButtons() {
    btnSaveTemplate->setEnabled(m_mayChangeTemplates);
    btnDeleteTemplate->setEnabled(m_mayChangeTemplates && cbxTimezoneTemplate->currentIndex() >= 0);
}

// Both lists are emptied before the query, so if it fails no old template is left to choose or
// delete.
void TDLGGroupDoorEditor::RefillTemplates() {
    cbxTimezoneTemplate->clear();
    m_templates.clear();
    UpdateTemplateButtons();
    const TQueryResult result =
        RunQuery(WireNames::Query::ListGroupDoorTemplates, TListGroupDoorTemplatesQuery{}.Params());
    for (int row = 0; row < result.Rows; ++row) {
        m_templates.push_back(TGroupDoorTemplate::FromRow(result, row));
        cbxTimezoneTemplate->addItem(m_templates.back().Name);
    }
    // A combo selects the first item added to an empty one by itself. Without this reset a
    // template would look chosen although its values were not shown.
    cbxTimezoneTemplate->setCurrentIndex(-1);
    UpdateTemplateButtons();
}

void TDLGGroupDoorEditor::ChooseTemplate(int index) {
    cbxTimezoneTemplate->setCurrentIndex(index);
    UpdateTemplateButtons();
    // An index outside m_templates leaves the times, floors and holiday flag as they are.
    if (index < 0 || index >= int(m_templates.size())) return;
    const TGroupDoorTemplate& t = m_templates[size_t(index)];
    ShowValues(t.Floors, t.ValidOnHolidays, t.Times);
}

// The query goes out before the local lists change, so if it throws, the combo does not offer a
// template that was not sent. The values come from the widgets, including edits not yet confirmed
// with OK.
void TDLGGroupDoorEditor::SaveTemplate() {
    QString name;
    if (!HostClient()->InputQuery(tr("Uus ukse mall"), tr("Nimetus"), name)) return;
    const TGroupDoorTemplate t = CurrentValues(name);
    // No result is expected of the two changes; their reply is not read.
    SoyalAccess()->Commander().Query(WireNames::Query::AddGroupDoorTemplate, t.AddParams());
    m_templates.push_back(t);
    cbxTimezoneTemplate->addItem(t.Name);
    cbxTimezoneTemplate->setCurrentIndex(cbxTimezoneTemplate->count() - 1);
    UpdateTemplateButtons();
}

void TDLGGroupDoorEditor::DeleteTemplate() {
    const int index = cbxTimezoneTemplate->currentIndex();
    if (index < 0) return;
    // The template is removed by its name, so the text must be read while the item is still in the
    // combo.
    SoyalAccess()->Commander().Query(
        WireNames::Query::RemoveGroupDoorTemplate,
        TRemoveGroupDoorTemplateQuery{cbxTimezoneTemplate->currentText()}.Params());
    if (index < int(m_templates.size())) m_templates.erase(m_templates.begin() + index);
    cbxTimezoneTemplate->removeItem(index);
    // After removeItem the combo may move on to a neighbour; clearing the selection keeps a second
    // click from deleting that one too.
    cbxTimezoneTemplate->setCurrentIndex(-1);
    UpdateTemplateButtons();
}
