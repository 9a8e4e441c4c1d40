/*
 * Runs modal dialogs, guards their closing and places the first focus. Execute shows the dialog
 * through the host, or in its own event loop without one. OK and Cancel both end in done, and
 * showEvent asks FirstField where the focus goes.
 */
#include "Forms.h"

#include "FormKit.h"
#include "VeskoraClient.h"

#include <QShowEvent>
#include <QTabBar>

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
    // The failure has been reported by now; leaving before QDialog::done keeps the dialog open.
    if (result == QDialog::Accepted && !ReportFailures([this] { CloseQuery(); })) return;
    QDialog::done(result);
}

namespace {

bool TakesFocus(const QWidget* dialog, QWidget* widget) {
    if (!widget || widget->window() != dialog || !widget->isEnabled() || !widget->isVisibleTo(dialog))
        return false;
    if (!(widget->focusPolicy() & Qt::TabFocus)) return false;
    // A page control passes its focus on to its tab bar.
    QWidget* target = widget;
    while (target->focusProxy())
        target = target->focusProxy();
    return !qobject_cast<QTabBar*>(target);
}

} // namespace

QWidget* TDialogBase::FirstField() const {
    if (TakesFocus(this, m_firstField)) return m_firstField;
    // The focus chain is a ring, so coming back to the dialog ends the search.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (TakesFocus(this, w)) return w;
    return nullptr;
}

void TDialogBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, such as restoring a minimised window, leaves the focus alone.
    if (event->spontaneous()) return;
    QWidget* current = focusWidget();
    if (m_firstField || !current || qobject_cast<QTabBar*>(current))
        if (QWidget* first = FirstField()) first->setFocus(Qt::TabFocusReason);
}
