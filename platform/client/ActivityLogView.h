#pragma once

#include <QWidget>

class QTableWidget;
class TClientHost;
namespace Link {
struct TLogEvent;
}
using TLogEventRecord = Link::TLogEvent;

// The activity log as the service reports it, newest first, with the object names of the host.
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
    QTableWidget* Table() const { return m_table; }

private:
    TClientHost& m_host;
    QTableWidget* m_table;
    int m_objectFilter = 0;
};
