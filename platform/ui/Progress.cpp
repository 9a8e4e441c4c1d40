#include "Progress.h"

#include "FormKit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProgress::~TProgress() = default;

TProgressDialog::TProgressDialog(const QString& caption, int maximum, QWidget* parent)
    : TDialogBase(parent), m_lblText(Named<QLabel>(this, "lblText")),
      m_bar(Named<QProgressBar>(this, "pbProgress")),
      m_btnCancel(Named<QPushButton>(this, "btnCancel", QCoreApplication::translate("FormKit", "Katkesta"))) {
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblText);
    layout->addWidget(m_bar);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(m_btnCancel);
    layout->addLayout(row);
    m_lblText->hide();
    m_bar->setRange(0, maximum);
    m_bar->setValue(0);
    setMinimumWidth(360);
    connect(m_btnCancel, &QPushButton::clicked, this, &TProgressDialog::reject);
}

TProgressDialog::~TProgressDialog() = default;

bool TProgressDialog::Run(const QString& caption, int maximum, const std::function<void(TProgress&)>& work,
                          int intervalMs) {
    TProgressDialog dialog(caption, maximum);
    dialog.SetInterval(intervalMs);
    return dialog.Execute(work);
}

bool TProgressDialog::Execute(const std::function<void(TProgress&)>& work) {
    if (m_running) throw EBugCheckError(QStringLiteral("The progress window is already running"));
    m_running = true;
    m_cancelled = false;
    m_rounds = 0;
    m_position = 0;
    show();
    ProcessEvents();
    try {
        work(*this);
    } catch (...) {
        m_running = false;
        hide();
        throw;
    }
    m_running = false;
    hide();
    return !m_cancelled;
}

void TProgressDialog::ProcessEvents() {
    ++m_rounds;
    // Input reaches only this window while it is modal: the cancel button, not the window below.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sinceEvents.start();
}

bool TProgressDialog::SetPosition(int position) {
    m_position = position;
    const int shown = qBound(m_bar->minimum(), position, m_bar->maximum());
    if (shown != m_bar->value()) m_bar->setValue(shown);
    if (m_running && !m_cancelled && m_sinceEvents.elapsed() >= m_intervalMs) ProcessEvents();
    return !m_cancelled;
}

int TProgressDialog::Position() const {
    return m_position;
}

void TProgressDialog::SetMaximum(int maximum) {
    m_bar->setMaximum(maximum);
}

void TProgressDialog::SetText(const QString& text) {
    m_lblText->setText(text);
    m_lblText->setVisible(!text.isEmpty());
}

// Escape, the close box and "Katkesta" ask the work to stop; the window closes when it has.
void TProgressDialog::reject() {
    if (m_running) {
        m_cancelled = true;
        m_btnCancel->setEnabled(false);
        return;
    }
    TDialogBase::reject();
}
