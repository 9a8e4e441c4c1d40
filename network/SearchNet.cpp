#include "SearchNet.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "model/SoyalConst.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccess.h"
#include "ui/FormKit.h"
#include "ui/TreeList.h"
#include "ui/VeskoraClient.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Where a row stands on the bus: its own "Nr" for a top-level row, under its parent's for a child.
struct TRowAddress {
    int Top = 0;
    int Sub = 0;
    friend bool operator==(const TRowAddress&, const TRowAddress&) = default;
};

size_t qHash(const TRowAddress& a, size_t seed = 0) {
    return ::qHash(quint64(quint32(a.Top)) << 32 | quint32(a.Sub), seed);
}

TRowAddress AddressOf(const TLinkedTreeNode* row) {
    const int own = row->data(TDLGSeachNet::tlcNodeIdx, Qt::DisplayRole).toInt();
    if (const TLinkedTreeNode* parent = row->parent())
        return {parent->data(TDLGSeachNet::tlcNodeIdx, Qt::DisplayRole).toInt(), own};
    return {own, 0};
}

QString AddressText(const TRowAddress& a) {
    return a.Sub > 0 ? QStringLiteral("%1-%2").arg(a.Top).arg(a.Sub) : QString::number(a.Top);
}

} // namespace

TDLGSeachNet::TDLGSeachNet(TClientChannel* channel, QWidget* parent)
    : TWizardBase(tr("Sõlmede otsimise tööriist"), parent), m_channel(channel),
      m_channelId(channel ? channel->Id() : 0) {
    if (!channel) throw EBugCheckError(QStringLiteral("The network search needs a channel"));
    setObjectName(QStringLiteral("DLGSeachNet"));
    resize(640, 520);

    // Page 1: what to search and how to name what is found.
    auto* page1 = Named<QWidget>(this, "tsPage1");
    auto* layout1 = new QVBoxLayout(page1);
    m_rbSearchFirst = Named<QRadioButton>(page1, "rbSearchFirst", tr("Otsi kuni esimese aegumiseni"));
    m_rbSearchRange = Named<QRadioButton>(page1, "rbSearchRange", tr("Otsi aadresside vahemikus"));
    m_rbSearchFirst->setChecked(true);
    layout1->addWidget(m_rbSearchFirst);
    layout1->addWidget(m_rbSearchRange);
    auto* range = new QFormLayout;
    m_sedStart = Named<QSpinBox>(page1, "sedStart");
    m_sedStart->setRange(1, 250);
    m_sedStart->setValue(1);
    m_sedFinish = Named<QSpinBox>(page1, "sedFinish");
    m_sedFinish->setRange(1, TSearchNetCommand::HighestAddress);
    m_sedFinish->setValue(10);
    AddFormRow(range, tr("Esimene:"), m_sedStart);
    AddFormRow(range, tr("Viimane:"), m_sedFinish);
    layout1->addLayout(range);
    auto* note =
        Named<QLabel>(page1, "lblNote",
                      tr("Märkus: Esimese taseme sõlmed peavad olema järjestikused. Leitud AR716E puhul "
                         "otsitakse mõlemast kanalist kuni esimese aegumiseni."));
    note->setWordWrap(true);
    layout1->addWidget(note);
    auto* naming = Named<QGroupBox>(page1, "gbNaming", tr("Leitud sõlmede nimetamine:"));
    auto* prefixes = new QFormLayout(naming);
    m_edtPrefixController = Named<QLineEdit>(naming, "edtPrefixController", tr("Kontroller"));
    m_edtPrefixSubnode = Named<QLineEdit>(naming, "edtPrefixSubnode", tr("Uks"));
    m_edtPrefixNode = Named<QLineEdit>(naming, "edtPrefixNode", tr("Uks"));
    AddFormRow(prefixes, tr("Kontrolleri eesliide:"), m_edtPrefixController);
    AddFormRow(prefixes, tr("Alamsõlme eesliide:"), m_edtPrefixSubnode);
    AddFormRow(prefixes, tr("Sõlme eesliide:"), m_edtPrefixNode);
    layout1->addWidget(naming);
    layout1->addStretch();
    AddPage(page1, tr("Määra otsingu parameetrid"), {.Back = false, .Next = true});

    // Page 2: the search's progress.
    auto* page2 = Named<QWidget>(this, "tsPage2");
    auto* layout2 = new QVBoxLayout(page2);
    m_progress = Named<QProgressBar>(page2, "pbSearch");
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    layout2->addStretch();
    layout2->addWidget(m_progress);
    layout2->addStretch();
    AddPage(page2, tr("Palun oota kuni otsing toimub"), {.Back = false, .Next = false});

    // Page 3: what answered.
    auto* page3 = Named<QWidget>(this, "tsPage3");
    auto* layout3 = new QVBoxLayout(page3);
    m_tree = Named<TVeskoraTreeList>(page3, "cxTreeList1");
    m_tree->setColumnCount(ColumnCount);
    m_tree->setHeaderLabels(
        {tr("Nimetus"), tr("Nr"), tr("Tüüp"), tr("Kirjeldus"), tr("Lisa"), tr("Olek"), {}});
    m_tree->setColumnHidden(tlcNodeId, true);
    m_tree->SetCheckColumn(tlcAdd);
    m_tree->SetOwnCheckBoxes(true);
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    // A row of a configured node is that node's: it is shown, not edited.
    m_tree->OnCanEdit = [this](TLinkedTreeNode* row, int column) {
        if (LinkedNode(row)) return false;
        return column == tlcName || column == tlcDescription || column == tlcAdd;
    };
    m_tree->OnCellEdited = [this](TLinkedTreeNode* row, int column, const QString& text) {
        CheckCellEdit(row, column, text);
    };
    m_tree->OnEditRefused = [](const Exception& e) { ReportFailure(e); };
    layout3->addWidget(m_tree, 1);
    m_lblSilent = Named<QLabel>(page3, "lblSilent", tr("Seadistatud, kuid ei vastanud:"));
    m_lstSilent = Named<QListWidget>(page3, "lstSilent");
    m_lstSilent->setMaximumHeight(90);
    m_lblSilent->setBuddy(m_lstSilent);
    GiveMnemonic(m_lblSilent);
    layout3->addWidget(m_lblSilent);
    layout3->addWidget(m_lstSilent);
    AddPage(page3, tr("Redigeeri tulemused ja märgi sõlmed mida lisada"),
            {.Back = true, .Next = true, .Finish = true});

    connect(m_sedStart, &QSpinBox::valueChanged, this, Reported([this] { StartChanged(); }));
    connect(m_sedFinish, &QSpinBox::valueChanged, this, Reported([this] { FinishChanged(); }));
    for (QLineEdit* prefix : {m_edtPrefixController, m_edtPrefixSubnode, m_edtPrefixNode})
        connect(prefix, &QLineEdit::textChanged, this, Reported([this] { PrefixChanged(); }));
    SetFirstField(m_rbSearchFirst);
}

TDLGSeachNet::~TDLGSeachNet() {
    Listen(false);
}

bool TDLGSeachNet::Execute(TClientChannel* channel) {
    TDLGSeachNet wizard(channel, QApplication::activeWindow());
    return wizard.TDialogBase::Execute();
}

// --- page 1 ---------------------------------------------------------------------------------------

void TDLGSeachNet::StartChanged() {
    if (m_settingRange) return;
    QScopedValueRollback guard(m_settingRange, true);
    m_rbSearchRange->setChecked(true);
    if (m_sedStart->value() >= m_sedFinish->value()) m_sedFinish->setValue(m_sedStart->value() + 1);
}

void TDLGSeachNet::FinishChanged() {
    if (m_settingRange) return;
    QScopedValueRollback guard(m_settingRange, true);
    m_rbSearchRange->setChecked(true);
    if (m_sedStart->value() >= m_sedFinish->value()) m_sedStart->setValue(m_sedFinish->value() - 1);
}

void TDLGSeachNet::PrefixChanged() {
    const qsizetype controller = m_edtPrefixController->text().size();
    const qsizetype subnode = m_edtPrefixSubnode->text().size();
    const qsizetype node = m_edtPrefixNode->text().size();
    SetNextEnabled(controller > 0 && subnode > 0 && node > 0 && controller <= MaxControllerPrefix &&
                   subnode <= MaxSubnodePrefix && node <= MaxNodePrefix);
}

int TDLGSeachNet::NextPage(int page) {
    if (page != tsPage1) return page + 1;
    if (!NextButton()->isEnabled()) return page;
    const bool range = m_rbSearchRange->isChecked();
    const quint8 first = range ? quint8(m_sedStart->value()) : 0;
    const quint8 last = range ? quint8(m_sedFinish->value()) : 0;
    SoyalAccess()->StartSearchNet(m_channelId, first, last);
    m_rangeSearched = range;
    m_searchedFirst = first;
    m_searchedLast = last;
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_fetchPosted = false;
    Listen(true);
    return tsPage2;
}

int TDLGSeachNet::BackPage(int page) {
    return page == tsPage3 ? tsPage1 : page;
}

void TDLGSeachNet::PageShown(int page) {
    if (page == tsPage1) PrefixChanged();
}

// --- following the search -------------------------------------------------------------------------

void TDLGSeachNet::Listen(bool on) {
    if (on == m_listening) return;
    TClientChannel* channel = FindChannel(m_channelId);
    m_listening = on;
    if (channel != m_channel) m_channel = channel;
    if (!channel) return;
    if (on)
        channel->AddStatusListener(this);
    else
        channel->RemoveStatusListener(this);
}

void TDLGSeachNet::SysObjectNotify(TCustomSysObject* sender, int action) {
    if (sender != m_channel) return;
    if (action == SysObjectAction::Deleting) {
        m_listening = false;
        m_channel = nullptr;
    }
    const bool online = SoyalAccess() && SoyalAccess()->Online();
    if (m_channel && online && m_channel->StatusKind() == TChannelStatus::Searching) {
        m_progress->setRange(0, std::max(1, int(m_channel->ProgressMax())));
        m_progress->setValue(std::clamp(int(m_channel->Progress()), 0, m_progress->maximum()));
        return;
    }
    // The fetch does not run inside the channel's notification.
    if (m_fetchPosted) return;
    m_fetchPosted = true;
    QMetaObject::invokeMethod(this, Reported([this] { Fetch(); }), Qt::QueuedConnection);
}

void TDLGSeachNet::Fetch() {
    Listen(false);
    ShowPage(tsPage3);
    m_tree->BeginUpdate();
    auto endUpdate = qScopeGuard([this] { m_tree->EndUpdate(); });
    m_tree->ClearRows();
    m_lstSilent->clear();
    ShowResults(SoyalAccess()->FetchSearchNet(m_channelId));
}

// --- the results ----------------------------------------------------------------------------------

void TDLGSeachNet::ShowResults(const TSearchNetReply& reply) {
    m_tree->BeginUpdate();
    auto endUpdate = qScopeGuard([this] { m_tree->EndUpdate(); });
    m_tree->ClearRows();
    m_lstSilent->clear();
    if (reply.NoList) return;
    const QString controllerPrefix = m_edtPrefixController->text();
    const QString subnodePrefix = m_edtPrefixSubnode->text();
    const QString nodePrefix = m_edtPrefixNode->text();
    const quint8 masterCode = ModelTypeCode(QStringLiteral("AR716E"));
    TLinkedTreeNode* lastTop = nullptr;
    QHash<TRowAddress, int> answers;
    for (const TSearchNetRecord& record : reply.Records) {
        auto* row = new TLinkedTreeNode;
        row->ReserveCells(6);
        if (record.SubAddress > 0 && lastTop) {
            lastTop->addChild(row);
            row->setText(tlcName,
                         subnodePrefix + QString::asprintf(" %d-%d", record.Address, record.SubAddress));
            row->setData(tlcNodeIdx, Qt::DisplayRole, record.SubAddress);
        } else {
            m_tree->addTopLevelItem(row);
            lastTop = row;
            const QString& prefix = record.TypeCode == masterCode ? controllerPrefix : nodePrefix;
            row->setText(tlcName, prefix + QString::asprintf(" %d", record.Address));
            row->setData(tlcNodeIdx, Qt::DisplayRole, record.Address);
        }
        row->setText(tlcType, TypeCodeToModel(record.TypeCode));
        row->setText(tlcState, tr("Uus"));
        row->SetCheckable(true);
        row->setCheckState(Qt::Checked);
        ++answers[AddressOf(row)];
    }
    // Two answers for one address: two devices left at one address, or a node answering twice.
    for (TTreeRowIterator it(m_tree); *it; ++it)
        if (answers.value(AddressOf(*it)) > 1) {
            (*it)->setData(tlcState, Qt::UserRole, true);
            (*it)->setText(tlcState,
                           tr("Konflikt: aadressil vastas %1 seadet").arg(answers.value(AddressOf(*it))));
        }
    m_tree->ExpandAll();
    MatchConfigured();
    // Shown only when a range search left configured nodes silent.
    m_lblSilent->setVisible(m_lstSilent->count() > 0);
    m_lstSilent->setVisible(m_lstSilent->count() > 0);
}

void TDLGSeachNet::MatchConfigured() {
    QHash<TRowAddress, QList<TLinkedTreeNode*>> rows;
    for (TTreeRowIterator it(m_tree); *it; ++it)
        rows[AddressOf(*it)].append(*it);
    TSysObjectList* list = HostClient() ? &HostClient()->SysObjects() : nullptr;
    if (!list) return;
    TSysObjectFilter<TClientNode> asNode;
    for (int i = 0; i < list->Count(); ++i) {
        TClientNode* node = asNode(list->Item(i));
        if (!node || node->ChannelId() != m_channelId) continue;
        TRowAddress address{node->Index(), 0};
        if (node->HasMasterId()) {
            const TClientNode* master = FindNode(node->MasterId().ToInt());
            if (!master) continue;
            address = {master->Index(), node->Index()};
        }
        const auto matched = rows.constFind(address);
        if (matched == rows.cend()) {
            // Configured in the searched range but silent.
            if (m_rangeSearched && address.Top >= m_searchedFirst && address.Top <= m_searchedLast)
                m_lstSilent->addItem(
                    QStringLiteral("%1 (%2, %3)").arg(node->Name(), AddressText(address), node->NodeType()));
            continue;
        }
        for (TLinkedTreeNode* row : *matched) {
            row->SetObject(node);
            row->setCheckState(Qt::PartiallyChecked);
            row->setText(tlcName, node->Name());
            row->setText(tlcDescription, node->Description().ToString());
            if (IsConflict(row)) continue;
            row->setText(tlcState, row->text(tlcType) == node->NodeType()
                                       ? tr("Seadistatud")
                                       : tr("Seadistatud tüübiga %1").arg(node->NodeType()));
        }
    }
}

TClientNode* TDLGSeachNet::LinkedNode(const TLinkedTreeNode* row) const {
    return row ? dynamic_cast<TClientNode*>(row->Object()) : nullptr;
}

bool TDLGSeachNet::IsConflict(const TLinkedTreeNode* row) const {
    return row && row->data(tlcState, Qt::UserRole).toBool();
}

void TDLGSeachNet::CheckCellEdit(TLinkedTreeNode* row, int column, const QString& text) const {
    if (column != tlcName) return;
    for (TTreeRowIterator it(m_tree); *it; ++it)
        if (*it != row && (*it)->text(tlcName) == text)
            throw EDisplayError(tr("Sõlm \"%1\" on juba olemas").arg(text));
}

// --- finishing ------------------------------------------------------------------------------------

QList<TLinkedTreeNode*> TDLGSeachNet::RowsToAdd() const {
    QList<TLinkedTreeNode*> rows;
    for (TTreeRowIterator it(m_tree); *it; ++it)
        if (!LinkedNode(*it) && (*it)->checkState() == Qt::Checked) rows.append(*it);
    return rows;
}

void TDLGSeachNet::CheckBeforeCreating(const QList<TLinkedTreeNode*>& rows) {
    IVeskoraClient* host = HostClient();
    if (!host) throw EBugCheckError(QStringLiteral("The network search needs the host"));
    for (TLinkedTreeNode* row : rows) {
        const TCustomSysObject* existing =
            host->SysObjects().FindByName(row->text(tlcName), QStringLiteral("Node"));
        if (!existing) continue;
        m_tree->EditCell(row, tlcName);
        throw EDisplayError(tr("Sõlm \"%1\" on juba olemas").arg(existing->Name()));
    }
    for (TLinkedTreeNode* row : rows)
        if (IsConflict(row) &&
            !host->ShowConfirm(tr("Aadressil %1 vastas mitu seadet. Kas lisada \"%2\" sellegipoolest?")
                                   .arg(AddressText(AddressOf(row)), row->text(tlcName)))) {
            m_tree->setCurrentItem(row);
            Abort();
        }
}

void TDLGSeachNet::CreateNodes(const QList<TLinkedTreeNode*>& rows) {
    std::vector<std::unique_ptr<TClientNode>> nodes;
    QList<TCustomSysObject*> batch;
    QHash<const TLinkedTreeNode*, int> placeHolders;
    nodes.reserve(std::size_t(rows.size()));
    for (TLinkedTreeNode* row : rows) {
        auto node = std::make_unique<TClientNode>();
        const int placeHolder = -int(nodes.size()) - 1;
        node->SetId(placeHolder);
        node->SetName(row->text(tlcName));
        const QString description = row->text(tlcDescription);
        node->SetDescription(description.isEmpty() ? Variant() : Variant(description));
        node->SetIndex(quint8(row->data(tlcNodeIdx, Qt::DisplayRole).toInt()));
        node->SetNodeType(row->text(tlcType));
        node->SetEnabled(true);
        node->SetChannelId(m_channelId);
        if (const TLinkedTreeNode* parent = row->parent()) {
            if (const TClientNode* master = LinkedNode(parent))
                node->SetMasterId(master->Id());
            else if (placeHolders.contains(parent))
                node->SetMasterId(placeHolders.value(parent));
            else
                // The parent is neither configured nor added: the sub-node has no master to hang under.
                throw EDisplayError(
                    tr("Alamsõlm \"%1\" vajab oma kontrollerit \"%2\": märgi ka see lisamiseks")
                        .arg(row->text(tlcName), parent->text(tlcName)));
        }
        placeHolders.insert(row, placeHolder);
        batch.append(node.get());
        nodes.push_back(std::move(node));
    }
    if (batch.isEmpty()) return;
    HostClient()->StoreNewSysObjects(batch);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i]->setData(tlcNodeId, Qt::DisplayRole, batch[i]->Id());
}

void TDLGSeachNet::Finish() {
    const QList<TLinkedTreeNode*> rows = RowsToAdd();
    CheckBeforeCreating(rows);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    CreateNodes(rows);
}

void TDLGSeachNet::Cancelled() {
    Listen(false);
    TSoyalAccess* access = SoyalAccess();
    TClientChannel* channel = FindChannel(m_channelId);
    if (access && access->Online() && channel && channel->StatusKind() == TChannelStatus::Searching)
        access->CancelUpload(m_channelId);
}
