/*
 * Drives the dialog kit through small dialogs of its own and checks what the user, the store and
 * the error display get to see. A test queues a handler on the test host under a dialog's object
 * name, then runs the dialog; the handler types and clicks inside the modal run, and the test
 * reads the stored objects and errors afterwards. The handler must be queued first, because
 * Execute and Ask return only once the dialog is over. Coordinate parsing and the digit and hex
 * fields are checked without a dialog.
 */
#include "ui/FormKit.h"
#include "core/Exceptions.h"
#include "tests/support/Mnemonics.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

template <typename W> W* Control(QDialog* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void PressKey(QWidget* widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Edits the name and description of an object and stores it itself, as the node editor does; a
// name of one letter is refused by the dialog's own rule, before anything is stored.
class TObjectEditor : public TDialogBase {
    Q_OBJECT
public:
    // A null object means a new one: the fields stay empty and StoreEdited gets its object from
    // the factory in CloseQuery.
    explicit TObjectEditor(TGenericSysObject* object)
        : m_object(object), edtName(Named<QLineEdit>(this, "edtName")),
          edtDescription(Named<QLineEdit>(this, "edtDescription")) {
        setObjectName(QStringLiteral("dlgObject"));
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout();
        layout->addLayout(form);
        AddFormRow(form, QStringLiteral("&Nimetus:"), edtName);
        AddFormRow(form, QStringLiteral("Kirjeldus:"), edtDescription);
        AddOkCancel(this, layout);
        if (object) {
            edtName->setText(object->Name());
            edtDescription->setText(object->Description().ToString());
        }
    }

protected:
    // Runs when OK asks to close. StoreEdited gets the untouched original, a function that carries
    // the fields into the object to be stored, and a factory for a new object. An exception from
    // the function or from the store keeps the dialog open, as
    // ARefusalKeepsTheDialogOpenWithTheInput shows.
    void CloseQuery() override {
        StoreEdited(
            static_cast<const TGenericSysObject*>(m_object),
            [this](TGenericSysObject& o) {
                // The name is set before its length is judged, so "V" throws with the working copy
                // already half changed; the original must still read "Uks" afterwards.
                o.SetName(edtName->text());
                if (edtName->text().size() == 1) throw EDisplayError(QStringLiteral("Liiga lühike nimi"));
                if (edtDescription->text() != o.Description().ToString())
                    o.SetDescription(edtDescription->text());
            },
            [] {
                return std::make_unique<TGenericSysObject>(QStringLiteral("Probe"), QStringLiteral("Proov"),
                                                           1);
            });
    }

private:
    TGenericSysObject* m_object;
    QLineEdit* edtName;
    QLineEdit* edtDescription;
};

// A dialog whose caller stores the result.
class TCoordinateDialog : public TValueDialog<double> {
    Q_OBJECT
public:
    TCoordinateDialog() : edtValue(CoordinateEdit(this, "edtValue")) {
        setObjectName(QStringLiteral("dlgCoordinate"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edtValue);
        AddOkCancel(this, layout);
    }

protected:
    // Parsing has three outcomes: a number is handed back, a blank field gives no value and is
    // refused here with its own message, and garbage such as "59;4" has already thrown inside
    // ParseCoordinate.
    double ReadValue() const override {
        const std::optional<double> value = ParseCoordinate(edtValue->text());
        if (!value) throw EDisplayError(QStringLiteral("Koordinaat puudub"));
        return *value;
    }

private:
    QLineEdit* edtValue;
};

// A page control before its fields, as the node editor is laid out.
class TPagedDialog : public TDialogBase {
    Q_OBJECT
public:
    // The tab control is created before any field and so comes first among the dialog's children;
    // the opening focus must still land on a field inside the front page. The first field there is
    // a spin box, the second a line edit, and edtHidden sits on the page behind.
    TPagedDialog() {
        setObjectName(QStringLiteral("dlgPaged"));
        auto* pages = Named<QTabWidget>(this, "pcPages");
        auto* first = Named<QWidget>(pages, "tsFirst");
        auto* second = Named<QWidget>(pages, "tsSecond");
        auto* form = new QFormLayout(first);
        AddFormRow(form, QStringLiteral("Indeks:"), Named<QSpinBox>(first, "sedIndex"));
        AddFormRow(form, QStringLiteral("Nimetus:"), Named<QLineEdit>(first, "edtName"));
        (new QFormLayout(second))->addRow(Named<QLineEdit>(second, "edtHidden"));
        pages->addTab(first, QStringLiteral("Üldine"));
        pages->addTab(second, QStringLiteral("Muu"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(pages);
        AddOkCancel(this, layout);
    }
};

// Captions that get their keys from the kit beside a caption and a button that carry their own,
// and a page built apart and placed before the dialog shows, as a node property editor's is.
class TMnemonicDialog : public TDialogBase {
    Q_OBJECT
public:
    TMnemonicDialog() {
        setObjectName(QStringLiteral("dlgMnemonic"));
        auto* layout = new QVBoxLayout(this);
        auto* pages = Named<QTabWidget>(this, "pcPages");
        layout->addWidget(pages);
        auto* first = Named<QWidget>(pages, "tsFirst");
        auto* form = new QFormLayout(first);
        AddFormRow(form, QStringLiteral("Nimetus:"), Named<QLineEdit>(first, "edtName"));
        AddFormRow(form, QStringLiteral("Kir&jeldus:"), Named<QLineEdit>(first, "edtDescription"));
        AddFormRow(form, QStringLiteral("Number:"), Named<QLineEdit>(first, "edtNumber"));
        AddFormRow(form, QStringLiteral("Kood:"), Named<QLineEdit>(first, "edtCode"));
        pages->addTab(first, QStringLiteral("Üldine"));
        // Built without a parent, so its captions are made while the page belongs to no dialog;
        // addTab then places it in the tab control, which takes ownership.
        auto* apart = new QWidget();
        auto* apartForm = new QFormLayout(apart);
        AddFormRow(apartForm, QStringLiteral("Kinnitus:"), Named<QLineEdit>(apart, "edtOther"));
        AddFormRow(apartForm, QStringLiteral("Nimi:"), Named<QLineEdit>(apart, "edtOtherName"));
        pages->addTab(apart, QStringLiteral("Muu"));
        auto* confirm = Named<QPushButton>(this, "btnConfirm", QStringLiteral("&Kinnita"));
        layout->addWidget(confirm);
        AddOkCancel(this, layout);
    }
};

} // namespace

// Gives each test a fresh host and has it verify its expectations at the end. A test that makes a
// second host must verify that one itself.
class TFormKitTest : public ::testing::Test {
protected:
    void TearDown() override { host.VerifyExpectations(); }
    TGenericSysObject* Object(int id) {
        return dynamic_cast<TGenericSysObject*>(host.SysObjects().FindById(id));
    }
    TTestHost host;
};

// The first case leaves the name as it is: OK still succeeds, yet nothing is sent to the store.
// The second changes it and costs one store call. Their order matters, because the check before OK
// expects the name "Uks" in both runs and only the first leaves it so.
TEST_F(TFormKitTest, TheEditedCopyIsStoredAndTheObjectChangesOnlyThroughTheStore) {
    host.LoadObjects(
        {{QStringLiteral("Probe"), QStringLiteral("Proov"), 1, 5, QStringLiteral("Uks"), true, {}}});
    const struct {
        const char* name;
        qsizetype stored; // store calls
    } cases[] = {{"Uks", 0}, {"Värav", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearLog();
        const qsizetype before = host.Stored().size();
        host.ExpectModal(QStringLiteral("dlgObject"), [&](QDialog* d) {
            Control<QLineEdit>(d, "edtName")->setText(QString::fromUtf8(c.name));
            EXPECT_EQ(Object(5)->Name(), QStringLiteral("Uks")); // not before OK
            Control<QPushButton>(d, "btnOk")->click();
            EXPECT_FALSE(d->isVisible());
            return int(QDialog::Rejected); // not used: OK closed it
        });
        TObjectEditor editor(Object(5));
        EXPECT_TRUE(editor.Execute());
        EXPECT_EQ(host.Stored().size() - before, c.stored);
        EXPECT_EQ(Object(5)->Name(), QString::fromUtf8(c.name));
        EXPECT_TRUE(host.Errors().isEmpty());
    }
    EXPECT_EQ(host.Stored().last().Action, SysObjectAction::Changed);
    EXPECT_EQ(host.Stored().last().Id, 5);
}

TEST_F(TFormKitTest, ANewObjectGetsAFreshIdAndIsAdded) {
    host.LoadObjects(
        {{QStringLiteral("Probe"), QStringLiteral("Proov"), 1, 5, QStringLiteral("Uks"), true, {}}});
    host.ExpectModal(QStringLiteral("dlgObject"), [](QDialog* d) {
        Control<QLineEdit>(d, "edtName")->setText(QStringLiteral("Uus"));
        Control<QPushButton>(d, "btnOk")->click();
        return int(QDialog::Rejected);
    });
    // With no object to edit, the factory's object is stored. Id 5 is taken by the loaded record,
    // so the new id must differ from it and be positive.
    TObjectEditor editor(nullptr);
    EXPECT_TRUE(editor.Execute());
    ASSERT_EQ(host.Stored().size(), 1);
    EXPECT_EQ(host.Stored().first().Action, SysObjectAction::Added);
    EXPECT_NE(host.Stored().first().Id, 5);
    EXPECT_GT(host.Stored().first().Id, 0);
    TCustomSysObject* added = host.SysObjects().FindById(host.Stored().first().Id);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name(), QStringLiteral("Uus"));
}

// A refusal, by the service's store or by the dialog's own rule half-way through the values,
// leaves the dialog open with what the operator typed, the object as it was, and one error; the
// next OK stores from the copy as it was before the refusal.
TEST_F(TFormKitTest, ARefusalKeepsTheDialogOpenWithTheInput) {
    const struct {
        const char* refused;
        bool byService;
        const char* error;
    } cases[] = {{"Värav", true, "Nimi on kasutusel"}, {"V", false, "Liiga lühike nimi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        TTestHost local;
        local.LoadObjects(
            {{QStringLiteral("Probe"), QStringLiteral("Proov"), 1, 5, QStringLiteral("Uks"), true, {}}});
        auto* object = dynamic_cast<TGenericSysObject*>(local.SysObjects().FindById(5));
        ASSERT_NE(object, nullptr);
        bool refuse = c.byService;
        local.OnStore([&](TCustomSysObject*, int) {
            if (refuse) throw EVeskoraReplyError(QString::fromUtf8(c.error));
        });
        local.ExpectModal(QStringLiteral("dlgObject"), [&](QDialog* d) {
            auto* name = Control<QLineEdit>(d, "edtName");
            name->setText(QString::fromUtf8(c.refused));
            Control<QLineEdit>(d, "edtDescription")->setText(QStringLiteral("Hoov"));
            Control<QPushButton>(d, "btnOk")->click();
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(name->text(), QString::fromUtf8(c.refused));
            EXPECT_EQ(Control<QLineEdit>(d, "edtDescription")->text(), QStringLiteral("Hoov"));
            EXPECT_EQ(local.Errors(), QStringList{QString::fromUtf8(c.error)});
            EXPECT_EQ(object->Name(), QStringLiteral("Uks"));
            EXPECT_TRUE(object->Description().IsEmpty());
            refuse = false;
            name->setText(QStringLiteral("Aed"));
            Control<QPushButton>(d, "btnOk")->click();
            EXPECT_FALSE(d->isVisible());
            return int(QDialog::Rejected);
        });
        TObjectEditor editor(object);
        EXPECT_TRUE(editor.Execute());
        local.VerifyExpectations();
        EXPECT_EQ(local.Errors().size(), 1);
        EXPECT_EQ(object->Name(), QStringLiteral("Aed"));
        EXPECT_EQ(object->Description().ToString(), QStringLiteral("Hoov"));
        // A refused call is logged too: the service case calls the store for "Värav" and again for
        // "Aed", two in all, while the one-letter case fails before the store and calls it for
        // "Aed" alone.
        EXPECT_EQ(local.Stored().size(), c.byService ? 2 : 1);
    }
}

TEST_F(TFormKitTest, AValueDialogHandsBackWhatWasEnteredOrNothing) {
    // OK with garbage is refused in the dialog; then a comma value closes it.
    host.ExpectModal(QStringLiteral("dlgCoordinate"), [this](QDialog* d) {
        auto* edit = Control<QLineEdit>(d, "edtValue");
        edit->setText(QStringLiteral("59;4"));
        Control<QPushButton>(d, "btnOk")->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(edit->text(), QStringLiteral("59;4"));
        EXPECT_EQ(host.Errors(), QStringList{QStringLiteral("\"59;4\" ei ole korrektne koordinaat!")});
        edit->setText(QStringLiteral("59,25"));
        Control<QPushButton>(d, "btnOk")->click();
        EXPECT_FALSE(d->isVisible());
        return int(QDialog::Rejected);
    });
    // Escape cancels without reading the field.
    host.ExpectModal(QStringLiteral("dlgCoordinate"), [](QDialog* d) {
        PressKey(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        // Accepted is returned although Escape has closed the dialog: the closing counts, not this
        // value, and Ask gives nothing.
        return int(QDialog::Accepted);
    });
    // A host that closes with OK by itself still gets the value read.
    host.ExpectModal(QStringLiteral("dlgCoordinate"), [](QDialog* d) {
        Control<QLineEdit>(d, "edtValue")->setText(QStringLiteral("-24.5"));
        return int(QDialog::Accepted);
    });

    TCoordinateDialog dialog;
    EXPECT_EQ(dialog.Ask(), std::optional<double>(59.25));
    EXPECT_EQ(dialog.Ask(), std::nullopt);
    EXPECT_EQ(dialog.Ask(), std::optional<double>(-24.5));
    EXPECT_EQ(host.Errors().size(), 1);
}

// A display error or a service refusal is shown with its own text, a foreign exception with its
// what(), and EAbort with nothing at all, though it still counts as a failure.
TEST_F(TFormKitTest, FailuresAtTheEndOfAnEventReachTheHostOnce) {
    const struct {
        const char* what;
        std::function<void()> action;
        QStringList shown;
    } cases[] = {
        {"ran through", [] {}, {}},
        {"user error",
         [] { throw EDisplayError(QStringLiteral("Sõlme tüüpi ei saa muuta!")); },
         {QStringLiteral("Sõlme tüüpi ei saa muuta!")}},
        {"refusal",
         [] { throw EVeskoraReplyError(QStringLiteral("Puudub õigus")); },
         {QStringLiteral("Puudub õigus")}},
        {"silent abort", [] { throw EAbort(QStringLiteral("x")); }, {}},
        {"foreign failure", [] { throw std::runtime_error("disk full"); }, {QStringLiteral("disk full")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.ClearLog();
        const bool threw = c.what != std::string("ran through");
        // True comes back only when the action ran to its end, so the silent abort gives false
        // together with an empty error list.
        EXPECT_EQ(ReportFailures(c.action), !threw);
        EXPECT_EQ(host.Errors(), c.shown);

        // The same as a slot of a button: one report per click, nothing past the event.
        host.ClearLog();
        QPushButton button;
        // Qt does not support exceptions that leave a slot, so Reported wraps the action and deals
        // with them inside. The second click shows that the wrapper can run again and reports
        // afresh: one shown message gives two entries, none gives zero.
        QObject::connect(&button, &QPushButton::clicked, &button, Reported(c.action));
        button.click();
        button.click();
        EXPECT_EQ(host.Errors().size(), c.shown.size() * 2);
    }
}

// With no field named, the kit passes over the tab control and takes the spin box, first on the
// front page. A named field wins over that, unless it is disabled, when the choice falls back to
// the spin box.
TEST_F(TFormKitTest, ADialogOpensWithTheFocusOnItsFirstField) {
    const struct {
        const char* first; // none: the kit's choice
        bool firstEnabled;
        const char* focused;
    } cases[] = {{nullptr, true, "sedIndex"}, {"edtName", true, "edtName"}, {"edtName", false, "sedIndex"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.focused) + (c.firstEnabled ? "" : " (first field disabled)"));
        TPagedDialog dialog;
        if (c.first) {
            // The field is disabled only after it has been named, so whether it can take the focus
            // has to be judged when the dialog opens.
            dialog.SetFirstField(Control<QWidget>(&dialog, c.first));
            Control<QWidget>(&dialog, c.first)->setEnabled(c.firstEnabled);
        }
        host.ExpectModal(QStringLiteral("dlgPaged"), [&](QDialog* d) -> int {
            // Activated as the operator's window system would, which is when a focus is chosen.
            d->activateWindow();
            QApplication::processEvents();
            QWidget* expected = Control<QWidget>(d, c.focused);
            QWidget* focused = QApplication::focusWidget();
            if (!focused) {
                ADD_FAILURE() << "no focus";
                return QDialog::Rejected;
            }
            // A spin box passes its focus on to its text.
            EXPECT_TRUE(focused == expected || expected->isAncestorOf(focused))
                << focused->metaObject()->className() << " " << focused->objectName().toStdString();
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(dialog.Execute());
    }
}

// The caption is looked for through its buddy link and not by its text, since that link is what
// takes Alt+N from the label to the field.
TEST_F(TFormKitTest, CaptionsAreTheBuddiesOfTheirFields) {
    TObjectEditor editor(nullptr);
    auto* field = Control<QLineEdit>(&editor, "edtName");
    QLabel* caption = nullptr;
    for (QLabel* label : editor.findChildren<QLabel*>())
        if (label->buddy() == field) caption = label;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("&Nimetus:"));
}

// The separators are read the same in every locale; what the field shows is read back to the same
// value.
class TCoordinateTest : public ::testing::TestWithParam<const char*> {
protected:
    // The default locale is global to the process. It is saved before being replaced and put back
    // in TearDown, so that later tests do not inherit this one's locale.
    void SetUp() override {
        m_previous = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Surrounding blanks are dropped and either separator marks decimals: " -24,75 " gives -24.75. One
// side of the separator may be missing, as in ",5" or "5.", but not both. A blank text is no value
// rather than an error, so the caller decides whether a value is required.
TEST_P(TCoordinateTest, BothSeparatorsAreReadAndAnythingElseIsRefused) {
    const struct {
        const char* text;
        std::optional<double> value;
    } read[] = {
        {"59.437", 59.437}, {"59,437", 59.437},    {" -24,75 ", -24.75}, {"+1", 1.0},
        {".5", 0.5},        {",5", 0.5},           {"5.", 5.0},          {"180", 180.0},
        {"", std::nullopt}, {"   ", std::nullopt},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseCoordinate(QString::fromUtf8(c.text)), c.value);
    }
    // No grouping is understood: "1,234.5" has two separators and "1 234" a blank inside.
    // Exponents, hexadecimal and a degree sign are refused, and so are digits of another script,
    // even under ar_EG.
    for (const char* garbage :
         {"59.4.3", "59,4.3", "1,234.5", "1 234", "1e5", "abc", "-", ",", "59°", "٥٩", "0x1A"}) {
        SCOPED_TRACE(garbage);
        const QString text = QString::fromUtf8(garbage);
        try {
            ParseCoordinate(text);
            ADD_FAILURE() << "accepted";
        } catch (const EDisplayError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("\"%1\" ei ole korrektne koordinaat!").arg(text));
        }
    }
    // What is shown must be read back to the identical double. 0.000001 is a value that short
    // number formatting would write with an exponent, which the parser refuses; 179.999999999 has
    // twelve significant digits and would turn into 180 at six. 1234.5 passes as well, so neither
    // direction limits the value to a range of degrees.
    for (double value : {59.437, -24.75, 1234.5, 0.000001, 0.0, 179.999999999}) {
        SCOPED_TRACE(value);
        const QString shown = CoordinateText(value);
        EXPECT_FALSE(shown.contains(QLatin1Char('e'))) << shown.toStdString();
        EXPECT_EQ(ParseCoordinate(shown), std::optional<double>(value)) << shown.toStdString();
    }
    const QString separator =
        QLocale().decimalPoint() == QStringLiteral(",") ? QStringLiteral(",") : QStringLiteral(".");
    EXPECT_EQ(CoordinateText(59.5), QStringLiteral("59") + separator + QStringLiteral("5"));
}

// Characters go in one at a time, as from a keyboard. "5x" has a letter and "1,2,3" a second
// comma, so the text ends up different from what was typed.
TEST_P(TCoordinateTest, TheFieldTakesEitherSeparatorAndDeleteClearsIt) {
    QWidget parent;
    QLineEdit* edit = CoordinateEdit(&parent, "sedLatitude");
    EXPECT_EQ(edit->objectName(), QStringLiteral("sedLatitude"));
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"59,4", true}, {"59.4", true}, {"-5", true}, {"5x", false}, {"1,2,3", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->clear();
        for (QChar ch : QString::fromUtf8(c.typed)) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &key);
        }
        EXPECT_EQ(edit->text() == QString::fromUtf8(c.typed), c.taken) << edit->text().toStdString();
    }
    edit->setText(QStringLiteral("59,4"));
    // With the caret at the start, an ordinary line edit would delete just the "5" and leave
    // "9,4"; this field empties as a whole.
    edit->setCursorPosition(0);
    PressKey(edit, Qt::Key_Delete);
    EXPECT_TRUE(edit->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Locales, TCoordinateTest,
                         ::testing::Values("C", "et_EE", "en_US", "de_DE", "ar_EG"));

#include "FormKitTest.moc"

// When the dialog shows, each caption without a key gets the first of its letters that nothing in
// sight with it answers to yet; a caption's or a button's own key stays, and the key reaches the
// caption's field.
TEST_F(TFormKitTest, ACaptionsMnemonicIsItsFirstFreeLetterInTheWindow) {
    TMnemonicDialog dialog;
    host.ExpectModal(QStringLiteral("dlgMnemonic"), [&](QDialog* d) -> int {
        // Number loses N to Nimetus and takes u. Kood finds K held by the Kinnita button and takes
        // o; Kinnitus, on the other page, loses K to the same button and takes i. Nimi may have N
        // again, because Nimetus is on a page that is not in sight together with it.
        const struct {
            const char* field;
            const char* caption;
        } cases[] = {{"edtName", "&Nimetus:"},
                     {"edtDescription", "Kir&jeldus:"},
                     {"edtNumber", "N&umber:"},
                     {"edtCode", "K&ood:"},
                     // Another page may use the first page's keys, not those of the window.
                     {"edtOther", "K&innitus:"},
                     {"edtOtherName", "&Nimi:"}};
        for (const auto& c : cases) {
            QLabel* caption = nullptr;
            for (QLabel* label : d->findChildren<QLabel*>())
                if (label->buddy() && label->buddy()->objectName() == QLatin1String(c.field)) caption = label;
            EXPECT_EQ(caption ? caption->text() : QString(), QString::fromUtf8(c.caption)) << c.field;
        }
        EXPECT_TRUE(MnemonicFaults(d).isEmpty()) << MnemonicFaults(d).join(u'\n').toStdString();
        // Shortcuts go to the active window only, so the activation must have taken effect before
        // Alt+U. The key belongs to a label, which hands the focus to its buddy.
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        QTest::keyClick(d, Qt::Key_U, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(d, "edtNumber"));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(dialog.Execute());
}

// The check the dialog walk relies on finds a caption without a key and two that share one.
TEST_F(TFormKitTest, TheMnemonicCheckFindsAMissingAndASharedKey) {
    // These rows are built by hand, without AddFormRow and without a dialog, so the kit gives no
    // keys and the faults stay in place. N is shared by two captions and makes one fault naming
    // both fields; Kood has no key and makes the second.
    QWidget window;
    auto* form = new QFormLayout(&window);
    const struct {
        const char* caption;
        const char* field;
    } rows[] = {{"&Nimetus:", "edtName"}, {"&Number:", "edtNumber"}, {"Kood:", "edtCode"}};
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromUtf8(r.caption), &window);
        label->setBuddy(Named<QLineEdit>(&window, r.field));
        form->addRow(label, label->buddy());
    }
    const QStringList faults = MnemonicFaults(&window);
    ASSERT_EQ(faults.size(), 2) << faults.join(u'\n').toStdString();
    EXPECT_TRUE(faults[0].contains(QLatin1String("edtName")) &&
                faults[0].contains(QLatin1String("edtNumber")));
    EXPECT_TRUE(faults[1].contains(QLatin1String("edtCode")) &&
                faults[1].contains(QLatin1String("no mnemonic")));
}

// A digit field that forgets shows zeros again as soon as it is emptied; one that remembers and
// allows empty stays empty, and both let typed digits shift in from the right.
TEST(FormKit, DigitFieldsInBothModes) {
    QWidget parent;
    QLineEdit* forgets = DigitField(&parent, "edtForgets", 4, false, TFieldMemory::Forgets);
    QLineEdit* remembers = DigitField(&parent, "edtRemembers", 4, true, TFieldMemory::Remembers);
    for (QLineEdit* field : {forgets, remembers}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // A fifth digit pushes the oldest one out: 1234 followed by 5 becomes 2345, with the caret
        // kept at the end for the next digit.
        QTest::keyClicks(field, QStringLiteral("12345"));
        EXPECT_EQ(field->text(), QStringLiteral("2345"));
        EXPECT_EQ(field->cursorPosition(), 4);
        EXPECT_TRUE(TCodeField::Of(field)->Complete());
        EXPECT_EQ(TCodeField::Of(field)->LastText(), QStringLiteral("2345"));
    }
    int normalised = 0;
    QObject::connect(TCodeField::Of(forgets), &TCodeField::Normalised, [&] { ++normalised; });
    forgets->clear();
    EXPECT_EQ(forgets->text(), QStringLiteral("0000"));
    EXPECT_EQ(normalised, 1); // the text written back is no second change
    remembers->clear();
    EXPECT_EQ(remembers->text(), QString());
    // Empty is allowed here, so an empty field counts as complete, and the last text follows it to
    // empty.
    EXPECT_TRUE(TCodeField::Of(remembers)->Complete());
    EXPECT_EQ(TCodeField::Of(remembers)->LastText(), QString());
    EXPECT_EQ(TCodeField::Of(new QLineEdit(&parent)), nullptr);
}

// Typed, pasted over a selection, and with the caret inside: the caret keeps its distance from the end.
TEST(FormKit, HexPairFieldKeepsTheCaretFromTheEnd) {
    QWidget parent;
    QLineEdit* field = HexPairField(&parent, "edtAppId", 3, TFieldMemory::Remembers);
    // Three pairs of two digits and the two dashes between them: 3 * 2 + 2 = 8.
    EXPECT_EQ(field->maxLength(), 8);
    QTest::keyClicks(field, QStringLiteral("0a1b"));
    EXPECT_EQ(field->text(), QStringLiteral("0A-1B"));
    EXPECT_FALSE(TCodeField::Of(field)->Complete());
    // The caret goes between "0A" and the dash. Typing f gives "0Af-1B" with three characters
    // after the caret; regrouped in pairs this becomes "0A-F1-B", and three from the end of seven
    // characters is position 4. Keeping the distance from the start instead would leave the caret
    // before the F.
    field->setCursorPosition(2);
    QTest::keyClicks(field, QStringLiteral("f"));
    EXPECT_EQ(field->text(), QStringLiteral("0A-F1-B"));
    EXPECT_EQ(field->cursorPosition(), 4); // just after the typed digit

    field->selectAll();
    // The pasted text has colons and small letters: only its digits are taken, and they are
    // written again in the field's own form.
    QApplication::clipboard()->setText(QStringLiteral("ab:cd:ef"));
    field->paste();
    EXPECT_EQ(field->text(), QStringLiteral("AB-CD-EF"));
    EXPECT_TRUE(TCodeField::Of(field)->Complete());
    // Full: nothing more is taken.
    QTest::keyClicks(field, QStringLiteral("1"));
    EXPECT_EQ(field->text(), QStringLiteral("AB-CD-EF"));
}
