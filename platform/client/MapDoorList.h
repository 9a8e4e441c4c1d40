#pragma once

#include <QListWidget>
#include <QPointer>

class TFlexControl;
class TVeskoraFlexPanel;

// The open map's linked controls (its doors) as a list beside the map, so that a keyboard user
// reaches them: each row names a control the map shows and its state, also in its accessible
// name. Moving to a row brings its control into view; Enter or the menu key opens its popup.
// The rows follow the map, at most once per turn of the event loop however many states change.
class TMapDoorList : public QListWidget {
    Q_OBJECT
public:
    explicit TMapDoorList(TVeskoraFlexPanel* panel, QWidget* parent = nullptr);

    // Builds the rows again now (otherwise it happens when the event loop runs next).
    void Refresh();
    // The control of a row; none once it is gone.
    TFlexControl* ControlOf(int row) const;
    int RowOf(const TFlexControl* control) const;
    // A row's text: the control's name and its state.
    static QString RowText(TFlexControl* control);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ScheduleRefresh();
    void Watch(TFlexControl* control);
    void OpenPopup(int row);

    TVeskoraFlexPanel* m_panel;
    QList<QPointer<TFlexControl>> m_controls;
    QList<QPointer<TFlexControl>> m_watched;
    bool m_refreshPending = false;
};
