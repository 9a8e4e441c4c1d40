#pragma once

#include "model/NodeProperties.h"

#include <QTime>
#include <QWidget>

class QCheckBox;
class QHeaderView;
class QMenu;
class QStandardItemModel;
class QTimeEdit;
class TBarItem;
class TClientNode;
class THMultiEditorRow;
class THVerticalGrid;

// A door's weekly timezone of the standard family: one from-to interval per weekday, with the
// quick-set menus of the user-interface container over the two columns.
class TfTimezoneStdFrame : public QWidget {
    Q_OBJECT
public:
    explicit TfTimezoneStdFrame(QWidget* parent = nullptr);
    ~TfTimezoneStdFrame() override;

    void LoadTimes(const TStdTimezone& times);
    TStdTimezone ReadTimes() const;
    // Unchecks the three check boxes and gives every day the same interval.
    void ResetTimes(TDateTime from, TDateTime to);
    void ArrangeLayout();
    // The auto-open timezone and the two flags from the block of the node's family.
    void LoadFromNode(const TClientNode& node);
    void SendToNode(TClientNode& node) const;

    // A quick-set button clicked while this frame has the menus: its tag is the value, its name
    // says the column.
    void ApplyQuickSet(const TBarItem* button);
    // Makes this frame the target of the menus' buttons and hands back the menu of the column.
    QMenu* TakeMenu(bool to);

    THVerticalGrid* Grid() const { return vgDayTimes; }
    QHeaderView* Header() const { return cxHeader1; }
    QTimeEdit* Editor(int day, bool to) const;
    QCheckBox* Enabled() const { return cbxEnabled; }
    QCheckBox* Option1() const { return cbxOption1; }
    QCheckBox* Option2() const { return cbxOption2; }
    // The header's captions over the two columns ("Algus" and "Lõpp" on some pages).
    void SetColumnCaptions(const QString& from, const QString& to);

    static QTime ToTime(TDateTime value);
    static TDateTime FromTime(const QTime& time);
    // A quick-set tag read as hhmm: 730 is 07:30.
    static QTime TagTime(int tag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void HeaderClicked(int section);
    // The day row that has or last had the focus.
    int FocusedDay() const;

    THVerticalGrid* vgDayTimes;
    THMultiEditorRow* merCaption;
    QList<THMultiEditorRow*> m_dayRows;
    QHeaderView* cxHeader1;
    QStandardItemModel* m_headerModel;
    QCheckBox* cbxEnabled;
    QCheckBox* cbxOption1;
    QCheckBox* cbxOption2;
    int m_focusedDay = 0;
};
