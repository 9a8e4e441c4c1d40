#include "Forms.h"

#include "Exceptions.h"
#include "VeskoraClient.h"

TFormBase::~TFormBase() = default;
TFrameBase::~TFrameBase() = default;

TDialogBase::TDialogBase(QWidget* parent) : QDialog(parent) {}
TDialogBase::~TDialogBase() = default;

bool TDialogBase::Execute() {
    IVeskoraClient* host = HostClient();
    const int result = host ? host->ExecuteModal(this) : exec();
    return result == QDialog::Accepted;
}

void TDialogBase::done(int result) {
    if (result == QDialog::Accepted) {
        try {
            CloseQuery();
        } catch (const Exception& e) {
            if (IVeskoraClient* host = HostClient()) host->ShowException(e);
            return;
        }
    }
    QDialog::done(result);
}
