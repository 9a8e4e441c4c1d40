#pragma once

#include "core/LinkProtocol.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class TActivityLogGrid;
class TClientHost;
using TLogEventRecord = Link::TLogEvent;

// The rows of the activity log, newest first: the texts each shows and the event it came from.
// Rows come in batches, each one insertion on top; beyond the bound the oldest go in blocks, so
// that a steady stream removes rows a block at a time and not with every batch.
class TActivityLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColTime,
        ColEvent,
        ColObject,
        ColText,
        ColCard,
        ColDirection,
        // Kept for the plug-ins and the filters, not shown.
        ColUser,
        ColRecord,
        ColComponent,
        ColumnCount
    };
    static constexpr int ShownColumns = ColUser;
    // The object an event concerns, for the filter by object.
    static constexpr int ObjectIdRole = Qt::UserRole + 1;
    static constexpr int DefaultMaxRows = 2000;
    static constexpr int MinMaxRows = 20;
    static constexpr int MaxMaxRows = 200000;

    struct TRow {
        TLogEventRecord Event;
        QString Cells[ShownColumns];
    };
    // Gives a staged row its texts before it is shown: the row's record index and the row.
    using TTexts = std::function<void(int record, TRow& row)>;

    explicit TActivityLogModel(QObject* parent = nullptr);
    ~TActivityLogModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The most rows kept (clamped to MinMaxRows..MaxMaxRows); fewer rows than that stay as they are.
    void SetMaxRows(int rows);
    int MaxRows() const { return m_maxRows; }
    // How many of the oldest go at once when the bound is passed.
    int DropBlock() const { return std::max(1, m_maxRows / 20); }

    // The events on top, the last newest, as one insertion. Each new row is first handed to texts
    // (its record index is where it will be shown); objectText names the event's object.
    void Add(const QList<TLogEventRecord>& events, const std::function<QString(int objectId)>& objectText,
             const TTexts& texts);
    void Clear();

    // The row of a record, the one being staged included; none out of range.
    const TRow* Row(int record) const;
    // A shown cell's text changed after the row was shown.
    void SetCell(int record, int column, const QString& text);

private:
    TRow* EditableRow(int record);

    std::deque<TRow> m_rows;
    // The batch being given its texts, newest first: records 0.. are these while Add runs.
    std::vector<TRow>* m_staged = nullptr;
    int m_maxRows = DefaultMaxRows;
};

// The rows of one object, or all, and of the event codes of one registered event filter, or all;
// a row's record stays the model's row.
class TActivityLogFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TActivityLogFilter(TActivityLogModel* model, QObject* parent = nullptr);
    void SetObject(int objectId);
    int Object() const { return m_objectId; }
    // Rows whose value in the log grid's column (by its name, "colEVENT_CODE") is one of the codes;
    // no codes: every row.
    void SetEvents(const QString& column, const QSet<int>& codes);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TActivityLogModel* m_model;
    int m_objectId = 0;
    QString m_column;
    QSet<int> m_codes;
};

// The activity log as the service reports it, newest first, with the object names of the host:
// the latest events the service kept, at every login, then the live ones, up to a bound the host's
// settings give. Filtered to one object, a bar above the log says so and clears the filter.
// The plug-ins see it as a log grid (Grid()): they give a new row its text and direction, and a
// click or Enter on a row is theirs to answer.
class TActivityLogView : public QWidget {
    Q_OBJECT
public:
    using Column = TActivityLogModel::Column;
    static constexpr Column ColTime = TActivityLogModel::ColTime;
    static constexpr Column ColEvent = TActivityLogModel::ColEvent;
    static constexpr Column ColObject = TActivityLogModel::ColObject;
    static constexpr Column ColText = TActivityLogModel::ColText;
    static constexpr Column ColCard = TActivityLogModel::ColCard;
    static constexpr Column ColDirection = TActivityLogModel::ColDirection;

    // The least time between two showings of a stream of events: a person reads no faster.
    static constexpr int ShowInterval = 100;

    explicit TActivityLogView(TClientHost& host, QWidget* parent = nullptr);
    ~TActivityLogView() override;

    // Shows one event now, on top.
    void Add(const TLogEventRecord& event);
    // Shows the events on top, the last newest, as one insertion.
    void AddAll(const QList<TLogEventRecord>& events);
    // Shows only the events of that object; 0 shows all.
    void FilterObject(int objectId);
    int ObjectFilter() const { return m_filter->Object(); }
    QTableView* Table() const { return m_table; }
    TActivityLogModel* Model() const { return m_model; }
    QWidget* FilterBar() const { return m_filterBar; }
    // The event filters the plug-ins registered, and all events first.
    QComboBox* EventFilter() const { return m_eventFilter; }
    // Shows only the events of the entry of EventFilter() (0: all).
    void FilterEvents(int entry);
    // The rows kept, shown or filtered out; a record is a row of Model().
    int RecordCount() const { return m_model->rowCount(); }
    QString Text(int record, int column) const;
    // Whether the filter shows the record, and its cell in the table.
    bool Shown(int record) const;
    QModelIndex ShownIndex(int record, int column) const;
    // The log's rows as the plug-ins see them; a record is a row of Model().
    QObject* Grid() const;
    // "Column: value" lines of the kept row of that log record; none when the log no longer keeps it.
    std::optional<QStringList> RecordFields(qint64 recordId) const;

private:
    class TGrid;
    QString ObjectText(int objectId) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The host's events wait for the event loop's turn and are shown together then; while they
    // keep coming they are shown at most every ShowInterval, as each showing repaints the log.
    void Queue(const TLogEventRecord& event);
    void ShowQueued();
    void Clicked();
    // The plug-ins' event filters as entries of EventFilter(); the chosen one stays when it still is.
    void ListEventFilters();

    TClientHost& m_host;
    QWidget* m_filterBar;
    QLabel* m_filterText;
    QPushButton* m_clearFilter;
    QComboBox* m_eventFilter;
    struct TEventFilter {
        QString Column;
        QSet<int> Codes;
    };
    QList<TEventFilter> m_eventFilters;
    TActivityLogModel* m_model;
    TActivityLogFilter* m_filter;
    QTableView* m_table;
    QList<TLogEventRecord> m_queued;
    QTimer* m_showTimer;
    QElapsedTimer m_lastShown;
    std::unique_ptr<TGrid> m_grid;
};
