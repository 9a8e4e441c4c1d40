#pragma once

#include "ui/FormKit.h"

#include <QSlider>

class QLabel;

// A track bar of two scales: fine steps at the short end, coarse ones beyond. The mouse wheel and
// the arrow keys move it one step of the scale it is on (down and left to the left).
class TZoomTrackBar : public QSlider {
    Q_OBJECT
public:
    static constexpr int Minimum = 5;
    static constexpr int Maximum = 425;
    // Where the fine scale (step 8, page 25) gives way to the coarse one (step 50, page 100).
    static constexpr int ScaleBoundary = 125;
    static constexpr int FineStep = 8;
    static constexpr int FinePage = 25;
    static constexpr int CoarseStep = 50;
    static constexpr int CoarsePage = 100;

    explicit TZoomTrackBar(QWidget* parent = nullptr);
    ~TZoomTrackBar() override;
    // One step (or a page) to the right when up, else to the left.
    void Step(bool up, bool page = false);
    // The positions that carry their value in seconds under the bar, and where each value is drawn.
    static QList<int> LabelPositions();
    QRect LabelRect(int position) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int XOf(int position) const;
    int MarksBottom() const;
};

// How long a door, or all doors, are opened: the track bar runs from 3 to 255 seconds in steps of
// 0.6 s of its positions.
class TDLGDelay : public TValueDialog<int> {
    Q_OBJECT
public:
    // subject: a door's name in double quotes, or "kõik uksed".
    explicit TDLGDelay(const QString& subject, int seconds, QWidget* parent = nullptr);
    ~TDLGDelay() override;

    // True and the chosen duration in seconds when closed with OK; else false, seconds unchanged.
    static bool Ask(const QString& subject, int& seconds);

    // The scale: round(seconds / 0.6) and back, halves to even.
    static int PositionOf(int seconds);
    static int SecondsOf(int position);
    // "1 minutit 30 sekundit": the minutes part when there are minutes, the seconds part (after a
    // space) when there are seconds.
    static QString DurationText(int seconds);
    // "Ava %1 %2" with the subject and the duration text.
    static QString LabelText(const QString& subject, int seconds);

    TZoomTrackBar* ztbDelay() const { return m_ztbDelay; }
    QLabel* lblTime() const { return m_lblTime; }

protected:
    int ReadValue() const override;

private:
    void DelayChanged();

    QString m_subject;
    TZoomTrackBar* m_ztbDelay;
    QLabel* m_lblTime;
};
