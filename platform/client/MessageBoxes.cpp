/*
 * Turns a TTaskDialogParams into a QMessageBox and the clicked button back into a TaskResult. Task
 * joins the steps: it calls Build, runs the box and hands the answer to ResultOf, while Error and
 * Confirm just fill in parameters for it. One table of buttons serves both directions and also
 * decides the default button.
 */
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QtGlobal>

namespace {

// Ties together the bit looked for in the parameters, Qt's button, the result returned for it and
// the caption, which is translated when a box is built.
struct TButton {
    int Task;
    QMessageBox::StandardButton Box;
    int Result;
    const char* Text;
};
// In the order the default is looked for on a question that does no harm: the first offered wins.
constexpr TButton Buttons[] = {
    {TaskButton::Yes, QMessageBox::Yes, TaskResult::Yes, QT_TRANSLATE_NOOP("TMessageBoxes", "Jah")},
    {TaskButton::Ok, QMessageBox::Ok, TaskResult::Ok, QT_TRANSLATE_NOOP("TMessageBoxes", "OK")},
    {TaskButton::YesToAll, QMessageBox::YesToAll, TaskResult::YesToAll,
     QT_TRANSLATE_NOOP("TMessageBoxes", "Jah kõigile")},
    {TaskButton::No, QMessageBox::No, TaskResult::No, QT_TRANSLATE_NOOP("TMessageBoxes", "Ei")},
    {TaskButton::NoToAll, QMessageBox::NoToAll, TaskResult::NoToAll,
     QT_TRANSLATE_NOOP("TMessageBoxes", "Ei kõigile")},
    {TaskButton::Cancel, QMessageBox::Cancel, TaskResult::Cancel,
     QT_TRANSLATE_NOOP("TMessageBoxes", "Katkesta")},
};

QMessageBox::Icon IconOf(TTaskDialogType type) {
    switch (type) {
    case TTaskDialogType::Warning:
        return QMessageBox::Warning;
    case TTaskDialogType::Error:
        return QMessageBox::Critical;
    case TTaskDialogType::Confirmation:
        return QMessageBox::Question;
    case TTaskDialogType::Information:
        break;
    }
    // Serves Information and also a value outside the enum.
    return QMessageBox::Information;
}

} // namespace

QString TMessageBoxes::Title() {
    return QStringLiteral("VeskoraClient");
}

std::unique_ptr<QMessageBox> TMessageBoxes::Build(const TTaskDialogParams& params, QWidget* parent) {
    // Unknown bits are masked off, and if nothing is left the box gets OK, so it has at least one
    // button.
    int offered = params.Buttons & (TaskButton::Ok | TaskButton::Yes | TaskButton::No | TaskButton::Cancel |
                                    TaskButton::NoToAll | TaskButton::YesToAll);
    if (offered == 0) offered = TaskButton::Ok;
    QMessageBox::StandardButtons buttons;
    for (const TButton& b : Buttons)
        if (offered & b.Task) buttons |= b.Box;
    auto box = std::make_unique<QMessageBox>(
        IconOf(params.Type), params.Title.isEmpty() ? Title() : params.Title, params.Text, buttons, parent);
    // button() returns null for buttons this box does not have, so their captions are skipped.
    for (const TButton& b : Buttons)
        if (QAbstractButton* button = box->button(b.Box))
            button->setText(QCoreApplication::translate("TMessageBoxes", b.Text));

    // The choice that does nothing: Cancel where there is one, else No.
    QMessageBox::StandardButton safe = QMessageBox::NoButton;
    if (offered & TaskButton::Cancel)
        safe = QMessageBox::Cancel;
    else if (offered & TaskButton::No)
        safe = QMessageBox::No;
    QMessageBox::StandardButton preferred = QMessageBox::NoButton;
    // With Yes, No and Cancel offered, a destructive question defaults to Cancel and another one
    // to Yes. A destructive box with just OK has no harmless choice and falls through to the
    // table, which gives OK.
    if (params.Destructive) preferred = safe;
    if (preferred == QMessageBox::NoButton)
        for (const TButton& b : Buttons)
            if (offered & b.Task) {
                preferred = b.Box;
                break;
            }
    box->setDefaultButton(preferred);
    // With neither Cancel nor No, Qt's own choice of escape button stands.
    if (safe != QMessageBox::NoButton) box->setEscapeButton(safe);
    return box;
}

int TMessageBoxes::ResultOf(int clickedButton) {
    for (const TButton& b : Buttons)
        if (clickedButton == b.Box) return b.Result;
    // An answer outside the table counts as Cancel.
    return TaskResult::Cancel;
}

void TMessageBoxes::Error(const QString& message, QWidget* parent) {
    TTaskDialogParams params;
    params.Type = TTaskDialogType::Error;
    params.Text = message;
    params.Buttons = TaskButton::Ok;
    Task(params, parent);
}

bool TMessageBoxes::Confirm(const QString& message, QWidget* parent) {
    TTaskDialogParams params;
    params.Type = TTaskDialogType::Confirmation;
    params.Text = message;
    params.Buttons = TaskButton::Yes | TaskButton::No;
    // Makes No the default, so pressing Enter by reflex does not confirm.
    params.Destructive = true;
    return Task(params, parent) == TaskResult::Yes;
}

int TMessageBoxes::Task(const TTaskDialogParams& params, QWidget* parent) {
    // The box is freed on return, even when it has a parent.
    std::unique_ptr<QMessageBox> box = Build(params, parent);
    return ResultOf(box->exec());
}
