/*
 * Asks for a password: the constructor lays out the server, the user and a field that masks its
 * input, and ReadValue hands over what was typed.
 */
#include "LoginDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TLoginDialog::TLoginDialog(const QString& server, const QString& user, QWidget* parent)
    : TValueDialog<QString>(parent), edtPassword(Named<QLineEdit>(this, "edtPassword")) {
    setWindowTitle(tr("Sisselogimine"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    AddFormRow(form, tr("Teenus:"), Named<QLabel>(this, "lblServer", server));
    AddFormRow(form, tr("Kasutaja:"), Named<QLabel>(this, "lblUser", user));
    edtPassword->setEchoMode(QLineEdit::Password);
    AddFormRow(form, tr("Parool:"), edtPassword);
    AddOkCancel(this, layout, "btnOk", "btnCancel", tr("Logi sisse"));
    SetFirstField(edtPassword);
}

QString TLoginDialog::ReadValue() const {
    // The text is returned as typed, spaces included; an empty field throws instead, so no caller
    // receives an empty password.
    if (edtPassword->text().isEmpty()) throw EDisplayError(tr("Sisesta parool"));
    return edtPassword->text();
}
