#include "schedules/Delay.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

TZoomTrackBar::TZoomTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(Minimum, Maximum);
    setSingleStep(FineStep);
    // These two serve the base class's own moves, which know a single scale; the keys and the
    // wheel go through Step instead.
    setPageStep(FinePage);
    // The marks of the two scales are drawn by paintEvent; the style's own would be evenly spaced.
    setTickPosition(QSlider::NoTicks);
    setMinimumWidth(480);
    setMinimumHeight(56);
}

TZoomTrackBar::~TZoomTrackBar() = default;

// Chooses the step by the current position and the direction, and setValue holds the result within
// the range. From 125 a step right gives 175 (75 s to 105 s), while a step left gives 117 (70 s).
// A step is not split at the boundary: from 129 one step left lands on 79.
void TZoomTrackBar::Step(bool up, bool page) {
    const int at = value();
    // The scale the step starts on: the boundary belongs to the fine scale going left.
    const bool fine = up ? at < ScaleBoundary : at <= ScaleBoundary;
    const int step = fine ? (page ? FinePage : FineStep) : (page ? CoarsePage : CoarseStep);
    setValue(up ? at + step : at - step);
}

void TZoomTrackBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        Step(false);
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        Step(true);
        return;
    case Qt::Key_PageDown:
        Step(false, true);
        return;
    case Qt::Key_PageUp:
        Step(true, true);
        return;
    default:
        QSlider::keyPressEvent(event);
    }
}

void TZoomTrackBar::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // One event is one step, however large the delta. A purely sideways turn moves nothing, but is
    // accepted as well.
    if (delta != 0) Step(delta > 0);
    event->accept();
}

int TZoomTrackBar::XOf(int position) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    return groove.left() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), position, span);
}

int TZoomTrackBar::MarksBottom() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this).bottom() + 4;
}

QList<int> TZoomTrackBar::LabelPositions() {
    QList<int> positions{Minimum};
    for (int p = ScaleBoundary; p <= Maximum; p += CoarseStep)
        positions << p;
    return positions;
}

QRect TZoomTrackBar::LabelRect(int position) const {
    const QFontMetrics metrics(font());
    const QString text = QString::number(TDLGDelay::SecondsOf(position));
    const int width = metrics.horizontalAdvance(text);
    // Centred under its mark, but kept inside the bar: the end values stand under the handle's
    // end positions, half a handle from the edges.
    const int left = std::clamp(XOf(position) - width / 2, 0, std::max(0, this->width() - width));
    return QRect(left, MarksBottom() + 4, width, metrics.height());
}

void TZoomTrackBar::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int top = groove.top() - 4;
    const int bottom = MarksBottom();
    for (int p = Minimum; p <= Maximum; p += p < ScaleBoundary ? FineStep : CoarseStep) {
        const int x = XOf(p);
        painter.drawLine(x, top - 3, x, top);
        painter.drawLine(x, bottom, x, bottom + 3);
    }
    // The values in seconds under the coarse marks and at the short end.
    const QFontMetrics metrics(font());
    for (int p : LabelPositions()) {
        const QRect at = LabelRect(p);
        painter.drawText(at.left(), at.top() + metrics.ascent(), QString::number(TDLGDelay::SecondsOf(p)));
    }
}

TDLGDelay::TDLGDelay(const QString& subject, int seconds, QWidget* parent)
    : TValueDialog<int>(parent), m_subject(subject), m_ztbDelay(Named<TZoomTrackBar>(this, "ztbDelay")),
      m_lblTime(Named<QLabel>(this, "lblTime")) {
    setObjectName(QStringLiteral("DLGDelay"));
    setWindowTitle(tr("Ava uks"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ztbDelay);
    m_lblTime->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_lblTime);
    AddOkCancel(this, layout);
    connect(m_ztbDelay, &QSlider::valueChanged, this, [this] { DelayChanged(); });
    m_ztbDelay->setValue(15);
    // A duration outside 3 to 255 s ends at the nearest end of the slider, as setValue clamps it.
    m_ztbDelay->setValue(PositionOf(seconds));
    DelayChanged();
    SetFirstField(m_ztbDelay);
}

TDLGDelay::~TDLGDelay() = default;

bool TDLGDelay::Ask(const QString& subject, int& seconds) {
    TDLGDelay dialog(subject, seconds);
    // The base class must be named here, because the static Ask of this class hides the inherited
    // one.
    const std::optional<int> chosen = dialog.TValueDialog<int>::Ask();
    if (!chosen) return false;
    seconds = *chosen;
    return true;
}

int TDLGDelay::PositionOf(int seconds) {
    // Rounding to a position shifts the time by at most 0.3 s, so whole seconds survive the way
    // there and back: 8 s gives 13.33, position 13, then 7.8 and again 8 s.
    return int(std::nearbyint(seconds / 0.6));
}

int TDLGDelay::SecondsOf(int position) {
    return int(std::nearbyint(position * 0.6));
}

QString TDLGDelay::DurationText(int seconds) {
    const int m = seconds / 60;
    const int s = seconds % 60;
    QString text;
    if (m > 0)
        text =
            QStringLiteral("%1 %2").arg(m).arg(QCoreApplication::translate("TDLGDelay", "minutit").toLower());
    if (s > 0)
        text += QStringLiteral(" %1 %2").arg(s).arg(
            QCoreApplication::translate("TDLGDelay", "sekundit").toLower());
    return text;
}

QString TDLGDelay::LabelText(const QString& subject, int seconds) {
    // Both arguments go into one arg call, so a "%2" inside a door's name is not taken for a
    // placeholder.
    return tr("Ava %1 %2").arg(subject, DurationText(seconds));
}

int TDLGDelay::ReadValue() const {
    return SecondsOf(m_ztbDelay->value());
}

void TDLGDelay::DelayChanged() {
    m_lblTime->setText(LabelText(m_subject, SecondsOf(m_ztbDelay->value())));
}
