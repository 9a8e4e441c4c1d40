#include "network/NodePropertiesEditor.h"

#include "core/Exceptions.h"
#include "network/Properties716Editor.h"
#include "network/Properties721Editor.h"
#include "network/Properties725Editor.h"
#include "network/Properties829Editor.h"
#include "plugin/SecretField.h"
#include "ui/FormKit.h"
#include "ui/VeskoraClient.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

ITimezoneStdFrame::~ITimezoneStdFrame() = default;
ITimezone725Frame::~ITimezone725Frame() = default;

namespace {

// Either maker may be empty; the pages are then built without a frame.
struct TFrameMakers {
    TTimezoneStdFrameMaker Standard;
    TTimezone725FrameMaker Ar725E;
};

// A function-local static, so the makers can be set during start-up whatever the order in which
// files are initialised.
TFrameMakers& FrameMakers() {
    static TFrameMakers makers;
    return makers;
}

// The relay, delay and time-out fields of the door controllers.
QSpinBox* TimeField(QWidget* parent, const char* objectName, int maximum = 655) {
    auto* field = Named<QSpinBox>(parent, objectName);
    // The range limits typing and also clamps what setValue is given: with a maximum of 255, a
    // value of 300 would be shown, and later saved, as 255.
    field->setRange(0, maximum);
    return field;
}

} // namespace

// Replaces both makers at once. Frames that were already made stay as they are.
void SetTimezoneFrameMakers(TTimezoneStdFrameMaker standard, TTimezone725FrameMaker ar725e) {
    FrameMakers() = {std::move(standard), std::move(ar725e)};
}

// Returns null for None and for a value outside the listed kinds, so the caller has to test the
// result.
std::unique_ptr<INodePropertiesEditor> CreateNodePropertiesEditor(TPropertyEditorKind kind) {
    switch (kind) {
    case TPropertyEditorKind::E716:
        return std::make_unique<TPropertiesEditor716>();
    case TPropertyEditorKind::H721:
        return std::make_unique<TPropertiesEditor721>();
    case TPropertyEditorKind::E725:
        return std::make_unique<TPropertiesEditor725>();
    case TPropertyEditorKind::E829:
        return std::make_unique<TPropertiesEditor829>();
    case TPropertyEditorKind::None:
        break;
    }
    return nullptr;
}

// The frame goes to the caller through the reference, while the returned widget is only a view of
// it and is null when there is no frame. The container must already have a layout for the frame to
// be added to.
QWidget* MakeTimezone725Frame(QWidget* container, std::unique_ptr<ITimezone725Frame>& frame) {
    if (FrameMakers().Ar725E) frame = FrameMakers().Ar725E(container);
    if (frame) container->layout()->addWidget(frame->Widget());
    return frame ? frame->Widget() : nullptr;
}

// --- TStdTimezonePage ----------------------------------------------------------------------------

TStdTimezonePage::TStdTimezonePage(QWidget* container, const char* containerName) : m_container(container) {
    m_container->setObjectName(QString::fromLatin1(containerName));
    auto* layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a maker the frame stays null, and the other methods fall back on m_times and
    // m_flags.
    if (FrameMakers().Standard) m_frame = FrameMakers().Standard(m_container);
    if (m_frame) layout->addWidget(m_frame->Widget());
}

TStdTimezonePage::~TStdTimezonePage() = default;

// The times are kept here too, because Read returns them when there is no frame.
void TStdTimezonePage::Load(const TStdTimezone& times) {
    m_times = times;
    if (m_frame) m_frame->LoadTimes(times);
}

// With a frame the answer comes from its fields, including the operator's edits. m_times does not
// follow those edits and must not be used in that case.
TStdTimezone TStdTimezonePage::Read() const {
    return m_frame ? m_frame->ReadTimes() : m_times;
}

// Gives every day the same span. The loop clears only the page's own flags; a caller that needs
// the frame's check boxes off has to uncheck them itself, as ResetDoorPart does.
void TStdTimezonePage::Reset(TDateTime from, TDateTime to) {
    m_times = TStdTimezone::EveryDay(from, to);
    for (bool& flag : m_flags)
        flag = false;
    if (m_frame) m_frame->ResetTimes(from, to);
}

// The index is not checked; the door editor uses 0 to 2.
bool TStdTimezonePage::Checked(int index) const {
    if (m_frame) return m_frame->CheckBox(index)->isChecked();
    return m_flags[index];
}

// Written to both places, though Checked reads the frame's box when there is one. A box that
// really changes also fires the handler set by OnCheckBoxChanged.
void TStdTimezonePage::SetChecked(int index, bool value) {
    m_flags[index] = value;
    if (m_frame) m_frame->CheckBox(index)->setChecked(value);
}

// An empty caption keeps the text the frame gave the box. Without a frame there is nothing to
// show, and the call does nothing.
void TStdTimezonePage::ShowCheckBox(int index, bool visible, const QString& caption) {
    if (!m_frame) return;
    QCheckBox* box = m_frame->CheckBox(index);
    box->setVisible(visible);
    if (!caption.isEmpty()) box->setText(caption);
}

// The container is the connection's context, so the handler is dropped when the container is
// destroyed. Without a frame it is never called.
void TStdTimezonePage::OnCheckBoxChanged(int index, std::function<void()> changed) {
    if (!m_frame) return;
    QObject::connect(m_frame->CheckBox(index), &QCheckBox::toggled, m_container,
                     Reported(std::move(changed)));
}

// --- TDLGNodePropertiesEditor --------------------------------------------------------------------

TDLGNodePropertiesEditor::TDLGNodePropertiesEditor(QWidget* parent) : TDialogBase(parent) {}

// Repeats what a derived destructor may already have done; the list is empty by then and nothing
// is deleted twice.
TDLGNodePropertiesEditor::~TDLGNodePropertiesEditor() {
    DestroyPages();
}

// A page that was already deleted with its page control reads as null here, and deleting null does
// nothing.
void TDLGNodePropertiesEditor::DestroyPages() {
    // The pages live in the node editor's page control; they go with their editor.
    for (TPage& page : m_pages)
        delete page.Widget.data();
    m_pages.clear();
}

// The page starts as a hidden child of this editor, so it does not appear before PlacePages moves
// it into a page control. The order of the calls is the order of the tabs.
QWidget* TDLGNodePropertiesEditor::AddPage(const char* objectName, const QString& caption) {
    auto* page = Named<QWidget>(this, objectName);
    page->hide();
    m_pages.push_back({page, caption});
    return page;
}

// Compares the translated caption, so the caller has to pass the text in the current language.
// Returns null if no page has it.
QWidget* TDLGNodePropertiesEditor::Page(const QString& caption) const {
    for (const TPage& page : m_pages)
        if (page.Caption == caption) return page.Widget;
    return nullptr;
}

// Adding a page to the control makes it the control's child, which is why the destructor has to
// fetch it back through m_pages.
void TDLGNodePropertiesEditor::PlacePages(QTabWidget* pages) {
    for (const TPage& page : m_pages)
        if (page.Widget) pages->addTab(page.Widget, page.Caption);
    // Every page's caption in sight: the operator finds the pages without scrolling the tabs.
    pages->setMinimumWidth(std::max(pages->minimumWidth(), pages->tabBar()->sizeHint().width() + 8));
}

void TDLGNodePropertiesEditor::AddVersionRow(QVBoxLayout* layout) {
    // Shows a question mark until SetFirmwareText is called.
    lblVersion = Named<QLabel>(this, "lblVersion", QStringLiteral("?"));
    auto* row = new QFormLayout();
    AddFormRow(row, tr("Seadme tarkvara versioon:"), lblVersion);
    layout->addLayout(row);
}

void TDLGNodePropertiesEditor::SetFirmwareText(const QString& text) {
    // An editor that never called AddVersionRow has no label, and the text is ignored.
    if (lblVersion) lblVersion->setText(text);
}

// The base has no rules of its own and adds nothing; derived editors override it.
void TDLGNodePropertiesEditor::ListSettingErrors(QStringList&) const {}

void TDLGNodePropertiesEditor::Changed() const {
    // The node editor sets the handler only after construction, so changes made while the pages
    // are being built find it empty.
    if (OnChange) OnChange();
}

void TDLGNodePropertiesEditor::WarnDefaultsLoaded(const QString& error) {
    IVeskoraClient* host = HostClient();
    // Without a host the warning is dropped silently.
    if (!host) return;
    TTaskDialogParams warning;
    warning.Type = TTaskDialogType::Warning;
    warning.Title = tr("Seadete laadimine ebaõnnestus");
    warning.Text = tr("Vaikeväärtused laetud") + QStringLiteral("\n\n") + error;
    warning.Buttons = TaskButton::Ok;
    host->TaskDialog(warning);
}

QLineEdit* TDLGNodePropertiesEditor::DigitField(QWidget* parent, const char* objectName, int digits) {
    // Nothing is remembered between changes, so that an emptied field shows zeros at once.
    QLineEdit* field = ::DigitField(parent, objectName, digits, false, TFieldMemory::Forgets);
    MakeSecretField(field);
    m_digitFields.push_back({field});
    connect(field, &QLineEdit::textChanged, field, [this, field](const QString& text) {
        TDigitField* kept = DigitFieldOf(field);
        if (text.isEmpty())
            kept->Blanked = true;
        else if (text.toUInt() != 0)
            kept->Blanked = false;
    });
    return field;
}

TDLGNodePropertiesEditor::TDigitField* TDLGNodePropertiesEditor::DigitFieldOf(const QLineEdit* field) {
    for (TDigitField& kept : m_digitFields)
        if (kept.Field == field) return &kept;
    throw EBugCheckError(QStringLiteral("%1 is not a digit field").arg(field->objectName()));
}

void TDLGNodePropertiesEditor::ShowDigits(QLineEdit* field, quint32 value, int digits) {
    field->setText(DigitText(value, digits));
    TDigitField* kept = DigitFieldOf(field);
    kept->Loaded = value;
    kept->Blanked = false;
}

QStringList TDLGNodePropertiesEditor::BlankedSecrets() const {
    QStringList captions;
    for (const TDigitField& kept : m_digitFields) {
        if (!kept.Blanked || kept.Loaded == 0 || kept.Field->text().toUInt() != 0) continue;
        // The field's caption, as its form row shows it.
        QString caption = kept.Field->objectName();
        for (const QLabel* label : kept.Field->parentWidget()->findChildren<QLabel*>())
            if (label->buddy() == kept.Field) caption = label->text();
        caption.remove(u'&');
        if (caption.endsWith(u':')) caption.chop(1);
        captions << caption;
    }
    return captions;
}

// The precision pads with zeros but never cuts: 42 with 4 digits gives 0042, and 12345 with 4
// digits stays 12345.
QString TDLGNodePropertiesEditor::DigitText(quint32 value, int digits) {
    return QString::asprintf("%.*u", digits, value);
}

// Leading zeros are read as decimal, so 0042 gives back 42. An empty field is no number and
// throws, which stops the save that asked for it.
quint32 TDLGNodePropertiesEditor::DigitValue(const QLineEdit* field) {
    bool ok = false;
    const quint32 value = field->text().toUInt(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(field->text()));
    return value;
}

// --- TDoorPropertiesEditor -----------------------------------------------------------------------

TDoorPropertiesEditor::TDoorPropertiesEditor(TModel model, QWidget* parent)
    : TDLGNodePropertiesEditor(parent), m_model(model) {
    // These two flags decide which fields exist. Code that touches a field missing from some
    // models has to test it or run only for models that have it.
    const bool is725 = model == TModel::E725;
    const bool is829 = model == TModel::E829;

    // The tabs appear in this order.
    tsNodeSettings = AddPage("tsNodeSettings", tr("Sõlme seaded"));
    tsDoorSettings = AddPage("tsDoorSettings", tr("Ukse seaded"));
    tsOpenTimezone = AddPage("tsOpenTimezone", tr("Avatud ajatsoon"));
    tsOutsideGroupTimezone = AddPage("tsOutsideGroupTimezone", tr("Grupiväliste kaartide ajatsoon"));
    tsPinFreeTimezone = AddPage("tsPinFreeTimezone", tr("PIN-vaba ajatsoon"));
    tsArmingTimezone = AddPage("tsArmingTimezone", tr("Valve ajatsoon"));

    // "Sõlme seaded"
    auto* nodeLayout = new QVBoxLayout(tsNodeSettings);
    AddVersionRow(nodeLayout);
    auto* nodeForm = new QFormLayout();
    nodeLayout->addLayout(nodeForm);
    edtAlarmRelayTime = TimeField(tsNodeSettings, "edtAlarmRelayTime");
    // The AR725E keeps its delays in single bytes.
    edtArmingDelay = TimeField(tsNodeSettings, "edtArmingDelay", is725 ? 255 : 655);
    edtAlarmDelay = TimeField(tsNodeSettings, "edtAlarmDelay", is725 ? 255 : 655);
    edtMasterPassword = DigitField(tsNodeSettings, "edtMasterPassword", 6);
    edtArmingPassword = DigitField(tsNodeSettings, "edtArmingPassword", 4);
    AddFormRow(nodeForm, tr("Häire relee aeg:"), edtAlarmRelayTime);
    AddFormRow(nodeForm, tr("Valve viide:"), edtArmingDelay);
    AddFormRow(nodeForm, tr("Häire viide:"), edtAlarmDelay);
    AddFormRow(nodeForm, tr("Pea parool:"), edtMasterPassword);
    AddFormRow(nodeForm, tr("Valve parool:"), edtArmingPassword);
    // The AR829E page has no duress password.
    if (!is829) {
        edtDuressPassword = DigitField(tsNodeSettings, "edtDuressPassword", 4);
        AddFormRow(nodeForm, tr("Paanika kood:"), edtDuressPassword);
    }
    // The AR725E has no lift control box, so ShowRecord and FillRecord, which use it untested,
    // cannot serve that model.
    if (!is725) {
        cbxEnableLiftControl =
            Named<QCheckBox>(tsNodeSettings, "cbxEnableLiftControl", tr("Lifti juhtimine"));
        nodeForm->addRow(QString(), cbxEnableLiftControl);
    }
    if (is829) {
        chkExtraDoorRelay = Named<QCheckBox>(tsNodeSettings, "chkExtraDoorRelay", tr("Ukse lisarelee"));
        nodeForm->addRow(QString(), chkExtraDoorRelay);
    }
    nodeLayout->addStretch();

    // "Ukse seaded"
    doorLayout = new QVBoxLayout(tsDoorSettings);
    auto* doorForm = new QFormLayout();
    doorLayout->addLayout(doorForm);
    edtDoorNumber = Named<QSpinBox>(tsDoorSettings, "edtDoorNumber");
    edtDoorNumber->setRange(1, 255);
    // The number is only shown; LoadDoorFields sets it and SaveDoorFields writes it back.
    edtDoorNumber->setEnabled(false);
    edtDoorRelayTime = TimeField(tsDoorSettings, "edtDoorRelayTime");
    edtDoorCloseTimeout = TimeField(tsDoorSettings, "edtDoorCloseTimeout", is725 ? 255 : 655);
    AddFormRow(doorForm, tr("Ukse number:"), edtDoorNumber);
    AddFormRow(doorForm, is725 ? tr("Pea-ukse relee aeg:") : tr("Ukse relee aeg:"), edtDoorRelayTime);
    AddFormRow(doorForm, is725 ? tr("Pea-ukse sulgumise aeg:") : tr("Ukse sulgumise aeg:"),
               edtDoorCloseTimeout);
    chkEgressButton = Named<QCheckBox>(tsDoorSettings, "chkEgressButton", tr("Väljumise nupp"));
    chkAutoRelock = Named<QCheckBox>(tsDoorSettings, "chkAutoRelock", tr("Lukusta uks sulgumisel"));
    chkForceEntryAlarm =
        Named<QCheckBox>(tsDoorSettings, "chkForceEntryAlarm", tr("Häire ilma kaardita avades"));
    cbxIsInside = Named<QCheckBox>(tsDoorSettings, "cbxIsInside", tr("Uks on seespool"));
    cbxExtDoor = Named<QCheckBox>(tsDoorSettings, "cbxExtDoor", tr("Välisuks"));
    cbxAlwaysPin = Named<QCheckBox>(tsDoorSettings, "cbxAlwaysPin", tr("PIN kood vajalik pealugejal"));
    cbxWGPin = Named<QCheckBox>(tsDoorSettings, "cbxWGPin", tr("PIN kood vajalik lisalugejal"));
    cbxExtraReaderSameSide =
        Named<QCheckBox>(tsDoorSettings, "cbxExtraReaderSameSide", tr("Lisalugeja samal pool"));
    for (QCheckBox* box : {chkEgressButton, chkAutoRelock, chkForceEntryAlarm, cbxIsInside, cbxExtDoor,
                           cbxAlwaysPin, cbxWGPin, cbxExtraReaderSameSide})
        doorLayout->addWidget(box);
    if (is829) {
        cbxOpenCloseMsg =
            Named<QCheckBox>(tsDoorSettings, "cbxOpenCloseMsg", tr("Logi kõik uste avamised ja sulgemised"));
        doorLayout->addWidget(cbxOpenCloseMsg);
    } else {
        cbxCloseDoorStopAlarm =
            Named<QCheckBox>(tsDoorSettings, "cbxCloseDoorStopAlarm", tr("Ukse sulgemine lõpetab häire"));
        doorLayout->addWidget(cbxCloseDoorStopAlarm);
    }
    // Relocking takes part in the rule of ListSettingErrors, so switching it has to refresh the
    // warning.
    connect(chkAutoRelock, &QCheckBox::toggled, this, Reported([this] { Changed(); }));

    // The timezone pages.
    auto framePage = [](QWidget* page) {
        // The frame gets a container of its own within the page, which leaves room below it for a
        // note and the stretch.
        auto* layout = new QVBoxLayout(page);
        auto* container = new QWidget(page);
        layout->addWidget(container);
        return container;
    };
    QWidget* openContainer = framePage(tsOpenTimezone);
    // For the AR725E m_openTimezone stays null, and methods that serve all door models test it.
    // For the others, box 0 is automatic opening and box 1 is opening after the first card.
    if (!is725) {
        m_openTimezone = std::make_unique<TStdTimezonePage>(openContainer, "TfTimezoneStdFrame");
        m_openTimezone->ShowCheckBox(0, true);
        m_openTimezone->ShowCheckBox(1, true);
        m_openTimezone->ShowCheckBox(2, false);
        // The other half of the relock rule: both boxes have to trigger the check, whichever is
        // changed last.
        m_openTimezone->OnCheckBoxChanged(0, [this] { Changed(); });
    }
    // The cast holds because framePage gave the page a QVBoxLayout.
    static_cast<QVBoxLayout*>(tsOpenTimezone->layout())->addStretch();
    m_outsideGroupTimezone =
        std::make_unique<TStdTimezonePage>(framePage(tsOutsideGroupTimezone), "TfTimezoneStdFrame");
    m_pinFreeTimezone =
        std::make_unique<TStdTimezonePage>(framePage(tsPinFreeTimezone), "TfTimezoneStdFrame");
    m_armingTimezone = std::make_unique<TStdTimezonePage>(framePage(tsArmingTimezone), "TfTimezoneStdFrame");
    // All boxes are hidden first, then the one the arming page needs is shown again, so the order
    // of these steps matters.
    for (TStdTimezonePage* page :
         {m_outsideGroupTimezone.get(), m_pinFreeTimezone.get(), m_armingTimezone.get()})
        for (int i = 0; i < 3; ++i)
            page->ShowCheckBox(i, false);
    m_armingTimezone->ShowCheckBox(0, true, tr("Luba valve juhtimise ajatsoon"));
    lblPinFreeNote =
        Named<QLabel>(tsPinFreeTimezone, "lblPinFreeNote", tr("Märkus: ajatsoon kehtib ainult pealugejale!"));
    // Added before the stretch below, which keeps the note directly under the frame.
    tsPinFreeTimezone->layout()->addWidget(lblPinFreeNote);
    for (QWidget* page : {tsOutsideGroupTimezone, tsPinFreeTimezone, tsArmingTimezone})
        static_cast<QVBoxLayout*>(page->layout())->addStretch();
    // PageShown depends on this filter to learn when a timezone page appears.
    for (QWidget* page : {tsOpenTimezone, tsOutsideGroupTimezone, tsPinFreeTimezone, tsArmingTimezone})
        page->installEventFilter(this);
}

TDoorPropertiesEditor::~TDoorPropertiesEditor() {
    // The frames first: their widgets are inside the pages.
    m_openTimezone.reset();
    m_outsideGroupTimezone.reset();
    m_pinFreeTimezone.reset();
    m_armingTimezone.reset();
    // Removing the current tab can make the page control show the next page and so reach
    // PageShown. The timezone pointers are null by now, and it skips them.
    DestroyPages();
}

// Only watches for the pages being shown; the event still goes on to the base class and the page.
bool TDoorPropertiesEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* page = qobject_cast<QWidget*>(watched)) PageShown(page);
    return TDLGNodePropertiesEditor::eventFilter(watched, event);
}

// Finds the timezone that belongs to the page and has its frame arranged each time the page is
// shown.
void TDoorPropertiesEditor::PageShown(QWidget* page) {
    const struct {
        QWidget* Page;
        TStdTimezonePage* Timezone;
        bool OwnCaptions;
    } pages[] = {{tsOpenTimezone, m_openTimezone.get(), false},
                 {tsOutsideGroupTimezone, m_outsideGroupTimezone.get(), true},
                 {tsPinFreeTimezone, m_pinFreeTimezone.get(), true},
                 {tsArmingTimezone, m_armingTimezone.get(), true}};
    for (const auto& p : pages) {
        // Skips the AR725E's opening page, which has no timezone object here, and pages built
        // without a frame.
        if (p.Page != page || !p.Timezone || !p.Timezone->Frame()) continue;
        if (p.OwnCaptions) p.Timezone->Frame()->SetColumnCaptions(tr("Algus"), tr("Lõpp"));
        p.Timezone->Frame()->ArrangeLayout();
    }
}

// False where there is no standard opening timezone, so for the AR725E this class reports no
// relock conflict.
bool TDoorPropertiesEditor::AutoOpenChecked() const {
    return m_openTimezone && m_openTimezone->Checked(0);
}

// Automatic opening and automatic relocking exclude each other; either one alone is accepted.
void TDoorPropertiesEditor::ListSettingErrors(QStringList& errors) const {
    if (chkAutoRelock->isChecked() && AutoOpenChecked())
        errors << tr(
            "Kui automaatne avanemine on sisse lülitatud siis automaatne lukustus tuleb välja lülitada");
}

// The state for a new block or one that is not a door's. Cards outside the group get 00:00 to
// 23:59 every day, while the other timezones start and end at 0.0. Delays and passwords are not
// touched here.
void TDoorPropertiesEditor::ResetDoorPart() {
    using DateTimeUtil::EncodeTime;
    if (m_openTimezone) m_openTimezone->Reset(0.0, 0.0);
    m_outsideGroupTimezone->Reset(0.0, EncodeTime(23, 59));
    m_pinFreeTimezone->Reset(0.0, 0.0);
    m_armingTimezone->Reset(0.0, 0.0);
    cbxIsInside->setChecked(true);
    cbxExtDoor->setChecked(false);
    // Unchecked explicitly instead of relying on what the frame's own reset does with its boxes.
    if (m_openTimezone) {
        m_openTimezone->SetChecked(0, false);
        m_openTimezone->SetChecked(1, false);
    }
    m_armingTimezone->SetChecked(0, false);
}

// Box 0 of the opening page is not set here, unlike the arming box, which comes straight from the
// door.
void TDoorPropertiesEditor::LoadDoorTimezones(const TDoorProperties& door) {
    if (m_openTimezone) m_openTimezone->Load(door.GetAutoOpenTimezone());
    m_outsideGroupTimezone->Load(door.OutsideGroupTimezone());
    m_pinFreeTimezone->Load(door.PinFreeTimezone());
    m_armingTimezone->Load(door.GetAutoArmingTimezone());
    m_armingTimezone->SetChecked(0, door.AutoArming());
}

// Counterpart of LoadDoorTimezones. Read takes the times from the frames, so edits not yet stored
// anywhere else are included.
void TDoorPropertiesEditor::SaveDoorTimezones(TDoorProperties& door) const {
    door.SetAutoArming(m_armingTimezone->Checked(0));
    if (m_openTimezone) door.SetAutoOpenTimezone(m_openTimezone->Read());
    door.SetOutsideGroupTimezone(m_outsideGroupTimezone->Read());
    door.SetPinFreeTimezone(m_pinFreeTimezone->Read());
    door.SetAutoArmingTimezone(m_armingTimezone->Read());
}

void TDoorPropertiesEditor::ShowRecord(const TParamsDoorRecord& record) {
    edtAlarmRelayTime->setValue(record.AlarmRelayTime());
    edtArmingDelay->setValue(record.ArmingDelay());
    edtAlarmDelay->setValue(record.AlarmDelay());
    edtDoorRelayTime->setValue(record.DoorRelayTime());
    edtDoorCloseTimeout->setValue(record.DoorCloseTime());
    ShowDigits(edtArmingPassword, record.ArmingPassword(), 4);
    ShowDigits(edtMasterPassword, record.MasterPassword(), 6);
    chkEgressButton->setChecked(record.EgressButton());
    cbxEnableLiftControl->setChecked(record.LiftControl());
    cbxAlwaysPin->setChecked(record.PinOnMainReader());
    m_openTimezone->SetChecked(1, record.OpenAfterFirstCard());
}

// The reverse of ShowRecord, for the same models. A password field that holds no number throws
// midway, when the times before it are already in the record.
void TDoorPropertiesEditor::FillRecord(TParamsDoorRecord& record) const {
    record.SetAlarmRelayTime(quint16(edtAlarmRelayTime->value()));
    record.SetArmingDelay(quint16(edtArmingDelay->value()));
    record.SetAlarmDelay(quint16(edtAlarmDelay->value()));
    record.SetDoorRelayTime(quint16(edtDoorRelayTime->value()));
    record.SetDoorCloseTime(quint16(edtDoorCloseTimeout->value()));
    // Four digits reach 9999 and fit 16 bits. The master password reaches 999999, which does not,
    // so it is passed on without narrowing.
    record.SetArmingPassword(quint16(DigitValue(edtArmingPassword)));
    record.SetMasterPassword(DigitValue(edtMasterPassword));
    record.SetEgressButton(chkEgressButton->isChecked());
    record.SetLiftControl(cbxEnableLiftControl->isChecked());
    record.SetPinOnMainReader(cbxAlwaysPin->isChecked());
    record.SetOpenAfterFirstCard(m_openTimezone->Checked(1));
}

void TDoorPropertiesEditor::LoadDoorFields(const TNodeProperties* block) {
    // The cast gives null both for a missing block and for one without door properties, and both
    // then show the defaults.
    const auto* door = dynamic_cast<const TDoorProperties*>(block);
    if (!door) {
        ResetDoorPart();
        return;
    }
    edtDoorNumber->setValue(door->GetDoorNumber());
    cbxIsInside->setChecked(door->GetInside());
    cbxExtraReaderSameSide->setChecked(door->ExtraReaderSameSide());
    cbxExtDoor->setChecked(door->ExternalDoor());
    // The box says that a PIN is needed, the door stores that none is; the value is inverted here
    // and again when saving.
    cbxWGPin->setChecked(!door->GetExtraReaderNoPin());
    LoadDoorTimezones(*door);
}

void TDoorPropertiesEditor::SaveDoorFields(TNodeProperties& block) const {
    auto* door = dynamic_cast<TDoorProperties*>(&block);
    // A block of another kind is left exactly as it was.
    if (!door) return;
    // Shown disabled: what was loaded goes back, so a block saved anew is whole.
    door->SetDoorNumber(quint8(edtDoorNumber->value()));
    door->SetInside(cbxIsInside->isChecked());
    door->SetExtraReaderSameSide(cbxExtraReaderSameSide->isChecked());
    door->SetExternalDoor(cbxExtDoor->isChecked());
    door->SetExtraReaderNoPin(!cbxWGPin->isChecked());
    SaveDoorTimezones(*door);
}
