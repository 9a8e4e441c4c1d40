#include "users/NewCardFromLog.h"

#include "core/Exceptions.h"
#include "core/ServiceCommander.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "plugin/SoyalAccess.h"
#include "ui/FormKit.h"
#include "ui/VeskoraClient.h"
#include "users/CardsPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TDLGNewCardFromLog::TDLGNewCardFromLog(qint64 recordId, QWidget* parent)
    : TDialogBase(parent), lblCardNumber(Named<QLabel>(this, "lblCardNumber", QStringLiteral("..."))),
      rbtCreaNewUser(Named<QRadioButton>(this, "rbtCreaNewUser", tr("Loo uus kasutaja"))),
      rbtAddToUser(Named<QRadioButton>(this, "rbtAddToUser", tr("Lisa kaart olemasolevale kasutajale"))),
      cbxAddToUser(Named<QComboBox>(this, "cbxAddToUser")), btnOk(nullptr) {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) throw EBugCheckError(QStringLiteral("TDLGNewCardFromLog: no plug-in"));
    if (!plugin->Online()) throw EDisplayError(tr("Läbipääsu teenus ei tööta!"));
    TBufferProtocol reply = plugin->Commander().Query(QString(WireNames::Query::GetUnknownUserCard),
                                                      TLogRecordQuery{recordId}.Params());
    const TQueryResult result = TQueryResult::Read(reply);
    if (result.Rows != 1 || result.Columns < 1) throw EDisplayError(tr("Logi kirjet ei leitud!"));
    m_cardNumber = result.Value(0, 0).ToString();

    // The users in the order the host gives them; the fetch goes when this block ends, also when
    // reading it fails.
    {
        const std::unique_ptr<TFetchStatus> fetch = plugin->Client()->FetchAllUsers();
        TMemTable& rows = fetch->Rows;
        const int name = rows.FieldIndex(QStringLiteral("FULLNAME"));
        const int id = rows.FieldIndex(QStringLiteral("ID"));
        if (name < 0 || id < 0)
            throw EBugCheckError(QStringLiteral("TDLGNewCardFromLog: the user fetch lacks its fields"));
        for (int r = 0; r < rows.StoredCount(); ++r)
            m_users.append({rows.RowValue(r, name).ToString(), rows.RowValue(r, id).ToInt64()});
    }

    setObjectName(QStringLiteral("DLGNewCardFromLog"));
    setWindowTitle(tr("Uue kaardi lisamine"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    lblCardNumber->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCardNumber->setText(m_cardNumber);
    AddFormRow(form, tr("Kaardi number:"), lblCardNumber);
    layout->addWidget(rbtCreaNewUser);
    layout->addWidget(rbtAddToUser);
    layout->addWidget(cbxAddToUser);
    {
        // One update of the list: no change of the choice is told while it fills.
        const QSignalBlocker quiet(cbxAddToUser);
        QStringList names;
        names.reserve(m_users.size());
        for (const TUserIDRec& user : m_users)
            names << user.FullName;
        cbxAddToUser->addItems(names);
        cbxAddToUser->setCurrentIndex(-1);
    }
    // A fixed list: typing picks the user whose name begins with it.
    cbxAddToUser->setEditable(false);
    cbxAddToUser->setMinimumContentsLength(30);
    rbtCreaNewUser->setChecked(true);
    cbxAddToUser->setEnabled(false);
    const TOkCancel buttons = AddOkCancel(this, layout);
    btnOk = buttons.Ok;
    for (QRadioButton* choice : {rbtCreaNewUser, rbtAddToUser})
        connect(choice, &QRadioButton::clicked, this, Reported([this] {
                    cbxAddToUser->setEnabled(rbtAddToUser->isChecked());
                    UpdateOkState();
                }));
    connect(cbxAddToUser, &QComboBox::currentIndexChanged, this, Reported([this] { UpdateOkState(); }));
    UpdateOkState();
    SetFirstField(rbtCreaNewUser);
}

TDLGNewCardFromLog::~TDLGNewCardFromLog() = default;

std::optional<qint64> TDLGNewCardFromLog::ChosenUser() const {
    if (!rbtAddToUser->isChecked()) return std::nullopt;
    const int at = cbxAddToUser->currentIndex();
    if (at < 0 || at >= m_users.size()) return std::nullopt;
    return m_users.at(at).Id;
}

void TDLGNewCardFromLog::UpdateOkState() {
    btnOk->setEnabled(rbtCreaNewUser->isChecked() || cbxAddToUser->currentIndex() >= 0);
}

void TDLGNewCardFromLog::GiveCard(TCardsPage& cards) const {
    if (rbtCreaNewUser->isChecked()) {
        cards.AddCardForNewUser(m_cardNumber);
        return;
    }
    const std::optional<qint64> user = ChosenUser();
    if (!user) throw EBugCheckError(QStringLiteral("TDLGNewCardFromLog: no user chosen"));
    cards.AddCardForUser(m_cardNumber, *user);
}

void NewCardFromLog(qint64 recordId, TCardsPage& cards) {
    TDLGNewCardFromLog dialog(recordId);
    if (dialog.Execute()) dialog.GiveCard(cards);
}
