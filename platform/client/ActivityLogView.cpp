/*
 * Turns the host's log events into table rows, newest on top, and lets the plug-ins supply texts,
 * register event filters and answer clicks. A host event passes through Queue to ShowQueued, which
 * hands all waiting events to TActivityLogModel::Add as one batch. Add stages the batch, has the
 * plug-ins fill in its texts through the grid, then inserts it and drops the oldest rows above the
 * bound. TActivityLogFilter sits between model and table, so table rows and model rows differ
 * while a filter is on; records are model rows, and record 0 is the newest. A record number is
 * therefore good only until the next batch shifts the rows.
 */
#include "ActivityLogView.h"

#include "ClientHost.h"
#include "core/DateTime.h"
#include "core/SysObjectList.h"
#include "ui/ActivityLog.h"
#include "ui/ServicePlugin.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// A column of the grid the plug-ins see: a shown cell's text, or a value of the row's event.
struct TGridColumn {
    QLatin1StringView Name;
    int Column; // -1: no column of the model
    // When set, it wins over the cell's text and makes the column read only to the plug-ins.
    QVariant (*EventValue)(const TLogEventRecord&);
};
// An entry whose column is -1 or not below ShownColumns must have an EventValue, since GridValue
// would otherwise index outside Cells. colEVENT_CODE has both: the table shows its text, while
// plug-ins and filters get the number.
constexpr TGridColumn GridColumns[] = {
    {QLatin1StringView("colEVENT_TIME"), TActivityLogModel::ColTime, nullptr},
    {QLatin1StringView("colEVENT_CODE"), TActivityLogModel::ColEvent,
     [](const TLogEventRecord& e) { return QVariant(int(e.EventCode)); }},
    {QLatin1StringView("colOBJECT"), TActivityLogModel::ColObject, nullptr},
    {QLatin1StringView("colOBJECT_ID"), -1, [](const TLogEventRecord& e) { return QVariant(e.ObjectId); }},
    {QLatin1StringView("colLOG_TEXT"), TActivityLogModel::ColText, nullptr},
    {QLatin1StringView("colCARD"), TActivityLogModel::ColCard, nullptr},
    {QLatin1StringView("colDIRECTION"), TActivityLogModel::ColDirection, nullptr},
    {QLatin1StringView("colID"), TActivityLogModel::ColRecord,
     [](const TLogEventRecord& e) { return QVariant(e.RecordId); }},
    {QLatin1StringView("colUSER_ID"), TActivityLogModel::ColUser,
     [](const TLogEventRecord& e) { return QVariant(e.UserId); }},
    {QLatin1StringView("colCOMPONENT_ID"), TActivityLogModel::ColComponent,
     [](const TLogEventRecord& e) { return QVariant(int(e.ComponentId)); }},
};

// The match is exact, case included. The pointer leads into the constant table and so stays valid;
// an unknown name gives null, which callers have to check.
const TGridColumn* GridColumn(const QString& name) {
    for (const TGridColumn& c : GridColumns)
        if (c.Name == name) return &c;
    return nullptr;
}

// A column without EventValue is taken straight from Cells with no bounds check, relying on how
// GridColumns is filled.
QVariant GridValue(const TActivityLogModel::TRow& row, const TGridColumn& column) {
    return column.EventValue ? column.EventValue(row.Event) : QVariant(row.Cells[column.Column]);
}

} // namespace

// --- the model -----------------------------------------------------------------------------------

TActivityLogModel::TActivityLogModel(QObject* parent) : QAbstractTableModel(parent) {}

TActivityLogModel::~TActivityLogModel() = default;

// A table has no child rows, so a valid parent gets 0. Staged rows are not counted until they are
// inserted.
int TActivityLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TActivityLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TActivityLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const TRow& row = m_rows[size_t(index.row())];
    // Answered before the column is looked at, so a cell of any column gives the object of its
    // row.
    if (role == ObjectIdRole) return row.Event.ObjectId;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case ColUser:
        return row.Event.UserId;
    case ColRecord:
        return row.Event.RecordId;
    case ColComponent:
        return int(row.Event.ComponentId);
    default:
        // The hidden columns have their own cases above; what remains must be an index into Cells,
        // which holds ShownColumns texts.
        if (index.column() < 0 || index.column() >= ShownColumns) return {};
        // Only a long text is worth a tip: the text column is cut at the window's edge.
        if (role == Qt::ToolTipRole && index.column() != ColText) return {};
        return row.Cells[index.column()];
    }
}

QVariant TActivityLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case ColTime:
        return tr("Aeg");
    case ColEvent:
        return tr("Sündmus");
    case ColObject:
        return tr("Objekt");
    case ColText:
        return tr("Tekst");
    case ColCard:
        return tr("Kaart");
    case ColDirection:
        return tr("Suund");
    case ColUser:
        return tr("Kasutaja ID");
    case ColRecord:
        return tr("Kirje ID");
    case ColComponent:
        return tr("Komponent");
    default:
        return {};
    }
}

// Unlike Add, this cuts exactly to the bound and not by blocks. The oldest rows are at the end, so
// they are the ones to go. A request for 5 rows becomes 20, and with 50 rows kept, rows 20 to 49
// are removed.
void TActivityLogModel::SetMaxRows(int rows) {
    m_maxRows = std::clamp(rows, MinMaxRows, MaxMaxRows);
    const int count = int(m_rows.size());
    if (count <= m_maxRows) return;
    beginRemoveRows({}, m_maxRows, count - 1);
    m_rows.erase(m_rows.begin() + m_maxRows, m_rows.end());
    endRemoveRows();
}

void TActivityLogModel::Add(const QList<TLogEventRecord>& events,
                            const std::function<QString(int objectId)>& objectText, const TTexts& texts) {
    // Only the newest of a long run can stay.
    const qsizetype from = std::max<qsizetype>(0, events.size() - m_maxRows);
    // With a bound of 2000 and 2500 events, from is 500 and count 2000: the first 500 events are
    // skipped before any text is asked for them.
    const int count = int(events.size() - from);
    if (count == 0) return;
    // Events of one command mostly share their time to the millisecond; each new time asks the
    // system's time zone again.
    const QLocale locale;
    // Empty at first, so the first event differs from it whatever its time is and gets its text
    // formatted.
    std::optional<TDateTime> lastTime;
    QString lastTimeText;
    std::vector<TRow> staged(static_cast<size_t>(count));
    // Resets m_staged on every way out of Add, an exception from a plug-in's text callback
    // included; otherwise it would point to a destroyed vector. It is declared after staged, so it
    // is destroyed first.
    struct TUnstage {
        std::vector<TRow>*& Staged;
        ~TUnstage() { Staged = nullptr; }
    } unstage{m_staged};
    // From here on EditableRow finds the new rows, so a plug-in can write through the grid to a
    // row that is not yet inserted.
    m_staged = &staged;
    for (int record = 0; record < count; ++record) {
        TRow& row = staged[size_t(record)];
        // The events come oldest first and the rows go newest first. With 25 events and a bound of
        // 20, from is 5: record 0 takes event 24 and record 19 takes event 5.
        row.Event = events.at(from + count - 1 - record);
        const TLogEventRecord& event = row.Event;
        if (lastTime != event.Time) {
            lastTime = event.Time;
            lastTimeText = locale.toString(DateTimeUtil::ToQDateTime(event.Time), QLocale::ShortFormat);
        }
        row.Cells[ColTime] = lastTimeText;
        row.Cells[ColEvent] = QString::number(event.EventCode);
        row.Cells[ColObject] = objectText(event.ObjectId);
        row.Cells[ColText] = event.Text;
        row.Cells[ColCard] = event.CardNumber.IsEmpty() ? QString() : event.CardNumber.ToString();
        // The host has no direction of its own to show: a plug-in that knows the event gives it.
        if (texts) texts(record, row);
    }
    beginInsertRows({}, 0, count - 1);
    // Walked from the oldest to the newest, so that the newest is pushed last and ends at row 0,
    // in the order the records were numbered.
    for (auto it = staged.rbegin(); it != staged.rend(); ++it)
        m_rows.push_front(std::move(*it));
    endInsertRows();
    const int total = int(m_rows.size());
    if (total <= m_maxRows) return;
    // Down by whole blocks, so that the next rows have room before the next removal.
    const int block = DropBlock();
    // The excess is rounded up to whole blocks. With a bound of 2000 a block is 100: 2001 rows
    // lose 100 and leave 1900, and 2150 rows lose 200 and leave 1950. The log may thus hold fewer
    // rows than its bound after a removal.
    const int drop = std::min(total, (total - m_maxRows + block - 1) / block * block);
    beginRemoveRows({}, total - drop, total - 1);
    m_rows.erase(m_rows.end() - drop, m_rows.end());
    endRemoveRows();
}

void TActivityLogModel::Clear() {
    // A reset makes views drop their selection and current row, so it is spared when there is
    // nothing to clear.
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// Shares the lookup of EditableRow; the cast is undone by the const result, so callers can read
// but not change the row.
const TActivityLogModel::TRow* TActivityLogModel::Row(int record) const {
    return const_cast<TActivityLogModel*>(this)->EditableRow(record);
}

// While a batch gets its texts, records count through the staged rows first and then the shown
// ones, as they will after the insertion. With 3 staged rows, record 1 is staged row 1 and record
// 5 is shown row 2. A pointer to a staged row does not outlive Add.
TActivityLogModel::TRow* TActivityLogModel::EditableRow(int record) {
    if (record < 0) return nullptr;
    if (m_staged) {
        if (record < int(m_staged->size())) return &(*m_staged)[size_t(record)];
        record -= int(m_staged->size());
    }
    return record < int(m_rows.size()) ? &m_rows[size_t(record)] : nullptr;
}

// Hidden columns have no cell and are ignored, as is a record out of range. An unchanged text
// returns early, which spares the views a needless update.
void TActivityLogModel::SetCell(int record, int column, const QString& text) {
    if (column < 0 || column >= ShownColumns) return;
    if (TRow* row = EditableRow(record)) {
        if (row->Cells[column] == text) return;
        row->Cells[column] = text;
        // A staged row is not shown yet: it is told with its insertion.
        const int shownRow = m_staged ? record - int(m_staged->size()) : record;
        // Views still number rows as before the insertion, so the staged count is taken off: with
        // 3 staged rows, record 5 is announced as row 2, while record 1 gives -2 and is not
        // announced.
        if (shownRow >= 0) emit dataChanged(index(shownRow, column), index(shownRow, column));
    }
}

// --- the filter ----------------------------------------------------------------------------------

TActivityLogFilter::TActivityLogFilter(TActivityLogModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(model) {
    // The proxy gets the same model that m_model points to, since filterAcceptsRow uses source row
    // numbers directly as records of m_model.
    setSourceModel(model);
}

// Filters anew even when the arguments are unchanged.
void TActivityLogFilter::SetEvents(const QString& column, const QSet<int>& codes) {
    m_column = column;
    m_codes = codes;
    invalidateFilter();
}

// 0 stands for no object filter. The event codes set by SetEvents stay in force beside it.
void TActivityLogFilter::SetObject(int objectId) {
    if (objectId == m_objectId) return;
    m_objectId = objectId;
    invalidateFilter();
}

// A row must pass both the object test and the code test. With codes set but a column name the
// grid lacks, no row passes. Values are compared as integers, so a cell text that is no number
// counts as 0.
bool TActivityLogFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const TActivityLogModel::TRow* row = m_model->Row(sourceRow);
    if (!row) return false;
    if (m_objectId != 0 && row->Event.ObjectId != m_objectId) return false;
    if (m_codes.isEmpty()) return true;
    const TGridColumn* column = GridColumn(m_column);
    return column && m_codes.contains(GridValue(*row, *column).toInt());
}

// --- the view ------------------------------------------------------------------------------------

// The model's rows by the column names the plug-ins use; the values of a row's event are read only.
class TActivityLogView::TGrid : public TActivityLogGrid {
public:
    // The grid borrows these pointers. The view owns all three as child objects, and they outlive
    // the grid: m_grid goes with the view's members, before the QWidget base deletes its children.
    TGrid(TActivityLogModel* model, TActivityLogFilter* filter, QTableView* table)
        : m_model(model), m_filter(filter), m_table(table) {}
    bool HasColumn(const QString& column) const override { return GridColumn(column) != nullptr; }
    // An unknown column and a record out of range both give an invalid QVariant, so a caller
    // cannot tell them apart without HasColumn.
    QVariant Value(int record, const QString& column) const override {
        const TGridColumn* c = GridColumn(column);
        const TActivityLogModel::TRow* row = c ? m_model->Row(record) : nullptr;
        return row ? GridValue(*row, *c) : QVariant();
    }
    void SetValue(int record, const QString& column, const QVariant& value) override {
        const TGridColumn* c = GridColumn(column);
        // Columns backed by an event value are refused silently, colEVENT_CODE too, although it
        // has a shown cell. This also keeps the -1 of colOBJECT_ID away from SetCell.
        if (!c || c->EventValue) return;
        m_model->SetCell(record, c->Column, value.toString());
    }
    // The table's current row is a row of the filter and is mapped back to the model. If the
    // filter shows just records 4 and 9, focus on the second table row gives 9; without a current
    // row the result is -1.
    int FocusedRecord() const override {
        const QModelIndex current = m_table->currentIndex();
        return current.isValid() ? m_filter->mapToSource(current).row() : -1;
    }

private:
    TActivityLogModel* m_model;
    TActivityLogFilter* m_filter;
    QTableView* m_table;
};

// Members are initialised in the order the header declares them, and this relies on it: the filter
// bar comes before its label and button, the model before the filter, and all of them before the
// grid that takes their pointers.
TActivityLogView::TActivityLogView(TClientHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_filterBar(new QWidget(this)), m_filterText(new QLabel(m_filterBar)),
      m_clearFilter(new QPushButton(tr("Tühjenda filter"), m_filterBar)), m_eventFilter(new QComboBox(this)),
      m_model(new TActivityLogModel(this)), m_filter(new TActivityLogFilter(m_model, this)),
      m_table(new QTableView(this)), m_showTimer(new QTimer(this)),
      m_grid(std::make_unique<TGrid>(m_model, m_filter, m_table)) {
    setObjectName(QStringLiteral("ActivityLogView"));
    m_filterBar->setObjectName(QStringLiteral("pnlLogFilter"));
    m_filterText->setObjectName(QStringLiteral("lblLogFilter"));
    m_clearFilter->setObjectName(QStringLiteral("btnClearLogFilter"));
    auto* bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addWidget(m_filterText, 1);
    bar->addWidget(m_clearFilter);
    m_filterBar->hide();
    // 0 lifts the object filter and hides the bar again; the event filter keeps its choice.
    connect(m_clearFilter, &QPushButton::clicked, this, [this] { FilterObject(0); });

    // The plug-ins' event filters above the log, all events at first.
    auto* events = new QWidget(this);
    events->setObjectName(QStringLiteral("pnlEventFilter"));
    auto* eventsBar = new QHBoxLayout(events);
    eventsBar->setContentsMargins(6, 4, 6, 4);
    m_eventFilter->setObjectName(QStringLiteral("cbxEventFilter"));
    m_eventFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* eventsCaption = new QLabel(tr("Sündmused:"), events);
    eventsCaption->setBuddy(m_eventFilter);
    eventsBar->addWidget(eventsCaption);
    eventsBar->addWidget(m_eventFilter);
    eventsBar->addStretch(1);
    // Fills the list with the plug-ins present now; later changes come by PluginsChanged. It ends
    // in FilterEvents, so the plug-ins are already notified once during construction, before the
    // grid is registered below.
    ListEventFilters();
    // activated comes from the operator's choice and not from setCurrentIndex, so FilterEvents can
    // set the entry itself without being called again.
    connect(m_eventFilter, &QComboBox::activated, this, &TActivityLogView::FilterEvents);
    connect(&host, &TClientHost::PluginsChanged, this, &TActivityLogView::ListEventFilters);
    m_table->setObjectName(QStringLiteral("tvLog"));
    // Must come before the per-column settings below: the header has no sections to stretch, hide
    // or size until the model gives it columns.
    m_table->setModel(m_filter);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    // Every row one line high: nothing is measured per row, as the log holds thousands.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(ColText, QHeaderView::Stretch);
    for (int c = TActivityLogModel::ShownColumns; c < TActivityLogModel::ColumnCount; ++c)
        m_table->setColumnHidden(c, true);
    // A timestamp on one line, the widest of its format in full; measured once, not per row.
    m_table->setWordWrap(false);
    const QString widest =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    // Qt's styles keep this margin on both sides of a cell's text, hence twice in the width below;
    // the 8 pixels are extra room.
    const int margin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
    m_table->horizontalHeader()->resizeSection(
        ColTime, qMax(m_table->horizontalHeader()->sectionSizeHint(ColTime),
                      m_table->fontMetrics().horizontalAdvance(widest) + 2 * margin + 8));
    // A click or Enter on a row is the plug-ins' to answer, as the operator's doing.
    connect(m_table, &QTableView::clicked, this, [this] { Clicked(); });
    // The filter is on the table, which has the keyboard focus, so eventFilter sees Enter before
    // the table handles it.
    m_table->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(events);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_table);
    // The log grid itself is the data controller of the plug-ins' texts, and its two text columns
    // are named as the plug-ins look them up.
    m_grid->setObjectName(QStringLiteral("tvLog"));
    // The view keeps ownership through m_grid; the host is given a plain pointer.
    host.RegisterObject(QStringLiteral("Views.ActivityLog"), m_grid.get());
    for (const char* column : {"colLOG_TEXT", "colDIRECTION"}) {
        // These objects carry no data, just a name to be found by, such as tvLog.colLOG_TEXT. The
        // view owns them as their parent.
        auto* named = new QObject(this);
        named->setObjectName(QString::fromLatin1(column));
        host.RegisterObject(QStringLiteral("tvLog.") + named->objectName(), named);
    }
    // One start gives one showing. Queue starts the timer again when an event meets an empty
    // queue.
    m_showTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, &TActivityLogView::ShowQueued);
    m_model->SetMaxRows(host.ActivityLogRows());
    connect(&host, &TClientHost::ActivityLogRowsChanged, m_model, &TActivityLogModel::SetMaxRows);
    connect(&host, &TClientHost::LogEvent, this, &TActivityLogView::Queue);
    // At every login the service sends its latest events before the live ones: what was shown or
    // still waits to be goes, so that an event the host saw before it lost the link is not shown
    // twice.
    connect(&host, &TClientHost::StateChanged, this, [this](TClientHost::TState state) {
        if (state != TClientHost::TState::Connected) return;
        m_queued.clear();
        // With the queue emptied, a timer left running could still call ShowQueued and restart the
        // interval clock though nothing was shown.
        m_showTimer->stop();
        m_model->Clear();
    });
}

// Defined here because TGrid is complete only in this file, and the unique_ptr needs the complete
// type to delete it.
TActivityLogView::~TActivityLogView() = default;

QObject* TActivityLogView::Grid() const {
    return m_grid.get();
}

// No row is passed on: a plug-in can get it from the grid's FocusedRecord.
void TActivityLogView::Clicked() {
    m_host.ActivityLogClicked(m_grid.get());
}

bool TActivityLogView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the keypad's key. Without a current row the key is not consumed and takes
        // its normal way to the table.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_table->currentIndex().isValid()) {
            Clicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A hidden column or a record out of range gives an empty text, the same as an empty cell.
QString TActivityLogView::Text(int record, int column) const {
    const TActivityLogModel::TRow* row = m_model->Row(record);
    return row && column >= 0 && column < TActivityLogModel::ShownColumns ? row->Cells[column] : QString();
}

bool TActivityLogView::Shown(int record) const {
    // The filter hides whole rows, so column 0 can speak for the record.
    return ShownIndex(record, 0).isValid();
}

// The result is a position in the table. It is invalid when the filter hides the record or when
// the record does not exist.
QModelIndex TActivityLogView::ShownIndex(int record, int column) const {
    return m_filter->mapFromSource(m_model->index(record, column));
}

// Searches the model from the newest row down, so a row the filters hide is found as well. Only
// the shown columns are listed, and an empty cell still gets its line.
std::optional<QStringList> TActivityLogView::RecordFields(qint64 recordId) const {
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const TActivityLogModel::TRow* row = m_model->Row(r);
        if (row->Event.RecordId != recordId) continue;
        QStringList lines;
        for (int c = 0; c < TActivityLogModel::ShownColumns; ++c)
            lines << tr("%1: %2").arg(m_model->headerData(c, Qt::Horizontal).toString(), row->Cells[c]);
        return lines;
    }
    return std::nullopt;
}

// 0 means the event concerns no object and gives no text. An id the host does not know is shown as
// its number, so the event can still be told apart.
QString TActivityLogView::ObjectText(int objectId) const {
    if (objectId == 0) return {};
    TCustomSysObject* object = m_host.SysObjects().FindById(objectId);
    return object ? object->Name() : QString::number(objectId);
}

// Bypasses the queue: events still waiting there are shown later and so end up above this one.
void TActivityLogView::Add(const TLogEventRecord& event) {
    AddAll({event});
}

void TActivityLogView::AddAll(const QList<TLogEventRecord>& events) {
    m_model->Add(
        events, [this](int objectId) { return ObjectText(objectId); },
        [this](int record, TActivityLogModel::TRow& row) {
            // A plug-in that knows the event gives the row its own text and direction.
            TActivityLogEvent logEvent(row.Event);
            // The plug-ins run while the row is staged, so a SetValue on the grid for this record
            // reaches it before it is shown. logEvent lives for this call alone and must not be
            // kept.
            m_host.ActivityLogText(&logEvent, record, m_grid.get());
        });
}

// The timer is started just for the first waiting event, so later ones join the same showing
// without delaying it. If the last showing began 30 ms ago, the wait is 70 ms; after 250 ms, or
// when nothing was shown yet, it is 0.
void TActivityLogView::Queue(const TLogEventRecord& event) {
    if (m_queued.isEmpty()) {
        // After a quiet while at the event loop's next turn, else when the interval is over.
        const qint64 since = m_lastShown.isValid() ? m_lastShown.elapsed() : ShowInterval;
        m_showTimer->start(int(std::max<qint64>(0, ShowInterval - since)));
    }
    // Appended oldest first, the order Add expects. The cut below waits for twice the bound and so
    // does not move the list for each event: with a bound of 2000, the queue is cut at 4000 to its
    // latest 2000.
    m_queued.append(event);
    // A flood keeps no more than the log can show of it.
    if (m_queued.size() >= 2 * m_model->MaxRows()) m_queued.remove(0, m_queued.size() - m_model->MaxRows());
}

void TActivityLogView::ShowQueued() {
    // Started before the work, so the time spent on showing counts towards the interval.
    m_lastShown.start();
    // The queue is emptied before the plug-ins are called. An event that arrives during AddAll
    // then finds an empty queue and starts the timer for its own showing.
    const QList<TLogEventRecord> events = std::exchange(m_queued, {});
    AddAll(events);
}

// The combo box and m_eventFilters are cleared and filled in step, as FilterEvents uses the entry
// number as index into the list. The choice is remembered by its text, because entry numbers shift
// when plug-ins come or go.
void TActivityLogView::ListEventFilters() {
    const QString chosen = m_eventFilter->currentIndex() > 0 ? m_eventFilter->currentText() : QString();
    m_eventFilter->clear();
    m_eventFilters.clear();
    m_eventFilter->addItem(tr("Kõik sündmused"));
    // Entry 0 has no codes, which the filter takes as every event.
    m_eventFilters.append(TEventFilter{});
    for (const TVeskoraClientServicePlugin* plugin : m_host.Plugins())
        for (const TVeskoraClientServicePlugin::TEventLogFilter& f : plugin->EventLogFilters()) {
            m_eventFilter->addItem(tr("%1: %2").arg(f.GroupCaption, f.Caption));
            m_eventFilters.append(
                TEventFilter{f.Column, QSet<int>(f.EventCodes.begin(), f.EventCodes.end())});
        }
    // findText gives -1 when the chosen filter is gone, and max turns that into 0, all events. Of
    // entries with equal texts the first is taken.
    const int again = chosen.isEmpty() ? 0 : std::max(0, m_eventFilter->findText(chosen));
    m_eventFilter->setCurrentIndex(again);
    // Called directly because setCurrentIndex does not emit activated, and needed even for the
    // same entry, whose column or codes may have changed.
    FilterEvents(again);
}

// An entry out of range falls back to 0, which exists since the constructor ran ListEventFilters.
void TActivityLogView::FilterEvents(int entry) {
    if (entry < 0 || entry >= m_eventFilters.size()) entry = 0;
    // Brings the combo box in line when the call comes from code and not from the operator.
    if (m_eventFilter->currentIndex() != entry) m_eventFilter->setCurrentIndex(entry);
    const TEventFilter& filter = m_eventFilters.at(entry);
    m_filter->SetEvents(filter.Column, filter.Codes);
    // The plug-ins hear that the log's filter changed.
    m_host.ForEachPlugin("DoActifityLogFilter",
                         [](TVeskoraClientServicePlugin& p) { p.DoActifityLogFilter(); });
}

// Calling it again with the same object does not filter anew, but still refreshes the name in the
// bar.
void TActivityLogView::FilterObject(int objectId) {
    m_filter->SetObject(objectId);
    // The name as it is now: the object may have been renamed since its events came.
    m_filterText->setText(objectId != 0 ? tr("Filtreeritud: %1").arg(ObjectText(objectId)) : QString());
    m_filterBar->setVisible(objectId != 0);
}
