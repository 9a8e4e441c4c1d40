#pragma once

#include "core/ClientMemTable.h"

#include <QObject>

class QWidget;
class TGridView;

// The I/O links of the network: which input of an I/O module commands which door. The table is
// the service's "IOLinks"; the host's settings window saves its changes with its other pages.
class TIOLinksPage : public QObject {
    Q_OBJECT
public:
    // Builds the grid on the page.
    explicit TIOLinksPage(QWidget* page);
    ~TIOLinksPage() override;

    TClientMemTable& Table() { return m_cmtIOLinks; }
    TGridView* Grid() const { return m_grdIOLinks; }
    // The page became visible: load all rows, refill both combos, focus the grid (online only).
    void Shown();
    // Leaving the grid posts the row being edited.
    void Exit();
    void Close();
    // The combos' items: I/O modules (AR401DI) and door controllers, from the object list.
    void FillIOModules();
    void FillDoors();

private:
    TClientMemTable m_cmtIOLinks;
    TGridView* m_grdIOLinks;
};
