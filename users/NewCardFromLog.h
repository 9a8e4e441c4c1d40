#pragma once

#include "ui/Forms.h"

#include <QList>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TCardsPage;

// A user the card can go to: the name the list shows and the id the host opens.
struct TUserIDRec {
    QString FullName;
    qint64 Id = 0;
};

// A card no user holds, read from its log record, given to a new user or an existing one,
// "Uue kaardi lisamine". The card itself is added on the cards page of the user editor the host
// opens; it is checked there when the record is saved, so the number goes on as the log gave it.
class TDLGNewCardFromLog : public TDialogBase {
    Q_OBJECT
public:
    // Offline, or a log record that does not give exactly one card, raises EDisplayError; a failure
    // of the host's user fetch passes on unchanged.
    explicit TDLGNewCardFromLog(qint64 recordId, QWidget* parent = nullptr);
    ~TDLGNewCardFromLog() override;

    QString CardNumber() const { return m_cardNumber; }
    const QList<TUserIDRec>& Users() const { return m_users; }
    // The chosen user's id; none while the new user is chosen or nobody is picked.
    std::optional<qint64> ChosenUser() const;
    // After OK: the host opens the new or the chosen user with the card on its cards page.
    void GiveCard(TCardsPage& cards) const;

private:
    void UpdateOkState();

    QString m_cardNumber;
    QList<TUserIDRec> m_users;
    QLabel* lblCardNumber;
    QRadioButton* rbtCreaNewUser;
    QRadioButton* rbtAddToUser;
    QComboBox* cbxAddToUser;
    QPushButton* btnOk;
};

// The dialog for the log record, and on OK the card given on the cards page.
void NewCardFromLog(qint64 recordId, TCardsPage& cards);
