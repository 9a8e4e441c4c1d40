#pragma once

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;
class TClientHost;
namespace Link {
struct TLogEvent;
}
using TLogEventRecord = Link::TLogEvent;

// The activity log as the service reports it, newest first, with the object names of the host:
// the latest events the service kept, at every login, then the live ones.
// Filtered to one object, a bar above the log says so and clears the filter.
// The plug-ins see it as a log grid (Grid()): they give a new row its text and direction, and a
// click or Enter on a row is theirs to answer.
class TActivityLogView : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxRows = 2000;
    enum Column { ColTime, ColEvent, ColObject, ColText, ColCard, ColDirection, ColumnCount };

    explicit TActivityLogView(TClientHost& host, QWidget* parent = nullptr);
    ~TActivityLogView() override;

    // Shows one event now, on top.
    void Add(const TLogEventRecord& event);
    // Shows the events on top, the last newest, as one insertion: a command to every channel
    // brings an event per channel, and a table row inserted and one dropped at a time cost the
    // table and its header a walk over all their rows each.
    void AddAll(const QList<TLogEventRecord>& events);
    // Shows only the events of that object; 0 shows all.
    void FilterObject(int objectId);
    int ObjectFilter() const { return m_objectFilter; }
    QTableWidget* Table() const { return m_table; }
    QWidget* FilterBar() const { return m_filterBar; }
    // The log's rows as the plug-ins see them; a record is a row of Table().
    QObject* Grid() const;
    // "Column: value" lines of the shown row of that log record; none when the log no longer
    // shows it.
    std::optional<QStringList> RecordFields(qint64 recordId) const;

private:
    class TGrid;
    QString ObjectText(int objectId) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The host's events wait for the event loop's turn and are shown together then.
    void Queue(const TLogEventRecord& event);
    void ShowQueued();

    TClientHost& m_host;
    QWidget* m_filterBar;
    QLabel* m_filterText;
    QPushButton* m_clearFilter;
    QTableWidget* m_table;
    int m_objectFilter = 0;
    QList<TLogEventRecord> m_queued;
    std::unique_ptr<TGrid> m_grid;
};
