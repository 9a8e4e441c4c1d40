#pragma once

#include "core/DateTime.h"
#include "model/NodeProperties.h"
#include "model/ParamsRecords.h"
#include "network/NodeEditor.h"
#include "ui/Forms.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

// The weekly timezone frames are made with the schedules. Whoever links both registers their
// makers here, so the property pages hold them without this folder including that one. Until a
// maker is registered a page shows an empty container named for the frame, and what the frame
// would edit is carried from the loaded block into the saved one unchanged.
class ITimezoneStdFrame {
public:
    virtual ~ITimezoneStdFrame();
    // The frame's widget, a child of the container it was made in.
    virtual QWidget* Widget() = 0;
    virtual void LoadTimes(const TStdTimezone& times) = 0;
    virtual TStdTimezone ReadTimes() const = 0;
    // Every day from..to, and the three check boxes unchecked.
    virtual void ResetTimes(TDateTime from, TDateTime to) = 0;
    virtual void ArrangeLayout() = 0;
    virtual void SetColumnCaptions(const QString& from, const QString& to) = 0;
    // 0: cbxEnabled "Luba automaatne avanemine", 1: cbxOption1 "Jäta uks avatuks alles peale
    // esimest kaarti", 2: cbxOption2 "Lae ajatsoon kontrollerisse".
    virtual QCheckBox* CheckBox(int index) = 0;
};

class ITimezone725Frame {
public:
    virtual ~ITimezone725Frame();
    virtual QWidget* Widget() = 0;
    virtual void LoadFromProperties(const TAr725EProperties& block) = 0;
    virtual void SaveToProperties(TAr725EProperties& block) = 0;
    // cbxAutoOpenTimezone "Luba automaatne avanemine" and cbxUploadToDoor.
    virtual QCheckBox* AutoOpen() = 0;
    virtual QCheckBox* UploadToDoor() = 0;
};

// The editor owns what a maker returns; the frame's widget is made a child of the container, which
// may be destroyed first (with the page control it was placed in): deleting the returned object
// deletes the widget only while it is still there.
using TTimezoneStdFrameMaker = std::function<std::unique_ptr<ITimezoneStdFrame>(QWidget* container)>;
using TTimezone725FrameMaker = std::function<std::unique_ptr<ITimezone725Frame>(QWidget* container)>;
// Empty makers leave the containers empty.
void SetTimezoneFrameMakers(TTimezoneStdFrameMaker standard, TTimezone725FrameMaker ar725e);

// The AR725E frame made in the container and added to its layout; none without a maker.
QWidget* MakeTimezone725Frame(QWidget* container, std::unique_ptr<ITimezone725Frame>& frame);

// The property editor of a model, or none for a model without one.
std::unique_ptr<INodePropertiesEditor> CreateNodePropertiesEditor(TPropertyEditorKind kind);

// One weekly timezone page of a door editor: the standard frame in its container, or, until the
// frame is there, the timezone and the flags as they were loaded.
class TStdTimezonePage {
public:
    TStdTimezonePage(QWidget* container, const char* containerName);
    ~TStdTimezonePage();
    QWidget* Container() const { return m_container; }
    ITimezoneStdFrame* Frame() const { return m_frame.get(); }

    void Load(const TStdTimezone& times);
    TStdTimezone Read() const;
    void Reset(TDateTime from, TDateTime to);
    // A check box of the frame (0..2): its state, or the carried flag without a frame.
    bool Checked(int index) const;
    void SetChecked(int index, bool value);
    void ShowCheckBox(int index, bool visible, const QString& caption = {});
    // Called when a check box of the frame changes.
    void OnCheckBoxChanged(int index, std::function<void()> changed);

private:
    QWidget* m_container;
    std::unique_ptr<ITimezoneStdFrame> m_frame;
    TStdTimezone m_times;
    bool m_flags[3] = {false, false, false};
};

// The common part of the four editors: a form that is never shown itself; its pages move into
// the node editor, and its values are read from and written into the node's property block.
class TDLGNodePropertiesEditor : public TDialogBase, public INodePropertiesEditor {
    Q_OBJECT
public:
    explicit TDLGNodePropertiesEditor(QWidget* parent = nullptr);
    ~TDLGNodePropertiesEditor() override;

    void PlacePages(QTabWidget* pages) override;
    void SetFirmwareText(const QString& text) override;
    void ListSettingErrors(QStringList& errors) const override;
    QStringList BlankedSecrets() const override;

    QWidget* Page(const QString& caption) const;

protected:
    // A page of the editor, in the order it is placed after "Üldine".
    QWidget* AddPage(const char* objectName, const QString& caption);
    // "Seadme tarkvara versioon:" on the page.
    void AddVersionRow(QVBoxLayout* layout);
    void Changed() const;
    // The warning that a stored record could not be read in any version.
    static void WarnDefaultsLoaded(const QString& error);
    // A password of that many digits, normalised on every change so that an emptied field shows
    // zeros; masked until the operator asks to see it.
    QLineEdit* DigitField(QWidget* parent, const char* objectName, int digits);
    // Shows a loaded value in a digit field, which is then no longer taken as emptied.
    void ShowDigits(QLineEdit* field, quint32 value, int digits);
    static QString DigitText(quint32 value, int digits);
    static quint32 DigitValue(const QLineEdit* field);
    void DestroyPages();

    QLabel* lblVersion = nullptr;

private:
    struct TPage {
        QPointer<QWidget> Widget;
        QString Caption;
    };
    std::vector<TPage> m_pages;
    // An emptied password shows zeros, which look like a value: the field is remembered as emptied
    // until digits other than zeros are typed or a value is loaded, so that the save can ask.
    struct TDigitField {
        QLineEdit* Field;
        quint32 Loaded = 0;
        bool Blanked = false;
    };
    std::vector<TDigitField> m_digitFields;
    TDigitField* DigitFieldOf(const QLineEdit* field);
};

// Shared by the editors of the door controllers (721, 725, 829): the six pages and the controls
// on them that all three have.
class TDoorPropertiesEditor : public TDLGNodePropertiesEditor {
    Q_OBJECT
public:
    enum class TModel { H721, E725, E829 };
    explicit TDoorPropertiesEditor(TModel model, QWidget* parent = nullptr);
    ~TDoorPropertiesEditor() override;

    void ListSettingErrors(QStringList& errors) const override;

protected:
    // "Luba automaatne avanemine" of the open page.
    virtual bool AutoOpenChecked() const;
    // Called by a page that is shown.
    void PageShown(QWidget* page);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The door part of the defaults: timezones reset, "Uks on seespool" checked.
    void ResetDoorPart();
    void LoadDoorTimezones(const TDoorProperties& door);
    void SaveDoorTimezones(TDoorProperties& door) const;
    // The AR721H-type and AR829E records: the fields at the offsets both share, and the door
    // fields of their block.
    void ShowRecord(const TParamsDoorRecord& record);
    void FillRecord(TParamsDoorRecord& record) const;
    void LoadDoorFields(const TNodeProperties* block);
    void SaveDoorFields(TNodeProperties& block) const;

    TModel m_model;
    // "Sõlme seaded"
    QSpinBox* edtAlarmRelayTime;
    QSpinBox* edtArmingDelay;
    QSpinBox* edtAlarmDelay;
    QLineEdit* edtMasterPassword;
    QLineEdit* edtArmingPassword;
    QLineEdit* edtDuressPassword = nullptr;
    QCheckBox* cbxEnableLiftControl = nullptr;
    QCheckBox* chkExtraDoorRelay = nullptr;
    // "Ukse seaded"
    QSpinBox* edtDoorNumber;
    QSpinBox* edtDoorRelayTime;
    QSpinBox* edtDoorCloseTimeout;
    QCheckBox* chkEgressButton;
    QCheckBox* chkAutoRelock;
    QCheckBox* chkForceEntryAlarm;
    QCheckBox* cbxIsInside;
    QCheckBox* cbxExtDoor;
    QCheckBox* cbxAlwaysPin;
    QCheckBox* cbxWGPin;
    QCheckBox* cbxExtraReaderSameSide;
    QCheckBox* cbxCloseDoorStopAlarm = nullptr;
    QCheckBox* cbxOpenCloseMsg = nullptr;
    QVBoxLayout* doorLayout;
    QWidget* tsNodeSettings;
    QWidget* tsDoorSettings;
    QWidget* tsOpenTimezone;
    QWidget* tsOutsideGroupTimezone;
    QWidget* tsPinFreeTimezone;
    QWidget* tsArmingTimezone;
    QLabel* lblPinFreeNote;
    // The standard frames; the 725 has its own frame on the open page instead.
    std::unique_ptr<TStdTimezonePage> m_openTimezone;
    std::unique_ptr<TStdTimezonePage> m_outsideGroupTimezone;
    std::unique_ptr<TStdTimezonePage> m_pinFreeTimezone;
    std::unique_ptr<TStdTimezonePage> m_armingTimezone;
};
