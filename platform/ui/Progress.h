#pragma once

// Long work on the user-interface thread with a progress bar and "Katkesta": the work reports
// how far it is through TProgress, which keeps the window alive by processing the pending events,
// but at most once an interval, so that the reporting costs the work next to nothing.
//
//   const bool done = TProgressDialog::Run(tr("Kirjete importimine"), rows, [&](TProgress& progress) {
//       for (int i = 0; i < rows; ++i) {
//           ... one row ...
//           if (!progress.Step()) return; // cancelled
//       }
//   });
//
// Run raises what the work raises, after closing the window.
#include "Forms.h"
#include "UiExport.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class VESKORA_UI_EXPORT TProgress {
public:
    virtual ~TProgress();
    // Moves the bar (to position, or on by one) and processes the pending events when the interval
    // has passed since they were last processed. False once the operator has cancelled: the work
    // then stops at the next point where it can.
    virtual bool SetPosition(int position) = 0;
    bool Step() { return SetPosition(Position() + 1); }
    virtual int Position() const = 0;
    virtual void SetMaximum(int maximum) = 0;
    // A line over the bar ("Kirje 120 / 10000").
    virtual void SetText(const QString& text) = 0;
    virtual bool Cancelled() const = 0;
};

class VESKORA_UI_EXPORT TProgressDialog : public TDialogBase, public TProgress {
    Q_OBJECT
public:
    // How often events are processed while the work runs, at most.
    static constexpr int DefaultIntervalMs = 50;

    TProgressDialog(const QString& caption, int maximum, QWidget* parent = nullptr);
    ~TProgressDialog() override;

    // Shows the window (modal to the application), runs the work and closes the window. True when
    // the work ran to its end without being cancelled.
    static bool Run(const QString& caption, int maximum, const std::function<void(TProgress&)>& work,
                    int intervalMs = DefaultIntervalMs);
    bool Execute(const std::function<void(TProgress&)>& work);

    void SetInterval(int milliseconds) { m_intervalMs = milliseconds; }
    // How many times the pending events were processed during the last run.
    int EventRounds() const { return m_rounds; }

    bool SetPosition(int position) override;
    int Position() const override;
    void SetMaximum(int maximum) override;
    void SetText(const QString& text) override;
    bool Cancelled() const override { return m_cancelled; }

    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_btnCancel; }

protected:
    void reject() override;

private:
    void ProcessEvents();
    QLabel* m_lblText;
    QProgressBar* m_bar;
    QPushButton* m_btnCancel;
    QElapsedTimer m_sinceEvents;
    int m_intervalMs = DefaultIntervalMs;
    int m_rounds = 0;
    int m_position = 0;
    bool m_cancelled = false;
    bool m_running = false;
};
