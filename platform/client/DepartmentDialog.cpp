/*
 * Shows a form with one field for a department's name and stores the name while the dialog is
 * closing. CloseQuery checks the text, packs it as a batch of one row and sends it over the host's
 * link; an exception thrown there refuses the close. The id picks the mode throughout: 0 adds a
 * department, any other value renames that one.
 */
#include "DepartmentDialog.h"

#include "ClientHost.h"
#include "core/BufferProtocol.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/UserFields.h"
#include "core/WireNames.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

TDepartmentDialog::TDepartmentDialog(TClientHost& host, qint32 id, const QString& name, QWidget* parent)
    : TDialogBase(parent), m_host(host), m_id(id), edtName(Named<QLineEdit>(this, "edtName", name)) {
    setObjectName(QStringLiteral("DepartmentDialog"));
    setWindowTitle(id == 0 ? tr("Uus osakond") : tr("Osakonna nime muutmine"));
    edtName->setMaxLength(UserFields::DepartmentNameLength);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    AddFormRow(form, tr("Nimi:"), edtName);
    AddOkCancel(this, layout);
    SetFirstField(edtName);
}

TDepartmentDialog::~TDepartmentDialog() = default;

void TDepartmentDialog::CloseQuery() {
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        edtName->setFocus();
        throw EDisplayError(tr("Osakonna nimi ei tohi olla tühi."));
    }
    TBufferProtocol batch;
    // The row count comes first, then the row's state, id and name. Id 0 goes out as Added with a
    // null id, id 7 as Changed with 7.
    batch.WriteInt(1);
    batch.WriteByte(m_id == 0 ? TClientMemTable::Added : TClientMemTable::Changed);
    batch.WriteVariant(m_id == 0 ? Variant::Null() : Variant(m_id));
    batch.WriteVariant(Variant(name));
    try {
        const QList<qint64> ids =
            m_host.Link().ApplyTableIds(QString(WireNames::Table::Departments), batch.Data());
        // Keeping the new id makes StoredId valid, and another pass through CloseQuery would
        // rename this row instead of adding a second one.
        if (m_id == 0 && !ids.isEmpty()) m_id = qint32(ids.first());
    } catch (const EVeskoraReplyError& e) {
        // The service names the unique name's constraint; the operator reads what it means.
        if (!e.Message().contains(QLatin1String("UNQ_DEPARTMENTS_NAME"))) throw;
        edtName->setFocus();
        throw EDisplayError(tr("Osakond \"%1\" on juba olemas.").arg(name));
    }
}
