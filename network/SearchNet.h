#pragma once

#include "core/SysObject.h"
#include "model/AccessCommands.h"
#include "ui/Wizard.h"

#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class TClientChannel;
class TClientNode;
class TLinkedTreeNode;
class TVeskoraTreeList;

// The network search wizard: the service searches one channel, the operator reviews what
// answered, names the new nodes and adds them in one go. Opened modally for a channel.
class TDLGSeachNet : public TWizardBase, private ISysObjectListener {
    Q_OBJECT
public:
    // The result tree's columns; "tlcNodeId" is hidden.
    enum TColumn { tlcName, tlcNodeIdx, tlcType, tlcDescription, tlcAdd, tlcState, tlcNodeId, ColumnCount };
    enum TPage { tsPage1, tsPage2, tsPage3 };
    static constexpr int MaxControllerPrefix = 56;
    static constexpr int MaxSubnodePrefix = 52;
    static constexpr int MaxNodePrefix = 56;

    explicit TDLGSeachNet(TClientChannel* channel, QWidget* parent = nullptr);
    ~TDLGSeachNet() override;
    // The wizard on the channel; whether the operator finished with "Valmis".
    static bool Execute(TClientChannel* channel);

    // What the fetch shows: the reply's records as the tree's rows, with the nodes configured on
    // the channel matched to them, the silent ones listed apart.
    void ShowResults(const TSearchNetReply& reply);
    TVeskoraTreeList* Tree() const { return m_tree; }
    // The row's node on the channel, when it matches one that is configured.
    TClientNode* LinkedNode(const TLinkedTreeNode* row) const;
    // Several answers came for the row's address.
    bool IsConflict(const TLinkedTreeNode* row) const;

protected:
    int NextPage(int page) override;
    int BackPage(int page) override;
    void Finish() override;
    void Cancelled() override;
    void PageShown(int page) override;

private:
    void SysObjectNotify(TCustomSysObject* sender, int action) override;
    void StartChanged();
    void FinishChanged();
    void PrefixChanged();
    void Listen(bool on);
    void Fetch();
    void MatchConfigured();
    void CheckCellEdit(TLinkedTreeNode* row, int column, const QString& text) const;
    // The rows to create: checked, not linked, in tree order.
    QList<TLinkedTreeNode*> RowsToAdd() const;
    void CheckBeforeCreating(const QList<TLinkedTreeNode*>& rows);
    void CreateNodes(const QList<TLinkedTreeNode*>& rows);

    TClientChannel* m_channel;
    qint32 m_channelId;
    bool m_listening = false;
    bool m_fetchPosted = false;
    bool m_rangeSearched = false;
    quint8 m_searchedFirst = 0, m_searchedLast = 0;
    bool m_settingRange = false;
    QRadioButton* m_rbSearchFirst;
    QRadioButton* m_rbSearchRange;
    QSpinBox* m_sedStart;
    QSpinBox* m_sedFinish;
    QLineEdit* m_edtPrefixController;
    QLineEdit* m_edtPrefixSubnode;
    QLineEdit* m_edtPrefixNode;
    QProgressBar* m_progress;
    TVeskoraTreeList* m_tree;
    QListWidget* m_lstSilent;
    QLabel* m_lblSilent;
};
