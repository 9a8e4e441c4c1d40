#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QLabel;
class QWidgetAction;
class TCardNumberEdit;

// The card search field of the users toolbar (edCardSearch): a caption and a card number
// editor. Plug-ins share one field; each handler is a function so that a later plug-in can take
// the field over and call the handlers it found there. Its value is the text as last committed
// (Enter or leaving the field); the edit text is what is typed now.
class TCardSearchField : public QWidget {
    Q_OBJECT
public:
    explicit TCardSearchField(const QString& caption, QWidget* parent = nullptr);
    ~TCardSearchField() override;

    TCardNumberEdit* Editor() const { return m_edit; }
    QString Value() const { return m_value; }
    QString EditText() const;
    void SetEditText(const QString& text);
    // Commits the edit text as the value; the change handler runs when it differs.
    void Commit();

    std::function<void(TCardSearchField*)> OnChange;
    std::function<void(TCardSearchField*)> OnEnter;
    // True when the key is consumed.
    std::function<bool(TCardSearchField*, QKeyEvent*)> OnKeyDown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_caption;
    TCardNumberEdit* m_edit;
    QString m_value;
};

// The search itself: finds the user of a typed card number through the service's query and has
// the host open that user; without a match it hands over to a search of an earlier plug-in, or
// refuses the number.
class TCardSearch : public QObject {
    Q_OBJECT
public:
    explicit TCardSearch(QObject* parent = nullptr);
    ~TCardSearch() override;

    // Puts the field on the bar, or takes over the field of that name already there.
    void Merge(QWidget* bar, bool beginGroup);
    // The field in use (the bar's or our own).
    TCardSearchField* Field() const { return m_field; }
    QWidgetAction* OwnItem() const { return m_ownItem; }
    bool SharedWithEarlier() const { return bool(m_savedChange); }
    QString LastSearchText() const { return m_lastSearchText; }

    // The change handling: raises EDisplayError when no user has the card.
    void Changed();
    bool KeyDown(QKeyEvent* event);
    void Entered();

private:
    QPointer<TCardSearchField> m_field;
    QWidgetAction* m_ownItem = nullptr;
    std::function<void(TCardSearchField*)> m_savedChange;
    std::function<void(TCardSearchField*)> m_savedEnter;
    std::function<bool(TCardSearchField*, QKeyEvent*)> m_savedKeyDown;
    QString m_lastSearchText;
};
