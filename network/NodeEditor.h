#pragma once

#include "model/SoyalConst.h"
#include "ui/Forms.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TClientChannel;
class TClientNode;
class TNodeProperties;

// The property pages of one controller model inside the node editor. Its pages live in the
// editor's page control while it lives; destroying it takes them away.
class INodePropertiesEditor {
public:
    virtual ~INodePropertiesEditor();
    virtual TPropertyEditorKind Kind() const = 0;
    // Shows the block's values; none shows the defaults of a new node's block.
    virtual void LoadFromBlock(const TNodeProperties* block) = 0;
    virtual void SaveToBlock(TNodeProperties& block) = 0;
    virtual void LoadDefaults() = 0;
    virtual void PlacePages(QTabWidget* pages) = 0;
    // Appends the current setting errors.
    virtual void ListSettingErrors(QStringList& errors) const = 0;
    virtual void SetFirmwareText(const QString& text) = 0;
    // The captions of the password fields the operator emptied that would now save zeros over a
    // loaded value; the node editor asks before it saves them.
    virtual QStringList BlankedSecrets() const { return {}; }
    // Called whenever one of its values that take part in the errors changes.
    std::function<void()> OnChange;
};

using TNodePropertiesEditorFactory =
    std::function<std::unique_ptr<INodePropertiesEditor>(TPropertyEditorKind)>;
// Replaces the maker of the property editors (tests); an empty one brings back the models' own.
void SetNodePropertiesEditorFactory(TNodePropertiesEditorFactory factory);

// The configuration of one node. It never changes the node itself: on OK a working copy takes the
// values and the host stores it.
class TDLGNodeEditor : public TDialogBase {
    Q_OBJECT
public:
    explicit TDLGNodeEditor(QWidget* parent = nullptr);
    ~TDLGNodeEditor() override;

    // Fills the dialog for the node, or for a new node on the channel under the master id (-1 for
    // none). A full channel or master refuses with EDisplayError.
    void Load(TClientNode* node, TClientChannel* channel, int masterId);
    INodePropertiesEditor* PropertiesEditor() const { return m_propertiesEditor.get(); }
    // The setting errors shown under "Viga seadistustes!".
    QStringList SettingErrors() const;

protected:
    void CloseQuery() override;

private:
    QString CurrentType() const;
    void SetTypeBack();
    int CurrentMasterId() const;
    void SelectMaster(int masterId);
    void FillMasterItems();
    void ApplyIndexRange();
    void TypeChanged();
    void MasterChanged();
    void Validate();
    void ConfirmBlankedSecrets() const;
    void ApplyTo(TClientNode& node) const;

    TClientNode* m_node = nullptr;
    TClientChannel* m_channel = nullptr;
    QString m_loadedType;
    QString m_firmwareText;
    std::unique_ptr<INodePropertiesEditor> m_propertiesEditor;
    bool m_typeConfirmed = false;
    bool m_loading = false;

    QTabWidget* pcNode;
    QWidget* tsNode;
    QComboBox* icbType;
    QSpinBox* sedIndex;
    QComboBox* icbMasterNode;
    QLineEdit* edtName;
    QLineEdit* edtDescription;
    QCheckBox* cbxEnabled;
    QLineEdit* edtIdentifier;
    QLineEdit* sedLatitude;
    QLineEdit* sedLongitude;
    QLabel* lblNote;
    QLabel* imgExclaim;
    QLabel* lblInvalidSettings;
    QPushButton* btnDefaults;
    QPushButton* btnOk = nullptr;
};

// Edits the node, or makes a new one on the channel (under the master id, -1 for none); true
// when it was stored.
bool EditNodeDialog(TClientNode* node, TClientChannel* channel, int masterId);
