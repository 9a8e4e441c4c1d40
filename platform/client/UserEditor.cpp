#include "UserEditor.h"

#include "ClientHost.h"
#include "Exceptions.h"
#include "HostTexts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TUserEditor::TUserEditor(TClientHost& host, QWidget* parent)
    : QDialog(parent), m_host(host), m_pages(new QTabWidget(this)), m_general(new QWidget(m_pages)),
      m_fields(new QFormLayout(m_general)) {
    setObjectName(QStringLiteral("UserEditor"));
    resize(760, 560);
    m_pages->setObjectName(QStringLiteral("User.Pages"));
    m_general->setObjectName(QStringLiteral("tsGeneral"));
    m_pages->addTab(m_general, tr("Üldine"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Katkesta"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    host.RegisterObject(m_pages->objectName(), m_pages);
}

TUserEditor::~TUserEditor() = default;

bool TUserEditor::Load(bool userGroup, int recNo) {
    THostDataset& dataset = userGroup ? m_host.UserGroups() : m_host.Users();
    TMemTable& table = dataset.Table;
    m_host.EditingUserGroup().SetValue(userGroup);
    while (m_fields->rowCount() > 0)
        m_fields->removeRow(0);
    const bool existing = table.Active() && recNo >= 1 && recNo <= table.RecordCount();
    if (existing) {
        table.SetRecNo(recNo);
        for (int f = 0; f < table.FieldCount(); ++f)
            m_fields->addRow(HostTexts::UserFieldCaption(table.FieldName(f)) + QLatin1Char(':'),
                             new QLabel(HostTexts::CellText(table.Value(f))));
    }
    const QString id = existing ? table.Value(QStringLiteral("ID")).ToString() : QString();
    if (userGroup)
        setWindowTitle(existing ? tr("Kasutajagrupp: %1").arg(id) : tr("Kasutajagrupp: uus"));
    else
        setWindowTitle(existing ? tr("Kasutaja: %1").arg(id) : tr("Kasutaja: uus"));
    m_pages->setCurrentWidget(m_general);
    return m_host.NotifyPlugins(QStringLiteral("EditUserRecord"), nullptr, TClientHost::THookFailure::Show);
}

bool TUserEditor::Edit(bool userGroup, int recNo) {
    try {
        if (!Load(userGroup, recNo)) return false;
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    return m_host.ExecuteModal(this) == QDialog::Accepted;
}

void TUserEditor::done(int result) {
    // A plug-in refusing to save keeps the editor open with what was entered.
    const bool accepted = result == QDialog::Accepted;
    const bool told =
        m_host.NotifyPlugins(accepted ? QStringLiteral("PostUserRecord") : QStringLiteral("CancelUserRecord"),
                             nullptr, TClientHost::THookFailure::Show);
    if (accepted && !told) return;
    QDialog::done(result);
}
