/*
 * Tests the wizard base class through a three-page probe, and the progress dialog through a loop
 * of counted steps. The probe's page rules write each call to a log and refuse or stay put when a
 * test sets a flag, so tests can compare page, buttons, log and the errors kept by the host. The
 * closing cases form a table, each run on a fresh wizard brought to its last page. The progress
 * cases vary the event interval and the cancel click, then compare the step count with the bar.
 */
#include "ui/Wizard.h"
#include "core/Exceptions.h"
#include "tests/support/TestHost.h"
#include "ui/Progress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Three pages as a search wizard has them: options (going on needs a name), waiting (no buttons),
// results (finish). What each rule did is logged.
class TProbeWizard : public TWizardBase {
public:
    // Pages are numbered in the order they are added, so this order gives the 0, 1 and 2 that the
    // rules and tests use. The layout makes the options page the parent of the name field, and Qt
    // deletes it with that page.
    TProbeWizard() : TWizardBase(QStringLiteral("Proovi tööriist")), edtName(new QLineEdit()) {
        auto* options = new QWidget();
        (new QVBoxLayout(options))->addWidget(edtName);
        AddPage(options, QStringLiteral("Määra valikud"));
        AddPage(new QWidget(), QStringLiteral("Oota"), {false, false, false});
        AddPage(new QWidget(), QStringLiteral("Vaata üle"));
    }

    QLineEdit* edtName;
    QStringList Log;
    bool RefuseFinish = false;
    bool StayOnOptions = false;
    bool FailCancel = false;

protected:
    // Logs before deciding, so a refused step leaves its "next 0" too. Returning the same page
    // means stay without a message, while throwing means stay with one.
    int NextPage(int page) override {
        Log << QStringLiteral("next %1").arg(page);
        if (page == 0 && edtName->text().isEmpty()) throw EDisplayError(QStringLiteral("Nimi puudub"));
        if (page == 0 && StayOnOptions) return page;
        return page + 1;
    }
    int BackPage(int page) override {
        Log << QStringLiteral("back %1").arg(page);
        return 0; // from the results back to the options
    }
    // The log entry comes before the throw, so a refused finish still counts as the one ending the
    // table test looks for.
    void Finish() override {
        Log << QStringLiteral("finish");
        if (RefuseFinish) throw EDisplayError(QStringLiteral("Kirjed ei sobi"));
    }
    void Cancelled() override {
        Log << QStringLiteral("cancelled");
        if (FailCancel) throw EDisplayError(QStringLiteral("Tagasivõtmine ebaõnnestus"));
    }
    void PageShown(int page) override { Log << QStringLiteral("shown %1").arg(page); }
};

struct TButtons {
    bool Back;
    bool Next;
    const char* NextText;
};

// Finds the task label by its object name, which the wizard must therefore keep: findChild gives
// null for an unknown name.
void ExpectPage(TProbeWizard& w, int page, const char* task, TButtons buttons) {
    EXPECT_EQ(w.CurrentPage(), page);
    EXPECT_EQ(w.findChild<QLabel*>("lblTask")->text(), QString::fromUtf8(task));
    EXPECT_EQ(w.BackButton()->isEnabled(), buttons.Back);
    EXPECT_EQ(w.NextButton()->isEnabled(), buttons.Next);
    EXPECT_EQ(w.NextButton()->text(), QString::fromUtf8(buttons.NextText));
}

} // namespace

TEST(Wizard, PagesGoOnByTheirRulesAndBack) {
    TTestHost host;
    TProbeWizard w;
    w.show();
    ExpectPage(w, 0, "Määra valikud", {false, true, "Edasi ->"});
    EXPECT_EQ(w.windowTitle(), "Proovi tööriist");

    // Refused by the page's rule: the page stays, the host says why.
    w.NextButton()->click();
    ExpectPage(w, 0, "Määra valikud", {false, true, "Edasi ->"});
    EXPECT_EQ(host.Errors(), QStringList{"Nimi puudub"});
    // A rule that stays without a word (a file dialog cancelled).
    w.edtName->setText("Uks");
    w.StayOnOptions = true;
    w.NextButton()->click();
    EXPECT_EQ(w.CurrentPage(), 0);
    EXPECT_EQ(host.Errors().size(), 1);
    w.StayOnOptions = false;

    w.NextButton()->click();
    ExpectPage(w, 1, "Oota", {false, false, "Edasi ->"});
    w.NextButton()->click(); // disabled: nothing
    EXPECT_EQ(w.CurrentPage(), 1);
    w.ShowPage(2); // the wizard's own move when the wait is over
    ExpectPage(w, 2, "Vaata üle", {true, true, "Valmis"});

    w.BackButton()->click();
    ExpectPage(w, 0, "Määra valikud", {false, true, "Edasi ->"});
    EXPECT_EQ(w.edtName->text(), "Uks") << "going back keeps what was entered";
    // Three "next 0" stand for the refusal, the silent stay and the real move; only the last is
    // followed by a "shown". The click on the disabled button left no "next 1".
    EXPECT_EQ(w.Log, QStringList({"shown 0", "next 0", "next 0", "next 0", "shown 1", "shown 2", "back 2",
                                  "shown 0"}));
    EXPECT_TRUE(w.isVisible());
}

TEST(Wizard, ValmisFinishesAndCancelUndoes) {
    TTestHost host;
    struct Case {
        const char* Name;
        std::function<void(TProbeWizard&)> Act;
        bool Open; // still open afterwards
        // Compared only when the wizard has closed, so the -1 of the case that stays open is never
        // read.
        int Result;
        const char* LastLog;
        QStringList Errors;
    } cases[] = {
        {"Valmis finishes",
         [](TProbeWizard& w) { w.NextButton()->click(); },
         false,
         QDialog::Accepted,
         "finish",
         {}},
        {"a refused finish keeps the wizard open",
         [](TProbeWizard& w) {
             w.RefuseFinish = true;
             w.NextButton()->click();
         },
         true,
         -1,
         "finish",
         {"Kirjed ei sobi"}},
        {"Katkesta undoes",
         [](TProbeWizard& w) { w.CancelButton()->click(); },
         false,
         QDialog::Rejected,
         "cancelled",
         {}},
        {"Escape undoes",
         [](TProbeWizard& w) {
             // sendEvent delivers at once and does not take ownership, so the event can live on
             // the stack and the window needs no focus.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&w, &esc);
         },
         false,
         QDialog::Rejected,
         "cancelled",
         {}},
        {"a failed undo is shown and the wizard closes",
         [](TProbeWizard& w) {
             w.FailCancel = true;
             w.close();
         },
         false,
         QDialog::Rejected,
         "cancelled",
         {"Tagasivõtmine ebaõnnestus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        host.ClearLog();
        TProbeWizard w;
        w.show();
        // Without a name NextPage would throw on page 0 and put an extra error in the host's list.
        w.edtName->setText("Uks");
        w.NextButton()->click();
        w.ShowPage(2);
        c.Act(w);
        EXPECT_EQ(w.isVisible(), c.Open);
        if (!c.Open) {
            EXPECT_EQ(w.result(), c.Result);
        }
        EXPECT_EQ(w.Log.last(), c.LastLog);
        // Exactly one ending per wizard: closing after a finish must not also run the undo.
        EXPECT_EQ(w.Log.count("finish") + w.Log.count("cancelled"), 1) << w.Log.join(", ").toStdString();
        EXPECT_EQ(host.Errors(), c.Errors);
    }
}

// Ten thousand steps with a cancel click waiting in the queue: seen at the next round of events.
TEST(Progress, TheWorkStopsWhenCancelledAndEventsAreProcessedAtABoundedRate) {
    struct Case {
        const char* Name;
        // Zero asks for events at every step; 3600 * 1000 ms is an hour, far longer than the loop
        // takes, so no later round comes.
        int IntervalMs;
        bool Cancel;
        bool Done;
        int StepsMax; // at most this many steps ran
    } cases[] = {
        {"cancelled, events at every step", 0, true, false, 2},
        {"cancelled, but no round of events comes", 3600 * 1000, true, true, 10000},
        {"ran to its end", 0, false, true, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgressDialog dialog(QStringLiteral("Importimine"), 10000);
        dialog.SetInterval(c.IntervalMs);
        int steps = 0;
        const bool done = dialog.Execute([&](TProgress& progress) {
            // Queued from inside the work, after the opening round of events, so the click waits
            // until a step lets events run. The button is the timer's context: if it is destroyed
            // first, the click is dropped.
            if (c.Cancel) QTimer::singleShot(0, dialog.CancelButton(), &QPushButton::click);
            for (int i = 0; i < 10000; ++i) {
                ++steps;
                if (!progress.Step()) return;
            }
        });
        EXPECT_EQ(done, c.Done);
        EXPECT_LE(steps, c.StepsMax);
        if (c.Done) {
            EXPECT_EQ(steps, 10000);
        }
        if (c.IntervalMs > 0) {
            EXPECT_EQ(dialog.EventRounds(), 1) << "only the round as the window opened";
        }
        EXPECT_FALSE(dialog.isVisible());
        // The step that reports the cancel counts as well, so the bar matches the counter after a
        // stop too.
        EXPECT_EQ(dialog.Bar()->value(), steps);
    }
    // A failure of the work closes the window and goes on.
    TProgressDialog dialog(QStringLiteral("Importimine"), 10);
    EXPECT_THROW(dialog.Execute([](TProgress&) { throw EDisplayError(QStringLiteral("Viga")); }),
                 EDisplayError);
    EXPECT_FALSE(dialog.isVisible());
}
