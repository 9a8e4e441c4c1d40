/*
 * Runs a multi-page dialog in which one pair of buttons moves through a stack of pages. AddPage
 * fills the stack and two lists, tasks and button settings, that share its indexes. GoNext and
 * GoBack ask the overridable NextPage and BackPage for a target, and ShowPage then sets the page,
 * task line and buttons together and calls PageShown. Going on from a finish page calls Accept
 * instead, and closing with a result other than Accepted runs Cancelled first.
 */
#include "Wizard.h"

#include "FormKit.h"
#include "core/Exceptions.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TWizardBase::TWizardBase(const QString& caption, QWidget* parent)
    : TDialogBase(parent), m_lblCaption(Named<QLabel>(this, "lblCaption", caption)),
      m_lblTask(Named<QLabel>(this, "lblTask")), m_pages(Named<QStackedWidget>(this, "pcPages")),
      m_btnBack(Named<QPushButton>(this, "btnBack", tr("<- Tagasi"))),
      m_btnNext(Named<QPushButton>(this, "btnNext", tr("Edasi ->"))),
      m_btnCancel(Named<QPushButton>(this, "btnCancel", QCoreApplication::translate("FormKit", "Katkesta"))) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* header = Named<QFrame>(this, "pnlHeader");
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* headerLayout = new QVBoxLayout(header);
    QFont bold = m_lblCaption->font();
    bold.setBold(true);
    m_lblCaption->setFont(bold);
    m_lblTask->setIndent(12);
    headerLayout->addWidget(m_lblCaption);
    headerLayout->addWidget(m_lblTask);
    layout->addWidget(header);
    layout->addWidget(m_pages, 1);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(m_btnBack);
    row->addWidget(m_btnNext);
    row->addWidget(m_btnCancel);
    layout->addLayout(row);
    m_btnNext->setDefault(true);
    connect(m_btnNext, &QPushButton::clicked, this, [this] { GoNext(); });
    connect(m_btnBack, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TWizardBase::~TWizardBase() = default;

int TWizardBase::AddPage(QWidget* page, const QString& task, TPageButtons buttons) {
    // Both lists grow before the stack does, because ShowPage(0) below already reads entry 0. The
    // first page is at first also the last and reads "Valmis"; adding a second makes 0 differ from
    // PageCount() - 1 = 1, and the label goes back to "Edasi ->" unless the page has Finish set.
    m_tasks.append(task);
    m_buttons.append(buttons);
    const int index = m_pages->addWidget(page);
    if (index == 0)
        ShowPage(0);
    else // the page shown may no longer be the last
        m_btnNext->setText(IsFinishPage(CurrentPage()) ? tr("Valmis") : tr("Edasi ->"));
    return index;
}

int TWizardBase::PageCount() const {
    return m_pages->count();
}

QWidget* TWizardBase::Page(int index) const {
    return m_pages->widget(index);
}

int TWizardBase::CurrentPage() const {
    return m_pages->currentIndex();
}

bool TWizardBase::IsFinishPage(int page) const {
    return page == PageCount() - 1 || m_buttons.value(page).Finish;
}

void TWizardBase::ShowPage(int index) {
    if (index < 0 || index >= PageCount())
        throw EBugCheckError(QStringLiteral("Wizard page %1 out of range").arg(index));
    m_pages->setCurrentIndex(index);
    const TPageButtons& buttons = m_buttons[index];
    m_lblTask->setText(m_tasks[index]);
    m_btnBack->setEnabled(index > 0 && buttons.Back);
    m_btnNext->setEnabled(buttons.Next);
    m_btnNext->setText(IsFinishPage(index) ? tr("Valmis") : tr("Edasi ->"));
    // Runs last so that an override's SetBackEnabled and SetNextEnabled win over the states just
    // set.
    PageShown(index);
}

QString TWizardBase::Task() const {
    return m_lblTask->text();
}

// Lasts until the next ShowPage, which puts back the text given to AddPage.
void TWizardBase::SetTask(const QString& task) {
    m_lblTask->setText(task);
}

void TWizardBase::SetBackEnabled(bool enabled) {
    m_btnBack->setEnabled(enabled);
}

void TWizardBase::SetNextEnabled(bool enabled) {
    m_btnNext->setEnabled(enabled);
}

void TWizardBase::GoNext() {
    // The method is public, so a disabled button has to refuse direct calls as well as clicks.
    if (!m_btnNext->isEnabled()) return;
    const int page = CurrentPage();
    if (IsFinishPage(page)) {
        Accept();
        return;
    }
    ReportFailures([&] {
        // ShowPage is inside the guard too, so an out-of-range index from NextPage raises there
        // just as a refusal does.
        const int next = NextPage(page);
        if (next != page) ShowPage(next);
    });
}

void TWizardBase::GoBack() {
    if (!m_btnBack->isEnabled()) return;
    const int page = CurrentPage();
    ReportFailures([&] {
        const int back = BackPage(page);
        if (back != page) ShowPage(back);
    });
}

void TWizardBase::done(int result) {
    if (result != QDialog::Accepted) ReportFailures([this] { Cancelled(); });
    TDialogBase::done(result);
}
