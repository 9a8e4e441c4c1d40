#include "schedules/TimezoneStdFrame.h"

#include "model/ParamsRecords.h"
#include "plugin/ClientObjects.h"
#include "plugin/HVGrid.h"
#include "plugin/SoyalAccess.h"
#include "ui/Bars.h"
#include "ui/FormKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Monday first, the same order as the day indexes of TStdTimezone. The constructor cuts off the
// first three letters to name the editors.
constexpr const char* DayRowNames[TStdTimezone::Days] = {
    "merMonday", "merTuesday", "merWednesday", "merThursday", "merFriday", "merSaturday", "merSunday"};
constexpr const char* DayCaptions[TStdTimezone::Days] = {QT_TRANSLATE_NOOP("TfTimezoneStdFrame", "Esmaspäev"),
                                                         QT_TRANSLATE_NOOP("TfTimezoneStdFrame", "Teisipäev"),
                                                         QT_TRANSLATE_NOOP("TfTimezoneStdFrame", "Kolmapäev"),
                                                         QT_TRANSLATE_NOOP("TfTimezoneStdFrame", "Neljapäev"),
                                                         QT_TRANSLATE_NOOP("TfTimezoneStdFrame", "Reede"),
                                                         QT_TRANSLATE_NOOP("TfTimezoneStdFrame", "Laupäev"),
                                                         QT_TRANSLATE_NOOP("TfTimezoneStdFrame", "Pühapäev")};

QTimeEdit* NewTimeEditor(QWidget* parent, const QString& name) {
    auto* editor = new QTimeEdit(parent);
    editor->setObjectName(name);
    editor->setDisplayFormat(QStringLiteral("HH:mm"));
    editor->setAlignment(Qt::AlignCenter);
    editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The editor's time follows the typing, so ReadTimes and the quick set see a value that is
    // still being typed.
    editor->setKeyboardTracking(true);
    editor->setTime(QTime(0, 0));
    return editor;
}

// The auto-open flag and the first-card flag of the node's door block.
struct TDoorFlags {
    bool AutoOpen = false;
    bool FirstCard = false;
};

// Each supported kind keeps the flags in its own record. Other kinds, and nodes without
// properties, give both flags as false.
TDoorFlags FlagsOf(const TClientNode& node) {
    TDoorFlags flags;
    TNodeProperties* properties = node.Properties();
    if (!properties) return flags;
    switch (PropertyEditorOf(node.NodeType())) {
    case TPropertyEditorKind::H721: {
        TParams721 record;
        Read721Params(*properties, record);
        flags = {record.AutoOpenEnabled(), record.OpenAfterFirstCard()};
        break;
    }
    case TPropertyEditorKind::E829: {
        TParams829 record;
        Read829Params(*properties, record);
        flags = {record.AutoOpenEnabled(), record.OpenAfterFirstCard()};
        break;
    }
    default:
        break;
    }
    return flags;
}

} // namespace

// Row 0 of the grid is only a place for the header to cover; the day rows follow it and are
// collected in m_dayRows, where Monday is 0.
TfTimezoneStdFrame::TfTimezoneStdFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TfTimezoneStdFrame"));
    vgDayTimes = new THVerticalGrid(this);
    merCaption = vgDayTimes->AddRow(QStringLiteral("merCaption"));
    merCaption->SetFocusable(false);
    for (int day = 0; day < TStdTimezone::Days; ++day) {
        THMultiEditorRow* row = vgDayTimes->AddRow(QString::fromLatin1(DayRowNames[day]));
        // "merMonday" gives "Monday", and so "edMondayFrom" and "edMondayTo".
        const QString base = QString::fromLatin1(DayRowNames[day]).mid(3);
        const QString caption = tr(DayCaptions[day]);
        QTimeEdit* from = NewTimeEditor(vgDayTimes, QStringLiteral("ed%1From").arg(base));
        QTimeEdit* to = NewTimeEditor(vgDayTimes, QStringLiteral("ed%1To").arg(base));
        // The order of adding fixes the editor index that the other methods use: 0 is from, 1 is
        // to.
        row->AddEditor(from, caption);
        row->AddEditor(to, caption);
        row->SetShowOneCaption(true);
        for (QTimeEdit* editor : {from, to}) {
            editor->installEventFilter(this);
            // The right button and the keys reach the line edit inside first.
            if (QLineEdit* line = editor->findChild<QLineEdit*>()) line->installEventFilter(this);
        }
        m_dayRows.append(row);
    }

    // A header view takes its sections from a model, so this one has three columns and no rows.
    m_headerModel = new QStandardItemModel(0, 3, this);
    m_headerModel->setHorizontalHeaderLabels({QString(), tr("Ava"), tr("Sulge")});
    cxHeader1 = new QHeaderView(Qt::Horizontal, this);
    cxHeader1->setObjectName(QStringLiteral("cxHeader1"));
    cxHeader1->setModel(m_headerModel);
    cxHeader1->setSectionsClickable(true);
    cxHeader1->setSortIndicatorShown(false);
    // The user cannot drag the sections, which have to stay in line with the editors below;
    // ArrangeLayout still sets their widths.
    cxHeader1->setSectionResizeMode(QHeaderView::Fixed);
    cxHeader1->setStretchLastSection(false);
    connect(cxHeader1, &QHeaderView::sectionClicked, this,
            [this](int section) { ReportFailures([&] { HeaderClicked(section); }); });

    cbxEnabled = Named<QCheckBox>(this, "cbxEnabled", tr("Luba automaatne avanemine"));
    cbxOption1 = Named<QCheckBox>(this, "cbxOption1", tr("Jäta uks avatuks alles peale esimest kaarti"));
    cbxOption2 = Named<QCheckBox>(this, "cbxOption2", tr("Lae ajatsoon kontrollerisse"));
    // Starting state only: LoadFromNode sets the first two from the node and leaves the upload box
    // alone.
    for (QCheckBox* box : {cbxEnabled, cbxOption1, cbxOption2})
        box->setChecked(true);
    ArrangeLayout();
}

TfTimezoneStdFrame::~TfTimezoneStdFrame() = default;

// Drops the date part and rounds to whole minutes: 45000.75 leaves 0.75 · 1440 = 1080, which is
// 18:00.
QTime TfTimezoneStdFrame::ToTime(TDateTime value) {
    const double fraction = value - std::floor(value);
    // A time such as 23:59:45 rounds to 1440, which would make the invalid hour 24; the upper
    // limit holds it at 23:59.
    const int minutes = std::clamp(int(std::lround(fraction * 1440.0)), 0, 1439);
    return QTime(minutes / 60, minutes % 60);
}

// Seconds are dropped, and an invalid time counts as midnight.
TDateTime TfTimezoneStdFrame::FromTime(const QTime& time) {
    if (!time.isValid()) return 0.0;
    return DateTimeUtil::EncodeTime(time.hour(), time.minute());
}

// The tag holds hours and minutes as decimal digits: 1730 gives 17:30. Parts out of range are
// limited, so 2475 gives 23:59.
QTime TfTimezoneStdFrame::TagTime(int tag) {
    return QTime(std::clamp(tag / 100, 0, 23), std::clamp(tag % 100, 0, 59));
}

// The cast holds because the constructor puts only time editors into the day rows. The day must be
// 0 to 6.
QTimeEdit* TfTimezoneStdFrame::Editor(int day, bool to) const {
    return static_cast<QTimeEdit*>(m_dayRows.at(day)->Editor(to ? 1 : 0));
}

void TfTimezoneStdFrame::SetColumnCaptions(const QString& from, const QString& to) {
    m_headerModel->setHorizontalHeaderLabels({QString(), from, to});
}

void TfTimezoneStdFrame::LoadTimes(const TStdTimezone& times) {
    for (int day = 0; day < TStdTimezone::Days; ++day) {
        Editor(day, false)->setTime(ToTime(times.From(day)));
        Editor(day, true)->setTime(ToTime(times.To(day)));
    }
}

TStdTimezone TfTimezoneStdFrame::ReadTimes() const {
    TStdTimezone times;
    for (int day = 0; day < TStdTimezone::Days; ++day)
        times.SetDay(day, FromTime(Editor(day, false)->time()), FromTime(Editor(day, true)->time()));
    return times;
}

// Unticks all three boxes, the upload box included, and gives every day the same two times.
void TfTimezoneStdFrame::ResetTimes(TDateTime from, TDateTime to) {
    for (QCheckBox* box : {cbxEnabled, cbxOption1, cbxOption2})
        box->setChecked(false);
    LoadTimes(TStdTimezone::EveryDay(from, to));
}

void TfTimezoneStdFrame::ArrangeLayout() {
    // The frame is as wide as its longest check box text needs, in every language.
    int gridWidth = std::max(width(), 260);
    for (const QCheckBox* box : {cbxEnabled, cbxOption1, cbxOption2})
        if (!box->isHidden()) gridWidth = std::max(gridWidth, box->sizeHint().width() + 8);
    const int captionWidth = std::max(fontMetrics().horizontalAdvance(tr(DayCaptions[2])) + 12, 90);
    vgDayTimes->SetHeaderWidth(captionWidth);
    // The header lies over the caption row; the two value sections share the rest, the second
    // taking an odd pixel.
    const int rest = gridWidth - captionWidth;
    cxHeader1->setGeometry(0, 0, gridWidth, vgDayTimes->RowHeight(0));
    cxHeader1->resizeSection(0, captionWidth);
    cxHeader1->resizeSection(1, rest / 2);
    cxHeader1->resizeSection(2, rest - rest / 2);
    vgDayTimes->setGeometry(0, 0, gridWidth, vgDayTimes->FullHeight());
    cxHeader1->raise();
    int top = vgDayTimes->FullHeight() + 6;
    for (QCheckBox* box : {cbxEnabled, cbxOption1, cbxOption2}) {
        if (box->isHidden()) continue;
        box->setGeometry(4, top, gridWidth - 8, box->sizeHint().height());
        top += box->sizeHint().height() + 2;
    }
    setMinimumSize(gridWidth, top + 4);
    if (height() != top + 4 || width() != gridWidth) resize(gridWidth, top + 4);
}

void TfTimezoneStdFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // ArrangeLayout sets the grid's width before it resizes the frame, so the event caused by that
    // resize finds equal widths and the calls end here.
    if (vgDayTimes->width() != width()) ArrangeLayout();
}

// Without door properties the times come from a newly made properties object, so values of a node
// loaded earlier do not linger.
void TfTimezoneStdFrame::LoadFromNode(const TClientNode& node) {
    ArrangeLayout();
    const auto* door = dynamic_cast<const TDoorProperties*>(node.Properties());
    if (door) {
        LoadTimes(door->GetAutoOpenTimezone());
    } else {
        const TDoorProperties defaults(nullptr);
        LoadTimes(defaults.GetAutoOpenTimezone());
    }
    const TDoorFlags flags = FlagsOf(node);
    cbxEnabled->setChecked(flags.AutoOpen);
    cbxOption1->setChecked(flags.FirstCard);
}

// The times travel as the byte record written by TStdTimezone; the flags go in the order auto
// open, first card, upload.
void TfTimezoneStdFrame::SendToNode(TClientNode& node) const {
    TMemoryStream record;
    ReadTimes().Write(record);
    node.SetDoorTimezone(cbxEnabled->isChecked(), cbxOption1->isChecked(), cbxOption2->isChecked(),
                         record.Data());
}

// The row that has the focus wins. Otherwise the day remembered by eventFilter is used, for
// instance after the focus has left the grid.
int TfTimezoneStdFrame::FocusedDay() const {
    if (THMultiEditorRow* row = vgDayTimes->RowOf(QApplication::focusWidget())) {
        const int day = int(m_dayRows.indexOf(row));
        if (day >= 0) return day;
    }
    return m_focusedDay;
}

// Tags 0 and 1 are commands, midnight and the focused day's own time; other tags are read as a
// time by TagTime. With Wednesday focused at 07:30, tag 1 sets the whole column to 07:30.
void TfTimezoneStdFrame::ApplyQuickSet(const TBarItem* button) {
    // The button's object name picks the column; a name without this part means the from column.
    const bool to = button->objectName().contains(QLatin1String("bbTzTo"));
    QTime value;
    if (button->Tag() == 0)
        value = QTime(0, 0);
    else if (button->Tag() == 1)
        value = Editor(FocusedDay(), to)->time(); // the open editor is the row's own editor
    else
        value = TagTime(button->Tag());
    // An editor of the column that is being typed into loses what was typed: the value replaces it.
    QWidget* focused = QApplication::focusWidget();
    THMultiEditorRow* focusedRow = vgDayTimes->RowOf(focused);
    // The value was read before this loop, which also overwrites the editor it came from.
    for (int day = 0; day < TStdTimezone::Days; ++day)
        Editor(day, to)->setTime(value);
    if (focusedRow && m_dayRows.contains(focusedRow)) focusedRow->Editor(to ? 1 : 0)->update();
}

QMenu* TfTimezoneStdFrame::TakeMenu(bool to) {
    ITimezoneMenus* container = SoyalAccess() ? SoyalAccess()->TimezoneMenus() : nullptr;
    if (!container) return nullptr;
    container->TakeTimezoneButtons(this, [this](TBarItem* button) { ApplyQuickSet(button); });
    return container->TimezoneMenu(to);
}

void TfTimezoneStdFrame::HeaderClicked(int section) {
    // Section 0 stands over the day names and has no times to set.
    if (section != 1 && section != 2) return;
    if (QMenu* menu = TakeMenu(section == 2)) menu->popup(QCursor::pos());
}

// Watches the time editors and the line edits inside them, so one action can arrive from either
// widget.
bool TfTimezoneStdFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    THMultiEditorRow* row = vgDayTimes->RowOf(widget);
    if (!row) return QWidget::eventFilter(watched, event);
    const int day = int(m_dayRows.indexOf(row));
    QWidget* editor = widget;
    // Climbs from the inner line edit to the time editor, the widget that carries the index.
    while (editor && THMultiEditorRow::EditorIndex(editor) < 0)
        editor = editor->parentWidget();
    const int index = THMultiEditorRow::EditorIndex(editor);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (day >= 0) m_focusedDay = day;
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) break;
        if (day >= 0) m_focusedDay = day;
        if (QMenu* menu = TakeMenu(index == 1)) menu->popup(mouse->globalPosition().toPoint());
        // Consumed even when no menu opens, which keeps the line edit from acting on the right
        // button.
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, so both are accepted.
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
        // Only Tab from Sunday's second editor is handled here; other forward tabs keep their
        // normal course.
        if (key->key() == Qt::Key_Tab && !backtab && day == TStdTimezone::Days - 1 && index == 1) {
            // Out of the grid to the next control of the form.
            QWidget* next = editor->nextInFocusChain();
            // Skips the grid's own widgets, those that take no Tab focus and hidden ones. The
            // focus chain is a ring, so coming back to the editor ends the search.
            while (next && next != editor &&
                   (vgDayTimes->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) ||
                    !next->isVisibleTo(window())))
                next = next->nextInFocusChain();
            if (next) next->setFocus(Qt::TabFocusReason);
            return true;
        }
        // The mirror case: going back from Monday's first editor leaves the grid, by the same
        // search in the other direction.
        if (backtab && day == 0 && index == 0) {
            QWidget* previous = editor->previousInFocusChain();
            while (previous && previous != editor &&
                   (vgDayTimes->isAncestorOf(previous) || !(previous->focusPolicy() & Qt::TabFocus) ||
                    !previous->isVisibleTo(window())))
                previous = previous->previousInFocusChain();
            if (previous) previous->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            // The form's default and cancel buttons act on them, as on any other field.
            QWidget* form = window();
            // Taking the focus away first lets the editor finish its input before the form acts on
            // the key.
            if (QWidget* active = QApplication::focusWidget()) active->clearFocus();
            QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            // Sent at once, so the event can live on the stack. A frame that is its own window has
            // no form to pass the key to.
            if (form != this) QCoreApplication::sendEvent(form, &again);
            // The original key stops here; otherwise the form could receive it a second time.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
