#include "users/CardSearch.h"

#include "core/BufferProtocol.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "plugin/SoyalAccess.h"
#include "ui/Bars.h"
#include "ui/FormKit.h"
#include "ui/VeskoraClient.h"
#include "users/CardNumberEdit.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QWidgetAction>

namespace {
constexpr const char* FieldName = "edCardSearch";

QString NotFoundText(const QString& card) {
    return QCoreApplication::translate("TCardSearch", "Kaardi numbrit \"%1\" ei leitud!").arg(card);
}

// The number as the service compares it: no blanks, no leading zeros.
QString SearchForm(QString text) {
    // "00 123 045" becomes "00123045" and then "123045"; a text of zeros alone becomes empty.
    text.remove(QLatin1Char(' '));
    qsizetype zeros = 0;
    while (zeros < text.size() && text.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return text.mid(zeros);
}
} // namespace

TCardSearchField::TCardSearchField(const QString& caption, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(FieldName));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    m_caption = new QLabel(caption, this);
    m_edit =
        new TCardNumberEdit([](const QString& text) { return SoyalAccess()->CheckCardNumber(text); }, this);
    m_edit->SetInputBackground(true);
    m_edit->setMinimumWidth(120);
    m_caption->setBuddy(m_edit);
    layout->addWidget(m_caption);
    layout->addWidget(m_edit);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] { Commit(); });
    // Ctrl+F finds from anywhere in the window that shows the field.
    auto* find = new QAction(this);
    find->setObjectName(QStringLiteral("actCardSearchFind"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        m_edit->setFocus(Qt::ShortcutFocusReason);
        m_edit->selectAll();
    });
}

TCardSearchField::~TCardSearchField() = default;

QString TCardSearchField::EditText() const {
    return m_edit->text();
}

void TCardSearchField::SetEditText(const QString& text) {
    m_edit->setText(text);
}

void TCardSearchField::Commit() {
    if (m_edit->text() == m_value) return;
    m_value = m_edit->text();
    if (OnChange) ReportFailures([this] { OnChange(this); });
}

bool TCardSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn && OnEnter) {
            ReportFailures([this] { OnEnter(this); });
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            bool consumed = false;
            if (OnKeyDown) ReportFailures([&] { consumed = OnKeyDown(this, key); });
            if (consumed) return true;
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Commit();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

TCardSearch::TCardSearch(QObject* parent) : QObject(parent) {}

TCardSearch::~TCardSearch() = default;

void TCardSearch::Merge(QWidget* bar, bool beginGroup) {
    m_savedChange = nullptr;
    m_savedEnter = nullptr;
    m_savedKeyDown = nullptr;
    TCardSearchField* field = nullptr;
    if (bar)
        if (auto* existing = qobject_cast<QWidgetAction*>(FindBarItem(bar, QString::fromLatin1(FieldName))))
            // The field of another plug-in of this kind: the class is told by name, as each library
            // has its own copy of it.
            if (QWidget* w = existing->defaultWidget(); w && w->inherits("TCardSearchField"))
                field = static_cast<TCardSearchField*>(w);
    if (field) {
        // Taken before the field's handlers are replaced below; afterwards they would be lost.
        m_savedChange = field->OnChange;
        m_savedEnter = field->OnEnter;
        m_savedKeyDown = field->OnKeyDown;
    } else {
        m_ownItem = new QWidgetAction(this);
        m_ownItem->setObjectName(QString::fromLatin1(FieldName));
        // Made without a parent; setDefaultWidget hands its ownership to the action.
        field = new TCardSearchField(tr("Kaardi otsing:"));
        field->setToolTip(tr("Kasutaja otsimine kaardi numbri järgi"));
        m_ownItem->setDefaultWidget(field);
        m_ownItem->setText(tr("Kaardi otsing:"));
        if (bar) AddBarItem(bar, m_ownItem, beginGroup);
    }
    m_field = field;
    field->OnChange = [this](TCardSearchField*) { Changed(); };
    field->OnEnter = [this](TCardSearchField*) { Entered(); };
    field->OnKeyDown = [this](TCardSearchField*, QKeyEvent* key) { return KeyDown(key); };
}

void TCardSearch::Changed() {
    if (!m_field) return;
    m_lastSearchText = m_field->Value();
    QString working = m_lastSearchText;
    TSoyalAccess* plugin = SoyalAccess();
    if (plugin && plugin->Available()) {
        working = SearchForm(working);
        TBufferProtocol reply = plugin->Commander().Query(QString(WireNames::Query::FindUserByCard),
                                                          TFindUserByCardQuery{working}.Params());
        const TQueryResult found = TQueryResult::Read(reply);
        if (found.Rows > 0 && !found.Values.isEmpty()) {
            plugin->Client()->OpenUser(found.Values.first().ToInt64());
            return;
        }
    }
    const QString notFound = NotFoundText(working);
    if (!m_savedChange) throw EDisplayError(notFound);
    try {
        m_savedChange(m_field);
    } catch (const EDisplayError& e) {
        if (e.Message().contains(notFound)) throw;
        throw EDisplayError(notFound + QStringLiteral("\r\n") + e.Message());
    }
}

bool TCardSearch::KeyDown(QKeyEvent* event) {
    bool consumed = false;
    if (m_field) {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // The text is already committed and was searched, so Commit would do nothing; the search
        // is repeated directly. Newly typed text differs from the value and is left to Commit.
        if (enter && m_field->Value() == m_lastSearchText && m_field->Value() == m_field->EditText()) {
            Changed();
            consumed = true;
        } else if (event->modifiers() == Qt::ControlModifier &&
                   (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
            // The conversion changes the edit text alone; the value follows at the next commit.
            m_field->SetEditText(ConvertCardNumberText(m_field->EditText(), event->key() == Qt::Key_Left));
            consumed = true;
        }
    }
    // The earlier handler gets the key even when it was consumed here, and either of the two can
    // consume it.
    if (m_savedKeyDown && m_savedKeyDown(m_field, event)) consumed = true;
    return consumed;
}

void TCardSearch::Entered() {
    if (m_savedEnter) m_savedEnter(m_field);
}
