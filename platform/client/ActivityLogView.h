#pragma once

#include <QWidget>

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
class TActivityLogView : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxRows = 2000;
    enum Column { ColTime, ColEvent, ColObject, ColText, ColCard, ColumnCount };

    explicit TActivityLogView(TClientHost& host, QWidget* parent = nullptr);
    ~TActivityLogView() override;

    void Add(const TLogEventRecord& event);
    // Shows only the events of that object; 0 shows all.
    void FilterObject(int objectId);
    int ObjectFilter() const { return m_objectFilter; }
    QTableWidget* Table() const { return m_table; }
    QWidget* FilterBar() const { return m_filterBar; }

private:
    QString ObjectText(int objectId) const;

    TClientHost& m_host;
    QWidget* m_filterBar;
    QLabel* m_filterText;
    QPushButton* m_clearFilter;
    QTableWidget* m_table;
    int m_objectFilter = 0;
};
