#pragma once

#include "model/AccessQueries.h"
#include "ui/Forms.h"

#include <QList>
#include <QString>

class QListWidget;

// One line of the explanation of a card event: the condition in the operator's words and whether
// it let the card through.
struct TAnalysisLine {
    QString Text;
    bool Holds = false;
    friend bool operator==(const TAnalysisLine&, const TAnalysisLine&) = default;
};

// Why a card was let through or refused, from what the service knew when it was presented: the
// holder, the card, its validity, then either the card's own privilege on the door or the door's
// groups. The explanation stops at the first fact that decided the event alone.
QList<TAnalysisLine> AnalyzeCardEvent(const TCardEventFacts& facts);

// The row of "Soyal.AnalyzeCardEvent" for the log record; the record gone raises EDisplayError,
// a reply of another shape EBugCheckError.
TCardEventFacts QueryCardEventFacts(qint64 recordId);

// The explanation of a card event at a door, "Läbipääsuvea analüüs".
class TDLGAccessEventInfo : public TDialogBase {
    Q_OBJECT
public:
    // The height the dialog is laid out for; a longer explanation grows it by a line's height.
    static constexpr int DesignedHeight = 260;
    static constexpr int DesignedWidth = 360;
    static constexpr int LineHeight = 19;
    explicit TDLGAccessEventInfo(qint64 recordId, QWidget* parent = nullptr);
    TDLGAccessEventInfo(const TCardEventFacts& facts, QWidget* parent = nullptr);
    ~TDLGAccessEventInfo() override;

    // The dialog's height for an explanation of this many lines.
    static int HeightFor(int lines);

private:
    QListWidget* clbResults;
};

// Shows the explanation of the log record's card event.
void ShowAccessEventInfo(qint64 recordId);
