#include "ActivityLogView.h"

#include "ClientHost.h"
#include "core/DateTime.h"
#include "core/SysObjectList.h"
#include "ui/ActivityLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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
// What a row keeps beside its texts, on its first cell.
constexpr int ObjectIdRole = Qt::UserRole + 1;
constexpr int RecordIdRole = Qt::UserRole + 2;
constexpr int UserIdRole = Qt::UserRole + 3;
constexpr int ComponentIdRole = Qt::UserRole + 4;
constexpr int EventCodeRole = Qt::UserRole + 5;

// A column of the grid the plug-ins see: a cell's text, or a value its row keeps.
struct TGridColumn {
    QLatin1StringView Name;
    int Column;
    int Role;
};
constexpr TGridColumn GridColumns[] = {
    {QLatin1StringView("colEVENT_TIME"), TActivityLogView::ColTime, Qt::DisplayRole},
    {QLatin1StringView("colEVENT_CODE"), TActivityLogView::ColTime, EventCodeRole},
    {QLatin1StringView("colOBJECT"), TActivityLogView::ColObject, Qt::DisplayRole},
    {QLatin1StringView("colOBJECT_ID"), TActivityLogView::ColTime, ObjectIdRole},
    {QLatin1StringView("colLOG_TEXT"), TActivityLogView::ColText, Qt::DisplayRole},
    {QLatin1StringView("colCARD"), TActivityLogView::ColCard, Qt::DisplayRole},
    {QLatin1StringView("colDIRECTION"), TActivityLogView::ColDirection, Qt::DisplayRole},
    {QLatin1StringView("colID"), TActivityLogView::ColTime, RecordIdRole},
    {QLatin1StringView("colUSER_ID"), TActivityLogView::ColTime, UserIdRole},
    {QLatin1StringView("colCOMPONENT_ID"), TActivityLogView::ColTime, ComponentIdRole},
};

const TGridColumn* GridColumn(const QString& name) {
    for (const TGridColumn& c : GridColumns)
        if (c.Name == name) return &c;
    return nullptr;
}
} // namespace

// The table's rows by the column names the plug-ins use; the values a row keeps beside its texts
// are read only.
class TActivityLogView::TGrid : public TActivityLogGrid {
public:
    explicit TGrid(QTableWidget* table) : m_table(table) {}
    bool HasColumn(const QString& column) const override { return GridColumn(column) != nullptr; }
    QVariant Value(int record, const QString& column) const override {
        const TGridColumn* c = GridColumn(column);
        const QTableWidgetItem* item = c ? m_table->item(record, c->Column) : nullptr;
        return item ? item->data(c->Role) : QVariant();
    }
    void SetValue(int record, const QString& column, const QVariant& value) override {
        const TGridColumn* c = GridColumn(column);
        if (!c || c->Role != Qt::DisplayRole) return;
        if (QTableWidgetItem* item = m_table->item(record, c->Column)) item->setText(value.toString());
    }
    int FocusedRecord() const override { return m_table->currentRow(); }

private:
    QTableWidget* m_table;
};

TActivityLogView::TActivityLogView(TClientHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_filterBar(new QWidget(this)), m_filterText(new QLabel(m_filterBar)),
      m_clearFilter(new QPushButton(tr("Tühjenda filter"), m_filterBar)),
      m_table(new QTableWidget(0, ColumnCount, this)), m_grid(std::make_unique<TGrid>(m_table)) {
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
    m_table->setHorizontalHeaderLabels(
        {tr("Aeg"), tr("Sündmus"), tr("Objekt"), tr("Tekst"), tr("Kaart"), tr("Suund")});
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
    // A click or Enter on a row is the plug-ins' to answer, as the operator's doing.
    connect(m_table, &QTableWidget::cellClicked, this, [this] { m_host.ActivityLogClicked(m_grid.get()); });
    m_table->installEventFilter(this);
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

QObject* TActivityLogView::Grid() const {
    return m_grid.get();
}

bool TActivityLogView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_table->currentRow() >= 0) {
            m_host.ActivityLogClicked(m_grid.get());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<QStringList> TActivityLogView::RecordFields(qint64 recordId) const {
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (m_table->item(r, 0)->data(RecordIdRole).toLongLong() != recordId) continue;
        QStringList lines;
        for (int c = 0; c < ColumnCount; ++c)
            lines << tr("%1: %2").arg(m_table->horizontalHeaderItem(c)->text(), m_table->item(r, c)->text());
        return lines;
    }
    return std::nullopt;
}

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
        const QString cells[ColumnCount] = {lastTimeText,
                                            QString::number(event.EventCode),
                                            ObjectText(event.ObjectId),
                                            event.Text,
                                            event.CardNumber.IsEmpty() ? QString()
                                                                       : event.CardNumber.ToString(),
                                            QString()};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setData(ObjectIdRole, event.ObjectId);
            m_table->setItem(row, c, item);
        }
        QTableWidgetItem* first = m_table->item(row, 0);
        first->setData(RecordIdRole, event.RecordId);
        first->setData(UserIdRole, event.UserId);
        first->setData(ComponentIdRole, int(event.ComponentId));
        first->setData(EventCodeRole, int(event.EventCode));
        // A plug-in that knows the event gives the row its own text and direction.
        TActivityLogEvent logEvent(event);
        m_host.ActivityLogText(&logEvent, row, m_grid.get());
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
