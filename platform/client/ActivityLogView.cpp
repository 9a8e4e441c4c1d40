#include "ActivityLogView.h"

#include "ClientHost.h"
#include "core/DateTime.h"
#include "core/SysObjectList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int ObjectIdRole = Qt::UserRole + 1;
}

TActivityLogView::TActivityLogView(TClientHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_filterBar(new QWidget(this)), m_filterText(new QLabel(m_filterBar)),
      m_clearFilter(new QPushButton(tr("Tühjenda filter"), m_filterBar)),
      m_table(new QTableWidget(0, ColumnCount, this)) {
    setObjectName(QStringLiteral("ActivityLogView"));
    m_filterBar->setObjectName(QStringLiteral("pnlLogFilter"));
    m_filterText->setObjectName(QStringLiteral("lblLogFilter"));
    m_clearFilter->setObjectName(QStringLiteral("btnClearLogFilter"));
    auto* bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addWidget(m_filterText, 1);
    bar->addWidget(m_clearFilter);
    m_filterBar->hide();
    connect(m_clearFilter, &QPushButton::clicked, this, [this] { FilterObject(0); });

    m_table->setObjectName(QStringLiteral("tvLog"));
    m_table->setHorizontalHeaderLabels({tr("Aeg"), tr("Sündmus"), tr("Objekt"), tr("Tekst"), tr("Kaart")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ColText, QHeaderView::Stretch);
    // A timestamp on one line, the widest of its format in full; measured once, not per row,
    // as the log holds thousands.
    m_table->setWordWrap(false);
    const QString widest =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    const int margin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
    m_table->horizontalHeader()->resizeSection(
        ColTime, qMax(m_table->horizontalHeader()->sectionSizeHint(ColTime),
                      m_table->fontMetrics().horizontalAdvance(widest) + 2 * margin + 8));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_table);
    host.RegisterObject(QStringLiteral("Views.ActivityLog"), m_table);
    connect(&host, &TClientHost::LogEvent, this, &TActivityLogView::Add);
    // At every login the service sends its latest events before the live ones: what was shown
    // goes, so that an event the host saw before it lost the link is not shown twice.
    connect(&host, &TClientHost::StateChanged, this, [this](TClientHost::TState state) {
        if (state == TClientHost::TState::Connected) m_table->setRowCount(0);
    });
}

TActivityLogView::~TActivityLogView() = default;

QString TActivityLogView::ObjectText(int objectId) const {
    if (objectId == 0) return {};
    TCustomSysObject* object = m_host.SysObjects().FindById(objectId);
    return object ? object->Name() : QString::number(objectId);
}

void TActivityLogView::Add(const TLogEventRecord& event) {
    m_table->insertRow(0);
    const QString cells[ColumnCount] = {
        QLocale().toString(DateTimeUtil::ToQDateTime(event.Time), QLocale::ShortFormat),
        QString::number(event.EventCode), ObjectText(event.ObjectId), event.Text,
        event.CardNumber.IsEmpty() ? QString() : event.CardNumber.ToString()};
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setData(ObjectIdRole, event.ObjectId);
        m_table->setItem(0, c, item);
    }
    m_table->setRowHidden(0, m_objectFilter != 0 && event.ObjectId != m_objectFilter);
    while (m_table->rowCount() > MaxRows)
        m_table->removeRow(m_table->rowCount() - 1);
}

void TActivityLogView::FilterObject(int objectId) {
    m_objectFilter = objectId;
    for (int r = 0; r < m_table->rowCount(); ++r)
        m_table->setRowHidden(r,
                              objectId != 0 && m_table->item(r, 0)->data(ObjectIdRole).toInt() != objectId);
    // The name as it is now: the object may have been renamed since its events came.
    m_filterText->setText(objectId != 0 ? tr("Filtreeritud: %1").arg(ObjectText(objectId)) : QString());
    m_filterBar->setVisible(objectId != 0);
}
