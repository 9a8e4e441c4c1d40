#include "UserEditor.h"

#include "ClientHost.h"
#include "Exceptions.h"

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
    m_pages->addTab(m_general, QStringLiteral("Üldine"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    host.RegisterObject(m_pages->objectName(), m_pages);
}

TUserEditor::~TUserEditor() = default;

void TUserEditor::Load(bool userGroup, int recNo) {
    THostDataset& dataset = userGroup ? m_host.UserGroups() : m_host.Users();
    TMemTable& table = dataset.Table;
    m_host.EditingUserGroup().SetValue(userGroup);
    while (m_fields->rowCount() > 0)
        m_fields->removeRow(0);
    const bool existing = table.Active() && recNo >= 1 && recNo <= table.RecordCount();
    if (existing) {
        table.SetRecNo(recNo);
        for (int f = 0; f < table.FieldCount(); ++f)
            m_fields->addRow(table.FieldName(f) + QLatin1Char(':'), new QLabel(table.Value(f).ToString()));
    }
    const QString kind = userGroup ? QStringLiteral("Kasutajagrupp") : QStringLiteral("Kasutaja");
    setWindowTitle(existing ? QStringLiteral("%1: %2").arg(kind, table.Value(QStringLiteral("ID")).ToString())
                            : QStringLiteral("%1: uus").arg(kind));
    m_pages->setCurrentWidget(m_general);
    m_host.NotifyPlugins(QStringLiteral("EditUserRecord"));
}

bool TUserEditor::Edit(bool userGroup, int recNo) {
    try {
        Load(userGroup, recNo);
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    return m_host.ExecuteModal(this) == QDialog::Accepted;
}

void TUserEditor::done(int result) {
    // A plug-in refusing to save keeps the editor open with what was entered.
    try {
        m_host.NotifyPlugins(result == QDialog::Accepted ? QStringLiteral("PostUserRecord")
                                                         : QStringLiteral("CancelUserRecord"));
    } catch (const Exception& e) {
        m_host.ShowException(e);
        if (result == QDialog::Accepted) return;
    }
    QDialog::done(result);
}
