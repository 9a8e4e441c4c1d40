// The add-cards wizard against the test host: what a CSV file or the clipboard loads into the
// import table, the template, "ImportCards" with its rejected rows, the consecutive cards of the
// service's table, the keys and the rights of "Kaartide lisamine".
#include "PluginFixture.h"
#include "tests/support/QtPrinters.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "ui/Bars.h"
#include "ui/GridView.h"
#include "ui/HostObjects.h"
#include "users/AddCardsWizard.h"
#include "users/CardNumberEdit.h"
#include "users/MergeObjects.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace {

const QString Header = QStringLiteral("VALID;FIRST_NAME;LAST_NAME;CARD_NUMBER;CARD_CODE;ACCESS_MODE;DEPARTMENT\r\n");

TImageComboItems Departments() {
    return {QStringLiteral("icDepartment"), {{7, QStringLiteral("Ladu")}, {9, QStringLiteral("Kontor")}}};
}

struct TLoaded {
    QString Error; // empty when the rows loaded
    int Rows = 0;
    Variant First(const char* field) const { return Values.value(QString::fromLatin1(field)); }
    QHash<QString, Variant> Values; // of the first row
};

TLoaded Load(const QString& body, QChar delimiter = u';') {
    TImportCardsTable table(5860);
    table.SetDepartments(Departments());
    QString text = Header + body;
    if (delimiter != u';') text.replace(u';', delimiter);
    TLoaded loaded;
    try {
        table.ReadRows(text, delimiter, false);
    } catch (const Exception& e) {
        loaded.Error = e.Message();
    }
    loaded.Rows = table.RecordCount();
    if (loaded.Rows > 0) {
        table.First();
        for (int f = 0; f < table.FieldCount(); ++f)
            loaded.Values.insert(table.FieldName(f), table.Value(f));
    }
    return loaded;
}

} // namespace

// Each case: one row of a file and what its first row holds, or the error that stops the load.
TEST(ImportCardsTable, ReadsRowsWithDefaultsBooleansQuotesAndDepartments) {
    struct TCase {
        const char* Name;
        QString Body;
        const char* Field;
        Variant Expected;
        QString Error;
    };
    const QList<TCase> cases = {
        {"empty code takes the default", "True;Mari;Tamm;101001;;3;\r\n", ImportField::CardCode, Variant(5860), {}},
        {"empty mode takes 4", "True;Mari;Tamm;101001;1234;;\r\n", ImportField::AccessMode, Variant(4), {}},
        {"1 is true", "1;Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(true), {}},
        {"true is true", "true;Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(true), {}},
        {"TRUE is true", "TRUE;Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(true), {}},
        {"yes is false", "yes;Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(false), {}},
        {"empty valid is true", ";Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(true), {}},
        {"quotes doubled", "1;\"Mari \"\"Mai\"\"\";Tamm;101001;;;\r\n", ImportField::FirstName,
         Variant(QStringLiteral("Mari \"Mai\"")), {}},
        {"delimiter inside quotes", "1;Mari;\"Tamm; Kask\";101001;;;\r\n", ImportField::LastName,
         Variant(QStringLiteral("Tamm; Kask")), {}},
        {"line break inside quotes", "1;Mari;\"Tamm\r\nKask\";101001;;;\r\n", ImportField::LastName,
         Variant(QStringLiteral("Tamm\r\nKask")), {}},
        {"department by name", "1;Mari;Tamm;101001;;;Kontor\r\n", ImportField::DepartmentId, Variant(9), {}},
        {"no department", "1;Mari;Tamm;101001;;;\r\n", ImportField::DepartmentId, Variant::Null(), {}},
        {"unknown department", "1;Mari;Tamm;101001;;;Saal\r\n", nullptr, {}, QStringLiteral("Osakonda \"Saal\" ei ole olemas")},
        {"malformed quote", "1;\"Mari;Tamm;101001;;;\r\n", nullptr, {}, QStringLiteral("Rida")},
        {"a code over 9999", "1;Mari;Tamm;101001;10000;;\r\n", nullptr, {}, QStringLiteral("Kirje 1")},
        {"a number twice", "1;Mari;Tamm;101001;;;\r\n1;Jaan;Kask;101001;;;\r\n", nullptr, {},
         QStringLiteral("CARD_NUMBER")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLoaded loaded = Load(c.Body);
        if (!c.Error.isEmpty()) {
            EXPECT_TRUE(loaded.Error.contains(c.Error)) << loaded.Error.toStdString();
            EXPECT_EQ(loaded.Rows, 0) << "nothing half-loaded";
            continue;
        }
        ASSERT_EQ(loaded.Error, QString());
        ASSERT_EQ(loaded.Rows, 1);
        EXPECT_EQ(loaded.First(c.Field), c.Expected);
        EXPECT_EQ(loaded.First(ImportField::ImportOk), Variant(true));
    }
}

// The clipboard's rows come tab separated and are added after those present; a refused paste
// leaves the rows as they were.
TEST(ImportCardsTable, ClipboardRowsAppendAndARefusalKeepsTheRows) {
    TImportCardsTable table(5860);
    table.SetDepartments(Departments());
    table.ReadRows(Header + QStringLiteral("1;Mari;Tamm;101001;;;\r\n"), u';', false);
    QString pasted = Header + QStringLiteral("1;Jaan;Kask;101002;;;Ladu\r\n");
    pasted.replace(u';', u'\t');
    table.ReadRows(pasted, u'\t', true);
    ASSERT_EQ(table.RecordCount(), 2);
    table.Last();
    EXPECT_EQ(table.Value(QStringLiteral("DEPARTMENT_ID")), Variant(7));
    QString clash = Header + QStringLiteral("1;Juta;Mets;101003;;;\r\n1;Ants;Org;101001;;;\r\n");
    clash.replace(u';', u'\t');
    EXPECT_THROW(table.ReadRows(clash, u'\t', true), EDisplayError);
    EXPECT_EQ(table.RecordCount(), 2);
}

// A row typed in the grid is posted with its department looked up; picking one in the list
// gives the row that name.
TEST(ImportCardsTable, PostingARowLooksUpItsDepartment) {
    TImportCardsTable table(5860);
    table.SetDepartments(Departments());
    table.Append();
    table.SetValue(QStringLiteral("FIRST_NAME"), Variant("Mari"));
    table.SetValue(QStringLiteral("LAST_NAME"), Variant("Tamm"));
    table.SetValue(QStringLiteral("CARD_NUMBER"), Variant("101001"));
    table.SetValue(QStringLiteral("DEPARTMENT"), Variant("Puudub"));
    try {
        table.Post();
        ADD_FAILURE() << "an unknown department was posted";
    } catch (const EDisplayError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Osakonda \"Puudub\" ei ole olemas"));
    }
    table.SetValue(QStringLiteral("DEPARTMENT"), Variant("Ladu"));
    table.Post();
    EXPECT_EQ(table.Value(QStringLiteral("DEPARTMENT_ID")), Variant(7));
    table.Edit();
    table.SetValue(QStringLiteral("DEPARTMENT_ID"), Variant(9));
    table.Post();
    EXPECT_EQ(table.Value(QStringLiteral("DEPARTMENT")), Variant("Kontor"));
    EXPECT_EQ(table.Value(QStringLiteral("DEPARTMENT_ID")), Variant(9));
}

TEST(ImportCardsTable, TemplateIsFourLinesOverTheFileFields) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Estonian, QLocale::Estonia));
    const QString text = TImportCardsTable(5860).Template();
    QLocale::setDefault(previous);
    EXPECT_EQ(text,
              QStringLiteral(
                  "VALID\tFIRST_NAME\tLAST_NAME\tOCCUPATION\tEMPLOYEE_NUMBER\tEMAIL\tPHONE_NUMBER\tCARD_NUMBER\t"
                  "CARD_CODE\tACCESS_MODE\tINCEPTION\tEXPIRATION\tDEPARTMENT\r\n"
                  "True/False\tText (30)\tText (30)\tText (100)\tText (100)\tText (60)\tText (25)\tText (13)\t"
                  "Number (0-9999)\tNumber (0-4)\tDate (dd.MM.yyyy)\tDate (dd.MM.yyyy)\tText (60)\tData types\r\n"
                  "Required\tRequired\tRequired\t\t\t\t\tRequired\tRequired\tRequired\t\t\t\tRequired fields\r\n"
                  "True\t\t\t\t\t\t\t\t5860\t4\t\t\t\tDefault values when left empty\r\n"));
}

// The rejected rows go out with their messages in the form the import reads, so that the same
// text loads again into the same values.
TEST(ImportCardsTable, RejectedRowsReadBackUnchanged) {
    TImportCardsTable table(5860);
    table.SetDepartments(Departments());
    table.ReadRows(Header.chopped(2) + QStringLiteral(";INCEPTION\r\n") +
                       QStringLiteral("1;Mari;Tamm;101001;;;;\r\n"
                                      "0;\"Jaan; \"\"J\"\"\";Kask;101002;1234;2;Ladu;2027-03-04\r\n"
                                      "1;Ants;Org;101003;;;;\r\n"),
                   u';', false);
    EXPECT_EQ(table.MarkRejected({{1, QStringLiteral("Antud kaardi number on juba määratud!")}, {7, "none"}}), 1);
    EXPECT_EQ(table.RejectedCount(), 1);
    for (const QChar delimiter : {QChar(u';'), QChar(u'\t')}) {
        const QString out = table.RejectedText(delimiter);
        ASSERT_TRUE(out.startsWith(QStringLiteral("VALID") + delimiter));
        TImportCardsTable again(5860);
        again.SetDepartments(Departments());
        again.ReadRows(out, delimiter, false);
        ASSERT_EQ(again.RecordCount(), 1);
        table.SetRecNo(2);
        for (const char* field : {"VALID", "FIRST_NAME", "LAST_NAME", "CARD_NUMBER", "CARD_CODE", "ACCESS_MODE",
                                  "DEPARTMENT", "DEPARTMENT_ID", "INCEPTION", "ErrorMsg"})
            EXPECT_EQ(again.Value(QString::fromLatin1(field)), table.Value(QString::fromLatin1(field))) << field;
    }
    table.MarkRejected({});
    EXPECT_EQ(table.RejectedText(u';'), QString());
}

// --- the wizard in the plug-in -------------------------------------------------------------------

class AddCardsWizardTest : public TPluginTest {
protected:
    void SetUp() override {
        TPluginTest::SetUp();
        departments.Table.AddField(QStringLiteral("ID"), TFieldType::Integer);
        departments.Table.AddField(QStringLiteral("NAME"), TFieldType::String);
        departments.Table.Open();
        for (const auto& [id, name] : {std::pair{7, "Ladu"}, std::pair{9, "Kontor"}}) {
            departments.Table.Append();
            departments.Table.SetValue(QStringLiteral("ID"), Variant(id));
            departments.Table.SetValue(QStringLiteral("NAME"), Variant(name));
            departments.Table.Post();
        }
        host.RegisterObject(QStringLiteral("icDepartment"), &departments);
        GoOnline({WireNames::Command::ImportCards.toString()}, {QStringLiteral("MultiCreateCards")});
    }
    static QString Rows(int n) {
        QString text = Header;
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("1;Eesnimi%1;Perenimi%1;%2;;;\r\n").arg(i).arg(101001 + i);
        return text;
    }
    // The wizard on its review page with the rows of the clipboard.
    void Review(TDLGAddCardsWizard& wizard, int rows) {
        QGuiApplication::clipboard()->setText(QString(Rows(rows)).replace(u';', u'\t'));
        wizard.rbImportClipboard()->setChecked(true);
        wizard.GoNext();
        ASSERT_EQ(wizard.CurrentPage(), 1);
    }
    static QByteArray Reply(const QList<std::pair<int, QString>>& rejected) {
        TBufferProtocol b;
        for (const auto& [row, text] : rejected) {
            b.WriteInt(row);
            b.WriteString(text);
        }
        return b.Data();
    }
    THostDataset departments;
};

// "ImportCards" carries every row in table order; the rows the reply names are marked with the
// translated text and the wizard stays, and every "Valmis" sends all rows again.
TEST_F(AddCardsWizardTest, RejectedRowsAreMarkedAndTheWizardStays) {
    TDLGAddCardsWizard wizard;
    Review(wizard, 4);
    EXPECT_EQ(wizard.Task(), QStringLiteral("Uute kirjete redigeerimine"));
    EXPECT_EQ(wizard.NextButton()->text(), QStringLiteral("Valmis"));
    EXPECT_TRUE(wizard.BackButton()->isEnabled());
    host.Service().OnCommand(QStringLiteral("ImportCards"), [](const QByteArray&) {
        return Reply({{0, QStringLiteral("violation of UNQ_ACCESS_CARDS_NUMBER")},
                      {2, QStringLiteral("CHK_ACCESS_CARDS_NUMBER failed")}});
    });
    host.ExpectTaskDialog(QStringLiteral("Üks või enam kirjet ei sobinud"), TaskResult::Ok);
    wizard.GoNext();
    host.VerifyExpectations();
    EXPECT_EQ(wizard.result(), 0) << "the wizard stays open";
    ASSERT_EQ(host.TaskDialogs().size(), 1);
    EXPECT_EQ(host.TaskDialogs().front().Title, QStringLiteral("Andmed impordiks sobimatud"));

    TBufferProtocol sent = host.Service().Payload(QStringLiteral("ImportCards"));
    ASSERT_EQ(sent.ReadInt(), 4);
    EXPECT_TRUE(sent.ReadBoolean());
    EXPECT_EQ(sent.ReadString(), QStringLiteral("Eesnimi0"));
    EXPECT_EQ(sent.ReadString(), QStringLiteral("Perenimi0"));

    TImportCardsTable& rows = wizard.ImportTable();
    const QStringList expected = {QStringLiteral("Antud kaardi number on juba määratud!"), QString(),
                                  QStringLiteral("Vigane kaardi number!"), QString()};
    for (int recNo = 1; recNo <= 4; ++recNo) {
        rows.SetRecNo(recNo);
        SCOPED_TRACE(recNo);
        EXPECT_EQ(rows.Value(QStringLiteral("ImportOk")).ToBool(), expected[recNo - 1].isEmpty());
        EXPECT_EQ(rows.Value(QStringLiteral("ErrorMsg")).ToString(), expected[recNo - 1]);
    }
    // A rejected row is drawn bold red, and its message shows in the footer while it is focused.
    TMemTableModel* model = wizard.tvUsers()->Model();
    const QModelIndex rejected = model->index(0, model->FieldColumn(QStringLiteral("FIRST_NAME")));
    EXPECT_EQ(model->data(rejected, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(model->data(rejected, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->data(model->index(1, rejected.column()), Qt::FontRole).value<QFont>().bold());
    wizard.tvUsers()->setCurrentIndex(rejected);
    EXPECT_EQ(wizard.Footer()->Message(), expected[0]);
    EXPECT_EQ(wizard.Footer()->Indicator(), QStringLiteral("!"));
    wizard.tvUsers()->setCurrentIndex(model->index(1, rejected.column()));
    EXPECT_EQ(wizard.Footer()->Message(), QString());

    // Fixed, everything goes again, and an empty reply closes the wizard.
    host.Service().OnCommand(QStringLiteral("ImportCards"), [](const QByteArray&) { return QByteArray(); });
    wizard.GoNext();
    EXPECT_EQ(wizard.result(), int(QDialog::Accepted));
    EXPECT_EQ(host.Service().Count(QStringLiteral("ImportCards")), 2);
    EXPECT_EQ(host.Service().Payload(QStringLiteral("ImportCards"), 1).ReadInt(), 4);
    EXPECT_EQ(rows.RejectedCount(), 0);
}

// A service refusal of the whole command keeps the wizard open with every row as it was.
TEST_F(AddCardsWizardTest, ARefusedImportKeepsTheRows) {
    TDLGAddCardsWizard wizard;
    Review(wizard, 2);
    host.Service().OnCommand(QStringLiteral("ImportCards"), [](const QByteArray&) -> QByteArray {
        throw EVeskoraReplyError(QStringLiteral("Liiga palju kirjeid"));
    });
    wizard.GoNext();
    EXPECT_EQ(wizard.result(), 0);
    EXPECT_EQ(wizard.ImportTable().RecordCount(), 2);
    EXPECT_TRUE(wizard.tvUsers()->updatesEnabled());
    ASSERT_EQ(host.Errors().size(), 1);
    EXPECT_TRUE(host.Errors().front().contains(QStringLiteral("Liiga palju kirjeid")));
}

// A file that does not read shows "Andmed impordiks sobimatud" and the wizard stays on its page;
// a cancelled file dialog does nothing.
TEST_F(AddCardsWizardTest, FileImportReadsSemicolonsAndRefusesMalformedFiles) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.csv"));
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    for (const auto& [name, text] : {std::pair{good, Rows(3)}, std::pair{bad, Rows(1) + "1;\"Mari;x;1;;;\r\n"}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    }
    TDLGAddCardsWizard wizard;
    wizard.rbImport()->setChecked(true);
    host.ExpectOpenFile(QStringLiteral("*.csv"), QString());
    wizard.GoNext();
    EXPECT_EQ(wizard.CurrentPage(), 0);
    host.ExpectOpenFile(QStringLiteral("*.csv"), bad);
    host.ExpectTaskDialog(QStringLiteral("Andmed impordiks sobimatud"), TaskResult::Ok);
    wizard.GoNext();
    EXPECT_EQ(wizard.CurrentPage(), 0);
    EXPECT_EQ(wizard.ImportTable().RecordCount(), 0);
    host.ExpectOpenFile(QStringLiteral("*.csv"), good);
    wizard.GoNext();
    host.VerifyExpectations();
    EXPECT_EQ(wizard.CurrentPage(), 1);
    EXPECT_EQ(wizard.ImportTable().RecordCount(), 3);
    EXPECT_EQ(host.Service().Count(QStringLiteral("ImportCards")), 0) << "nothing is sent before Valmis";
}

// Ctrl+C copies the template, Ctrl+V on the first page imports the clipboard and on the review
// page adds its rows; Escape cancels unless a cell is being edited.
TEST_F(AddCardsWizardTest, KeysCopyTheTemplatePasteRowsAndCancel) {
    TDLGAddCardsWizard wizard;
    wizard.show();
    const auto press = [&](QWidget* target, int key, Qt::KeyboardModifiers mods) {
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(target, &down);
    };
    press(wizard.edFirstCardNumber(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), wizard.ImportTable().Template());
    EXPECT_EQ(wizard.edFirstCardNumber()->text(), QString());

    QGuiApplication::clipboard()->setText(QString(Rows(2)).replace(u';', u'\t'));
    press(wizard.edFirstCardNumber(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(wizard.rbImportClipboard()->isChecked());
    ASSERT_EQ(wizard.CurrentPage(), 1);
    EXPECT_EQ(wizard.edFirstCardNumber()->text(), QString()) << "the paste is the form's, not the field's";
    QString more = Header + QStringLiteral("1;Juta;Mets;201001;;;\r\n");
    QGuiApplication::clipboard()->setText(more.replace(u';', u'\t'));
    press(wizard.tvUsers(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(wizard.ImportTable().RecordCount(), 3);

    press(wizard.tvUsers(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), int(QDialog::Rejected));
}

// The check before sending marks rows whose number the service would refuse, with counts.
TEST_F(AddCardsWizardTest, ReviewMarksNumbersTheServiceWouldRefuse) {
    TDLGAddCardsWizard wizard;
    QGuiApplication::clipboard()->setText(
        QString(Header + QStringLiteral("1;Mari;Tamm;12x;;;\r\n1;Jaan;Kask;101002;;;\r\n")).replace(u';', u'\t'));
    wizard.rbImportClipboard()->setChecked(true);
    wizard.GoNext();
    ASSERT_EQ(wizard.CurrentPage(), 1);
    EXPECT_EQ(wizard.ImportTable().RejectedCount(), 1);
    EXPECT_TRUE(wizard.lblCheck()->text().contains(QStringLiteral("vigane kaardi number: 1")));
    wizard.ImportTable().First();
    EXPECT_EQ(wizard.ImportTable().Value(QStringLiteral("ErrorMsg")).ToString(),
              QStringLiteral("Vigane kaardi number!"));
}

// The first page: its defaults and that touching the options of consecutive cards chooses them.
TEST_F(AddCardsWizardTest, FirstPageDefaultsAndChoosingConsecutiveCards) {
    TDLGAddCardsWizard wizard;
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Läbipääsu kaartide loomise tööriist"));
    EXPECT_EQ(wizard.Task(), QStringLiteral("Määra kaartide loomise valikud"));
    EXPECT_FALSE(wizard.BackButton()->isEnabled());
    EXPECT_EQ(wizard.NextButton()->text(), QStringLiteral("Edasi ->"));
    EXPECT_EQ(wizard.sedCardCount()->minimum(), 1);
    EXPECT_EQ(wizard.sedCardCount()->maximum(), 1000);
    EXPECT_EQ(wizard.sedCardCount()->value(), 1);
    EXPECT_EQ(wizard.icbAccessMode()->currentData().toInt(), 4);
    EXPECT_EQ(wizard.icbDepartment()->currentText(), QString());
    EXPECT_EQ(wizard.icbDepartment()->count(), 3);
    EXPECT_EQ(wizard.icbDepartment()->itemData(2).toInt(), 9);
    EXPECT_FALSE(wizard.cbxNotValid()->isChecked());
    wizard.rbImport()->setChecked(true);
    wizard.cbxNotValid()->setChecked(true);
    EXPECT_TRUE(wizard.rbCreate()->isChecked());
    wizard.rbImport()->setChecked(true);
    wizard.sedCardCount()->setValue(5);
    EXPECT_TRUE(wizard.rbCreate()->isChecked());
}

// "Kaartide lisamine" opens the wizard, and is offered only with "ImportCards" and a writable
// "MultiCreateCards".
TEST_F(AddCardsWizardTest, TheUsersBarItemOpensTheWizardByTheRights) {
    TBarItem* item = MergeObjects()->Item(QStringLiteral("bbUsersImport"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
    host.ExpectModal(QStringLiteral("DLGAddCardsWizard"), [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Läbipääsu kaartide loomise tööriist"));
        return int(QDialog::Rejected);
    });
    item->trigger();
    host.VerifyExpectations();
    GoOnline({WireNames::Command::ImportCards.toString()}, {});
    EXPECT_FALSE(item->isEnabled());
    GoOnline({}, {QStringLiteral("MultiCreateCards")});
    EXPECT_FALSE(item->isEnabled());
}
