#pragma once

#include "core/Variant.h"
#include "ui/Forms.h"

#include <QString>

class QLabel;
class QPlainTextEdit;

// The operator's words for a network error code. The controllers' codes are the low 7 bits; a
// code the table does not know is shown whole, high bits included, so that it can be looked up.
QString NetworkErrorText(const Variant& code);

// The details of a network error in the activity log, "Vea detailid", which the operator can copy.
class TErrorInfoDialog : public TDialogBase {
    Q_OBJECT
public:
    // The record gone raises EDisplayError, a reply of another shape EBugCheckError.
    explicit TErrorInfoDialog(qint64 recordId, QWidget* parent = nullptr);
    ~TErrorInfoDialog() override;

    // What "Kopeeri" puts on the clipboard: one field a line, the extra data after its caption's line.
    QString DetailsText() const;
    void CopyDetails() const;

private:
    QLabel* lblTime;
    QLabel* lblCode;
    QLabel* lblErroMessage;
    QPlainTextEdit* mmoExtraData;
};

// Shows the details of the log record's network error.
void ShowNetworkErrorInfo(qint64 recordId);
