#include "ActivityLogView.h"

#include "ClientHost.h"
#include "core/DateTime.h"
#include "core/SysObjectList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

namespace {
constexpr int ObjectIdRole = Qt::UserRole + 1;
}

TActivityLogView::TActivityLogView(TClientHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_filterBar(new QWidget(this)), m_filterText(new QLabel(m_filterBar)),
      m_clearFilter(new QPushButton(tr("Tühjenda filter"), m_filterBar)),
      m_table(new QTableWidget(0, ColumnCount, this)) {
    setObjectName(QStringLiteral("ActivityLogView"));
    m_filterBar->setObjectName(QStringLiteral("pnlLogFilter"));
    m_filterText->setObjectName(QStringLiteral("lblLogFilter"));
    m_clearFilter->setObjectName(QStringLiteral("btnClearLogFilter"));
    auto* bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addWidget(m_filterText, 1);
    bar->addWidget(m_clearFilter);
    m_filterBar->hide();
    connect(m_clearFilter, &QPushButton::clicked, this, [this] { FilterObject(0); });

    m_table->setObjectName(QStringLiteral("tvLog"));
    m_table->setHorizontalHeaderLabels({tr("Aeg"), tr("Sündmus"), tr("Objekt"), tr("Tekst"), tr("Kaart")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ColText, QHeaderView::Stretch);
    // A timestamp on one line, the widest of its format in full; measured once, not per row,
    // as the log holds thousands.
    m_table->setWordWrap(false);
    const QString widest =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    const int margin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
    m_table->horizontalHeader()->resizeSection(
        ColTime, qMax(m_table->horizontalHeader()->sectionSizeHint(ColTime),
                      m_table->fontMetrics().horizontalAdvance(widest) + 2 * margin + 8));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_table);
    host.RegisterObject(QStringLiteral("Views.ActivityLog"), m_table);
    connect(&host, &TClientHost::LogEvent, this, &TActivityLogView::Queue);
    // At every login the service sends its latest events before the live ones: what was shown or
    // still waits to be goes, so that an event the host saw before it lost the link is not shown
    // twice.
    connect(&host, &TClientHost::StateChanged, this, [this](TClientHost::TState state) {
        if (state != TClientHost::TState::Connected) return;
        m_queued.clear();
        m_table->setRowCount(0);
    });
}

TActivityLogView::~TActivityLogView() = default;

QString TActivityLogView::ObjectText(int objectId) const {
    if (objectId == 0) return {};
    TCustomSysObject* object = m_host.SysObjects().FindById(objectId);
    return object ? object->Name() : QString::number(objectId);
}

void TActivityLogView::Add(const TLogEventRecord& event) {
    AddAll({event});
}

void TActivityLogView::AddAll(const QList<TLogEventRecord>& events) {
    // Only the newest of a long run can stay.
    const qsizetype from = std::max<qsizetype>(0, events.size() - MaxRows);
    const int count = int(events.size() - from);
    if (count == 0) return;
    m_table->model()->insertRows(0, count);
    // Events of one command mostly share their time to the millisecond; each new time asks the
    // system's time zone again.
    const QLocale locale;
    std::optional<TDateTime> lastTime;
    QString lastTimeText;
    for (int row = 0; row < count; ++row) {
        const TLogEventRecord& event = events.at(from + count - 1 - row);
        if (lastTime != event.Time) {
            lastTime = event.Time;
            lastTimeText = locale.toString(DateTimeUtil::ToQDateTime(event.Time), QLocale::ShortFormat);
        }
        const QString cells[ColumnCount] = {
            lastTimeText, QString::number(event.EventCode), ObjectText(event.ObjectId), event.Text,
            event.CardNumber.IsEmpty() ? QString() : event.CardNumber.ToString()};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setData(ObjectIdRole, event.ObjectId);
            m_table->setItem(row, c, item);
        }
        // New rows are shown: only those of another object than the filter's are hidden.
        if (m_objectFilter != 0 && event.ObjectId != m_objectFilter) m_table->setRowHidden(row, true);
    }
    if (m_table->rowCount() > MaxRows) m_table->model()->removeRows(MaxRows, m_table->rowCount() - MaxRows);
}

void TActivityLogView::Queue(const TLogEventRecord& event) {
    if (m_queued.isEmpty())
        QMetaObject::invokeMethod(this, &TActivityLogView::ShowQueued, Qt::QueuedConnection);
    m_queued.append(event);
}

void TActivityLogView::ShowQueued() {
    const QList<TLogEventRecord> events = std::exchange(m_queued, {});
    AddAll(events);
}

void TActivityLogView::FilterObject(int objectId) {
    m_objectFilter = objectId;
    for (int r = 0; r < m_table->rowCount(); ++r)
        m_table->setRowHidden(r,
                              objectId != 0 && m_table->item(r, 0)->data(ObjectIdRole).toInt() != objectId);
    // The name as it is now: the object may have been renamed since its events came.
    m_filterText->setText(objectId != 0 ? tr("Filtreeritud: %1").arg(ObjectText(objectId)) : QString());
    m_filterBar->setVisible(objectId != 0);
}
