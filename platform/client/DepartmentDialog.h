#pragma once

#include "ui/FormKit.h"
#include "ui/Forms.h"

class QLineEdit;
class TClientHost;

// Adds a department to the list, or renames one: the name is stored in the service's table when
// OK is pressed, and a name the service refuses (one in use) keeps the dialog open with it.
class TDepartmentDialog : public TDialogBase {
    Q_OBJECT
public:
    // id 0: a new department.
    TDepartmentDialog(TClientHost& host, qint32 id, const QString& name, QWidget* parent = nullptr);
    ~TDepartmentDialog() override;

    // The id the department is stored under once OK closed the dialog.
    qint32 StoredId() const { return m_id; }
    QLineEdit* NameEdit() const { return edtName; }

protected:
    void CloseQuery() override;

private:
    TClientHost& m_host;
    qint32 m_id;
    QLineEdit* edtName;
};
