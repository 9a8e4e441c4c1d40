// The add-cards wizard against the test host: what a CSV file or the clipboard loads into the
// import table, the template, "ImportCards" with its rejected rows, the consecutive cards of the
// service's table, the keys and the rights of "Kaartide lisamine".
#include "PluginFixture.h"
#include "tests/support/QtPrinters.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Registry.h"
#include "core/WireNames.h"
#include "ui/Bars.h"
#include "ui/GridView.h"
#include "ui/HostObjects.h"
#include "ui/Progress.h"
#include "users/AddCardsWizard.h"
#include "users/CardNumberEdit.h"
#include "users/MergeObjects.h"

#include <QApplication>
#include <QBuffer>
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

const QString Header =
    QStringLiteral("VALID;FIRST_NAME;LAST_NAME;CARD_NUMBER;CARD_CODE;ACCESS_MODE;DEPARTMENT\r\n");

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
        {"empty code takes the default",
         "True;Mari;Tamm;101001;;3;\r\n",
         ImportField::CardCode,
         Variant(5860),
         {}},
        {"empty mode takes 4", "True;Mari;Tamm;101001;1234;;\r\n", ImportField::AccessMode, Variant(4), {}},
        {"1 is true", "1;Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(true), {}},
        {"true is true", "true;Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(true), {}},
        {"TRUE is true", "TRUE;Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(true), {}},
        {"yes is false", "yes;Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(false), {}},
        {"empty valid is true", ";Mari;Tamm;101001;;;\r\n", ImportField::Valid, Variant(true), {}},
        {"quotes doubled",
         "1;\"Mari \"\"Mai\"\"\";Tamm;101001;;;\r\n",
         ImportField::FirstName,
         Variant(QStringLiteral("Mari \"Mai\"")),
         {}},
        {"delimiter inside quotes",
         "1;Mari;\"Tamm; Kask\";101001;;;\r\n",
         ImportField::LastName,
         Variant(QStringLiteral("Tamm; Kask")),
         {}},
        {"line break inside quotes",
         "1;Mari;\"Tamm\r\nKask\";101001;;;\r\n",
         ImportField::LastName,
         Variant(QStringLiteral("Tamm\r\nKask")),
         {}},
        {"department by name", "1;Mari;Tamm;101001;;;Kontor\r\n", ImportField::DepartmentId, Variant(9), {}},
        {"no department", "1;Mari;Tamm;101001;;;\r\n", ImportField::DepartmentId, Variant::Null(), {}},
        {"unknown department",
         "1;Mari;Tamm;101001;;;Saal\r\n",
         nullptr,
         {},
         QStringLiteral("Osakonda \"Saal\" ei ole olemas")},
        {"malformed quote", "1;\"Mari;Tamm;101001;;;\r\n", nullptr, {}, QStringLiteral("Rida")},
        {"a code over 9999", "1;Mari;Tamm;101001;10000;;\r\n", nullptr, {}, QStringLiteral("Kirje 1")},
        {"a number twice",
         "1;Mari;Tamm;101001;;;\r\n1;Jaan;Kask;101001;;;\r\n",
         nullptr,
         {},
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

// A file is UTF-8 with or without its byte-order mark; one that is not UTF-8 is of the Baltic
// code page a spreadsheet on an Estonian workstation saves.
TEST(ImportCardsTable, FileEncodings) {
    const QString name = QStringLiteral("Jõgi Šmidt-Äär");
    const QByteArray baltic = QByteArray("J\xF5gi \xD0midt-\xC4\xE4r");
    const struct {
        const char* What;
        QByteArray Mark, Name;
    } cases[] = {{"UTF-8", {}, name.toUtf8()},
                 {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF"), name.toUtf8()},
                 {"Windows-1257", {}, baltic}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QByteArray file =
            c.Mark + (Header + QStringLiteral("1;Mari;")).toUtf8() + c.Name + QByteArray(";101001;;;\r\n");
        QBuffer buffer(&file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        TImportCardsTable table(5860);
        table.ReadRows(buffer, u';', false);
        ASSERT_EQ(table.RecordCount(), 1);
        EXPECT_EQ(table.Value(QStringLiteral("LAST_NAME")).ToString(), name);
        EXPECT_EQ(table.Value(QStringLiteral("VALID")), Variant(true));
    }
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
    EXPECT_EQ(
        text,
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
    EXPECT_EQ(table.MarkRejected({{1, QStringLiteral("Antud kaardi number on juba määratud!")}, {7, "none"}}),
              1);
    EXPECT_EQ(table.RejectedCount(), 1);
    for (const QChar delimiter : {QChar(u';'), QChar(u'\t')}) {
        const QString out = table.RejectedText(delimiter);
        ASSERT_TRUE(out.startsWith(QStringLiteral("VALID") + delimiter));
        TImportCardsTable again(5860);
        again.SetDepartments(Departments());
        again.ReadRows(out, delimiter, false);
        ASSERT_EQ(again.RecordCount(), 1);
        table.SetRecNo(2);
        for (const char* field : {"VALID", "FIRST_NAME", "LAST_NAME", "CARD_NUMBER", "CARD_CODE",
                                  "ACCESS_MODE", "DEPARTMENT", "DEPARTMENT_ID", "INCEPTION", "ErrorMsg"})
            EXPECT_EQ(again.Value(QString::fromLatin1(field)), table.Value(QString::fromLatin1(field)))
                << field;
    }
    table.MarkRejected({});
    EXPECT_EQ(table.RejectedText(u';'), QString());
}

// --- the wizard in the plug-in -------------------------------------------------------------------

class AddCardsWizardTest : public TPluginTest {
protected:
    void SetUp() override {
        TPluginTest::SetUp();
        // The host's department list, as it fills it from the site's.
        auto* departments = qobject_cast<THostComboItems*>(host.GetObject(QStringLiteral("icDepartment")));
        ASSERT_NE(departments, nullptr);
        departments->SetItems(Departments().Items);
        GoOnline({WireNames::Command::ImportCards.toString()}, {QStringLiteral("MultiCreateCards")});
    }
    // Online with the wizard's command and table, the end of a run and the check of card numbers.
    void OnlineWithCheck() {
        const QStringList commands = {WireNames::Command::ImportCards.toString(),
                                      WireNames::Command::EndCardBatch.toString()};
        TAccessInfo access;
        for (const QString& c : commands)
            access.SetClass(TAccessInfo::Kind::Command, 1, c, 1);
        access.SetClass(TAccessInfo::Kind::TableWrite, 1, QStringLiteral("MultiCreateCards"), 1);
        access.SetClass(TAccessInfo::Kind::Query, 1, QStringLiteral("Cards on site"), 1);
        host.SetServiceStatus(true, commands, {QStringLiteral("MultiCreateCards")}, 1, access);
        plugin->SetServiceQueries({QStringLiteral("Cards on site")});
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

// A long import shows its progress while it is sent.
TEST_F(AddCardsWizardTest, ALongImportShowsItsProgress) {
    TDLGAddCardsWizard wizard;
    Review(wizard, 2500);
    bool progressShown = false;
    host.Service().OnCommand(QStringLiteral("ImportCards"), [&](const QByteArray& payload) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TProgressDialog*>(w) && w->isVisible()) progressShown = true;
        TBufferProtocol in(payload);
        EXPECT_EQ(TImportCardsCommand::Read(in).Rows.size(), 2500);
        return Reply({{2499, QStringLiteral("UNQ_ACCESS_CARDS_SYNC_ID")}});
    });
    host.ExpectTaskDialog(QStringLiteral("Üks või enam kirjet ei sobinud"), TaskResult::Ok);
    wizard.GoNext();
    EXPECT_TRUE(progressShown);
    wizard.ImportTable().Last();
    EXPECT_EQ(wizard.ImportTable().Value(QStringLiteral("ErrorMsg")).ToString(),
              QStringLiteral("Imporditud kaard on juba olemas"));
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
    for (const auto& [name, text] :
         {std::pair{good, Rows(3)}, std::pair{bad, Rows(1) + "1;\"Mari;x;1;;;\r\n"}}) {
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

    // Escape in a cell being edited ends the edit, not the wizard.
    const QModelIndex cell =
        wizard.tvUsers()->Model()->index(0, wizard.ImportTable().FieldIndex("LAST_NAME"));
    wizard.tvUsers()->setCurrentIndex(cell);
    wizard.tvUsers()->edit(cell);
    QWidget* editor = wizard.tvUsers()->indexWidget(cell);
    ASSERT_NE(editor, nullptr);
    press(editor, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.tvUsers()->indexWidget(cell), nullptr) << "the edit ended";
    press(wizard.tvUsers(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), int(QDialog::Rejected));
}

// The check before sending marks rows whose number the service would refuse, with counts.
TEST_F(AddCardsWizardTest, ReviewMarksNumbersTheServiceWouldRefuse) {
    TDLGAddCardsWizard wizard;
    QGuiApplication::clipboard()->setText(
        QString(Header + QStringLiteral("1;Mari;Tamm;12x;;;\r\n1;Jaan;Kask;101002;;;\r\n"))
            .replace(u';', u'\t'));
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
    EXPECT_FALSE(host.Calls().contains(QStringLiteral("FetchUsers()"))) << "nothing was made";
    host.ExpectModal(QStringLiteral("DLGAddCardsWizard"), [](QDialog*) { return int(QDialog::Accepted); });
    item->trigger();
    EXPECT_TRUE(host.Calls().contains(QStringLiteral("FetchUsers()"))) << "the new users are fetched";
    GoOnline({WireNames::Command::ImportCards.toString()}, {});
    EXPECT_FALSE(item->isEnabled());
    GoOnline({}, {QStringLiteral("MultiCreateCards")});
    EXPECT_FALSE(item->isEnabled());
}

// --- consecutive cards ---------------------------------------------------------------------------

class ConsecutiveCardsTest : public AddCardsWizardTest {
protected:
    void SetUp() override {
        AddCardsWizardTest::SetUp();
        OnlineWithCheck();
        host.Service().OnLoadTable(
            QStringLiteral("MultiCreateCards"), [](const QList<Variant>& params, QStringList& columns) {
                columns = {"CARD_ID",     "USER_ID", "FIRST_NAME",   "LAST_NAME",
                           "CARD_NUMBER", "VALID",   "DEPARTMENT_ID"};
                TQueryResult rows;
                rows.Columns = int(columns.size());
                for (int i = 0; i < params[2].ToInt(); ++i) {
                    rows.Values << Variant(100 + i) << Variant(qint64(500 + i))
                                << Variant(params[1].ToString()) << Variant(QString::number(i + 1))
                                << Variant(QString::number(101001 + i)) << params[5] << params[4];
                    ++rows.Rows;
                }
                return rows;
            });
    }
    void Start(TDLGAddCardsWizard& wizard, int count) {
        wizard.edFirstCardNumber()->setText(QStringLiteral("101001"));
        wizard.sedCardCount()->setValue(count);
        wizard.icbDepartment()->setCurrentIndex(wizard.icbDepartment()->findData(9));
        wizard.cbxNotValid()->setChecked(true);
        wizard.GoNext();
    }
    QList<bool> RunEnds() {
        QList<bool> ends;
        for (int i = 0; i < host.Service().Count(QStringLiteral("EndCardBatch")); ++i) {
            TBufferProtocol p = host.Service().Payload(QStringLiteral("EndCardBatch"), i);
            ends << TEndCardBatchCommand::Read(p).Keep;
        }
        return ends;
    }
};

// The load carries each parameter in its type; the rows are edited under the second name, and
// "Valmis" sends the edits and keeps the run.
TEST_F(ConsecutiveCardsTest, LoadEditAndKeep) {
    TDLGAddCardsWizard wizard;
    Start(wizard, 3);
    ASSERT_EQ(wizard.CurrentPage(), 1) << host.Errors().join(QStringLiteral(" | ")).toStdString();
    const QList<Variant> params = host.Service().Params(QStringLiteral("MultiCreateCards"));
    ASSERT_EQ(params.size(), 6);
    EXPECT_EQ(params[0], Variant(qint64((1 << 16) | 1001)));
    EXPECT_EQ(params[0].VarType(), Variant::Type::Int64);
    EXPECT_EQ(params[1], Variant(QStringLiteral("Kaart:")));
    EXPECT_EQ(params[2], Variant(3));
    EXPECT_EQ(params[3], Variant(4));
    EXPECT_EQ(params[4], Variant(9));
    EXPECT_EQ(params[5], Variant(false));
    EXPECT_EQ(wizard.ServerTable().TableName(), QStringLiteral("MultiCreateCardsUpd"));
    EXPECT_EQ(wizard.ServerTable().Param(QStringLiteral("CARD_ID")), Variant::Null());
    EXPECT_EQ(wizard.ServerTable().Param(QStringLiteral("FILTER")), Variant::Null());
    EXPECT_EQ(wizard.tvUsers()->Table(), &wizard.ServerTable());
    EXPECT_EQ(wizard.ServerTable().RecordCount(), 3);

    wizard.ServerTable().SetRecNo(2);
    wizard.ServerTable().Edit();
    wizard.ServerTable().SetValue(QStringLiteral("FIRST_NAME"), Variant("Mari"));
    wizard.GoNext();
    EXPECT_EQ(wizard.result(), int(QDialog::Accepted));
    EXPECT_EQ(host.Service().Names().filter(QRegularExpression("^(MultiCreateCardsUpd|EndCardBatch)$")),
              (QStringList{"MultiCreateCardsUpd", "EndCardBatch"}));
    EXPECT_EQ(RunEnds(), QList<bool>{true});
    EXPECT_FALSE(wizard.ServerTable().Active());
}

// "<- Tagasi" and "Katkesta" delete the run the load made; so does a failed load, which keeps the
// first page with the error shown.
TEST_F(ConsecutiveCardsTest, BackCancelAndAFailedLoadDeleteTheRun) {
    TDLGAddCardsWizard wizard;
    Start(wizard, 2);
    ASSERT_EQ(wizard.CurrentPage(), 1);
    wizard.GoBack();
    EXPECT_EQ(wizard.CurrentPage(), 0);
    EXPECT_EQ(RunEnds(), QList<bool>{false});
    EXPECT_FALSE(wizard.ServerTable().Active());
    EXPECT_EQ(wizard.tvUsers()->Table(), nullptr);

    wizard.GoNext();
    ASSERT_EQ(wizard.CurrentPage(), 1);
    wizard.reject();
    EXPECT_EQ(RunEnds(), (QList<bool>{false, false}));

    host.Service().OnLoadTable(QStringLiteral("MultiCreateCards"),
                               [](const QList<Variant>&, QStringList&) -> TQueryResult {
                                   throw EVeskoraReplyError(QStringLiteral("CHK_ACCESS_CARDS_NUMBER"));
                               });
    TDLGAddCardsWizard again;
    Start(again, 2);
    EXPECT_EQ(again.CurrentPage(), 0);
    EXPECT_EQ(RunEnds(), (QList<bool>{false, false, false}));
    ASSERT_FALSE(host.Errors().isEmpty());
    EXPECT_TRUE(host.Errors().last().contains(QStringLiteral("Vigane kaardi number!")));
    again.reject();
    EXPECT_EQ(RunEnds().size(), 3) << "nothing more to delete";
}

// The numbers of the range already on the site are named before the service makes any card.
TEST_F(ConsecutiveCardsTest, NumbersOfTheRangeOnTheSiteStopTheLoad) {
    host.Service().OnQuery(QStringLiteral("Cards on site"), [](const QList<Variant>& params) {
        TQueryResult rows;
        rows.Columns = 2;
        for (const Variant& p : params)
            if (p.ToString() == QLatin1String("101002") || p.ToString() == QLatin1String("101004")) {
                rows.Values << p << Variant("UNQ_ACCESS_CARDS_NUMBER");
                ++rows.Rows;
            }
        return rows;
    });
    TDLGAddCardsWizard wizard;
    wizard.edFirstCardNumber()->setText(QStringLiteral("101001"));
    wizard.sedCardCount()->setValue(4);
    wizard.GoNext();
    EXPECT_EQ(wizard.CurrentPage(), 0);
    EXPECT_EQ(host.Service().Params(QStringLiteral("Cards on site")),
              (QList<Variant>{Variant("101001"), Variant("101002"), Variant("101003"), Variant("101004")}));
    EXPECT_EQ(host.Service().Count(QStringLiteral("MultiCreateCards")), 0);
    ASSERT_EQ(host.Errors().size(), 1);
    EXPECT_TRUE(host.Errors().front().contains(
        QStringLiteral("Vahemiku 2 kaardi numbrit on juba määratud: 101002, 101004")))
        << host.Errors().front().toStdString();

    // A range stays within its site: one that would run over its last number is refused unasked.
    host.Service().Clear();
    wizard.edFirstCardNumber()->setText(QStringLiteral("165534"));
    wizard.GoNext();
    EXPECT_EQ(wizard.CurrentPage(), 0);
    EXPECT_TRUE(host.Service().Calls().isEmpty());
    ASSERT_EQ(host.Errors().size(), 2);
    EXPECT_EQ(host.Errors().back(),
              QStringLiteral(
                  "Kaardid 165534 kuni 200001 ei mahu ühe koha numbritesse: koha viimane kaart on 165535"));
}

// The import's check asks the service about every number and marks what it would refuse.
TEST_F(AddCardsWizardTest, ReviewMarksNumbersOnTheSite) {
    OnlineWithCheck();
    host.Service().OnQuery(QStringLiteral("Cards on site"), [](const QList<Variant>& params) {
        TQueryResult rows;
        rows.Columns = 2;
        rows.Values << params[2] << Variant("UNQ_ACCESS_CARDS_NUMBER");
        rows.Rows = 1;
        return rows;
    });
    TDLGAddCardsWizard wizard;
    Review(wizard, 4);
    EXPECT_EQ(host.Service().Params(QStringLiteral("Cards on site")).size(), 4);
    EXPECT_EQ(wizard.ImportTable().RejectedCount(), 1);
    wizard.ImportTable().SetRecNo(3);
    EXPECT_EQ(wizard.ImportTable().Value(QStringLiteral("ErrorMsg")).ToString(),
              QStringLiteral("Antud kaardi number on juba määratud!"));
    EXPECT_TRUE(wizard.lblCheck()->text().contains(QStringLiteral("juba määratud: 1")));
    EXPECT_EQ(host.Service().Count(QStringLiteral("ImportCards")), 0);
}

// The rejected rows go out to a file or the clipboard; the layout of the grid is kept under
// "Grids" as "CardsWizard" and the next wizard opens with it.
TEST_F(AddCardsWizardTest, RejectedRowsOutAndTheGridLayoutKept) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("sobimatud.csv"));
    {
        TDLGAddCardsWizard wizard;
        Review(wizard, 3);
        auto* save = wizard.findChild<QPushButton*>(QStringLiteral("btnSaveRejected"));
        ASSERT_NE(save, nullptr);
        EXPECT_FALSE(save->isVisibleTo(&wizard)) << "no rejected rows yet";
        host.Service().OnCommand(QStringLiteral("ImportCards"), [](const QByteArray&) {
            return Reply({{1, QStringLiteral("UNQ_ACCESS_CARDS_NUMBER")}});
        });
        host.ExpectTaskDialog(QStringLiteral("Üks või enam kirjet ei sobinud"), TaskResult::Ok);
        wizard.GoNext();
        EXPECT_TRUE(save->isVisibleTo(&wizard));
        host.ExpectSaveFile(QStringLiteral("*.csv"), out);
        save->click();
        wizard.findChild<QPushButton*>(QStringLiteral("btnCopyRejected"))->click();
        host.VerifyExpectations();
        wizard.tvUsers()->setColumnWidth(wizard.ImportTable().FieldIndex(QStringLiteral("LAST_NAME")), 217);
        wizard.reject();
    }
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 2);
    EXPECT_TRUE(text.endsWith(QStringLiteral(";ErrorMsg\r\nTrue;Eesnimi1;Perenimi1;;;;;101002;5860;4;;;;"
                                             "Antud kaardi number on juba määratud!\r\n")))
        << text.toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(text).replace(u';', u'\t'));

    QTemporaryDir settingsDir;
    {
        TRegistry registry(settingsDir.filePath(QStringLiteral("settings.ini")));
        plugin->HandleSettings(registry, QStringLiteral("\\Software\\Test"), true);
    }
    plugin->SetGridLayout(TDLGAddCardsWizard::LayoutName(), QString());
    {
        TRegistry registry(settingsDir.filePath(QStringLiteral("settings.ini")));
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Test\\Settings\\Soyal\\Grids"), false));
        EXPECT_TRUE(
            registry.ReadString(QStringLiteral("CardsWizard")).contains(QStringLiteral("LAST_NAME,217,1")));
        plugin->HandleSettings(registry, QStringLiteral("\\Software\\Test"), false);
    }
    TDLGAddCardsWizard again;
    Review(again, 1);
    EXPECT_EQ(again.tvUsers()->columnWidth(again.ImportTable().FieldIndex(QStringLiteral("LAST_NAME"))), 217);
}
