#include "ActivityLogView.h"

#include "ClientHost.h"
#include "DateTime.h"
#include "SysObjectList.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int ObjectIdRole = Qt::UserRole + 1;
}

TActivityLogView::TActivityLogView(TClientHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_table(new QTableWidget(0, ColumnCount, this)) {
    setObjectName(QStringLiteral("ActivityLogView"));
    m_table->setObjectName(QStringLiteral("tvLog"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Aeg"), QStringLiteral("Sündmus"),
                                        QStringLiteral("Objekt"), QStringLiteral("Tekst"),
                                        QStringLiteral("Kaart")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ColText, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    host.RegisterObject(QStringLiteral("Views.ActivityLog"), m_table);
    connect(&host, &TClientHost::LogEvent, this, &TActivityLogView::Add);
}

TActivityLogView::~TActivityLogView() = default;

void TActivityLogView::Add(const TLogEventRecord& event) {
    m_table->insertRow(0);
    QString objectText;
    if (event.ObjectId != 0) {
        TCustomSysObject* object = m_host.SysObjects().FindById(event.ObjectId);
        objectText = object ? object->Name() : QString::number(event.ObjectId);
    }
    const QString cells[ColumnCount] = {
        QLocale().toString(DateTimeUtil::ToQDateTime(event.Time), QLocale::ShortFormat),
        QString::number(event.EventCode), objectText, event.Text,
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
}
