#pragma once

#include "ui/FormKit.h"

class QLineEdit;

// The account's password, asked of the operator of a workstation on another machine than the
// service when neither a token file nor the environment gives it. It goes to the service only
// once the service's certificate has passed its check.
class TLoginDialog : public TValueDialog<QString> {
    Q_OBJECT
public:
    TLoginDialog(const QString& server, const QString& user, QWidget* parent = nullptr);

protected:
    QString ReadValue() const override;

private:
    QLineEdit* edtPassword;
};
