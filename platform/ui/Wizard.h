#pragma once

// A wizard on the form kit: a header with the wizard's caption and the task line of the page
// shown, pages without tabs, and "<- Tagasi", "Edasi ->" (on the last page "Valmis") and
// "Katkesta" under them.
//
// A wizard adds its pages in order with AddPage and overrides what its pages do:
//   - NextPage: the rule for going on from a page; it returns the page to show (the current one
//     to stay without a word, as when the operator cancels a file dialog) or raises to refuse:
//     the host shows why and the page stays;
//   - BackPage: where "<- Tagasi" leads (by default the page before), and what leaving undoes;
//   - Finish: what "Valmis" does; raising keeps the wizard open with everything entered;
//   - Cancelled: what closing without "Valmis" undoes (Katkesta, Escape, the window's close);
//     a failure there is shown and the wizard closes all the same;
//   - PageShown: the page's own states (a page may turn its buttons off with SetBackEnabled and
//     SetNextEnabled, as a page that waits does).
// Each page shows its task line, and its buttons as AddPage gives them, whenever it is shown.
#include "Forms.h"
#include "UiExport.h"

#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QStackedWidget;

// The buttons of a wizard page while it is shown.
struct TWizardPageButtons {
    bool Back = true;    // "<- Tagasi" enabled (never on the first page)
    bool Next = true;    // "Edasi ->" or "Valmis" enabled
    bool Finish = false; // the next button reads "Valmis" and finishes (always on the last page)
};

class VESKORA_UI_EXPORT TWizardBase : public TDialogBase {
    Q_OBJECT
public:
    using TPageButtons = TWizardPageButtons;

    // The caption goes into the header and the window's title.
    explicit TWizardBase(const QString& caption, QWidget* parent = nullptr);
    ~TWizardBase() override;

    // The page is placed in the wizard; its index is returned.
    int AddPage(QWidget* page, const QString& task, TPageButtons buttons = {});
    int PageCount() const;
    QWidget* Page(int index) const;
    int CurrentPage() const;
    // Shows the page as going on or back would, without the rules (a wizard's own moves, such as a
    // search that ended).
    void ShowPage(int index);
    QString Task() const;
    void SetTask(const QString& task);

    // The buttons' actions, as their clicks run them.
    void GoNext();
    void GoBack();

    void SetBackEnabled(bool enabled);
    void SetNextEnabled(bool enabled);
    QPushButton* BackButton() const { return m_btnBack; }
    QPushButton* NextButton() const { return m_btnNext; }
    QPushButton* CancelButton() const { return m_btnCancel; }

    void done(int result) override;

protected:
    virtual int NextPage(int page) { return page + 1; }
    virtual int BackPage(int page) { return page - 1; }
    virtual void Finish() {}
    virtual void Cancelled() {}
    virtual void PageShown(int /*page*/) {}
    // "Valmis" closes through here: Finish, refused by raising.
    void CloseQuery() override { Finish(); }

private:
    bool IsFinishPage(int page) const;
    QLabel* m_lblCaption;
    QLabel* m_lblTask;
    QStackedWidget* m_pages;
    QPushButton* m_btnBack;
    QPushButton* m_btnNext;
    QPushButton* m_btnCancel;
    QList<QString> m_tasks;
    QList<TPageButtons> m_buttons;
};
