/*
 * Creates users with access cards in bulk, either as consecutive cards made by the service or as
 * rows read from a file or the clipboard. NextPage fills m_server or m_import by the way chosen,
 * and the table the grid shows then tells BackPage and Finish which way is under way. Consecutive
 * cards exist on the service from LoadConsecutive on, so that run must end through EndServerRun,
 * kept or deleted; m_serverOpen remembers it. Imported rows stay in m_import until SendImport
 * sends them, and rows the service refuses are marked for the operator to mend.
 */
#include "users/AddCardsWizard.h"

#include "core/BufferProtocol.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Utils.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "model/SoyalConst.h"
#include "model/UserInfo.h"
#include "plugin/ReplyErrors.h"
#include "plugin/SoyalAccess.h"
#include "ui/FormKit.h"
#include "ui/GridView.h"
#include "ui/Progress.h"
#include "ui/RestyledDelegate.h"
#include "ui/VeskoraClient.h"
#include "users/CardNumberEdit.h"
#include "users/CardsPage.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The field names are plain character constants, while the table and grid calls take QString.
QString F(const char* name) {
    return QString::fromLatin1(name);
}

const QColor RejectedColour(0xFF, 0x00, 0x00);
// Past this many rows, sending and marking show their progress.
constexpr int ProgressRows = 2000;

// One entry drives the table's field, its facts, its column in the template and its column in
// files, so a new field starts here.
struct TImportFieldDef {
    const char* Name;
    TFieldType Type;
    // The longest text in characters; 0 for the other types.
    int Size;
    bool Required;
    // Written as text for booleans and numbers too; a null pointer means no default.
    const char* Default;
    int Maximum; // a number's largest value; -1 for none
    // Whether files, the template and the rejected rows have this column. The grid does not use
    // it: there a caption decides.
    bool Visible;
};

// The import table in its order; CARD_CODE's default is the workstation's default card code.
constexpr TImportFieldDef ImportFields[] = {
    {ImportField::Valid, TFieldType::Boolean, 0, true, "True", -1, true},
    {ImportField::FirstName, TFieldType::String, 30, true, nullptr, -1, true},
    {ImportField::LastName, TFieldType::String, 30, true, nullptr, -1, true},
    {ImportField::DepartmentId, TFieldType::Integer, 0, false, nullptr, -1, false},
    {ImportField::Occupation, TFieldType::String, 100, false, nullptr, -1, true},
    {ImportField::EmployeeNumber, TFieldType::String, 100, false, nullptr, -1, true},
    {ImportField::Email, TFieldType::String, 60, false, nullptr, -1, true},
    {ImportField::PhoneNumber, TFieldType::String, 25, false, nullptr, -1, true},
    {ImportField::CardNumber, TFieldType::String, 13, true, nullptr, -1, true},
    {ImportField::CardCode, TFieldType::Integer, 0, true, nullptr, 9999, true},
    {ImportField::AccessMode, TFieldType::Integer, 0, true, "4", 4, true},
    {ImportField::Inception, TFieldType::DateTime, 0, false, nullptr, -1, true},
    {ImportField::Expiration, TFieldType::DateTime, 0, false, nullptr, -1, true},
    {ImportField::Department, TFieldType::String, 60, false, nullptr, -1, true},
    {ImportField::ImportOk, TFieldType::Boolean, 0, false, "True", -1, false},
    {ImportField::ErrorMsg, TFieldType::String, 500, false, nullptr, -1, false},
};

// The grid's captions, by field.
struct TCaption {
    const char* Field;
    const char* Text;
};
// Applied to both the import table and the service's table, so a field listed here must exist in
// both. That is why the caption of DEPARTMENT is set apart, in the import table's constructor.
constexpr TCaption GridCaptions[] = {
    {ImportField::Valid, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Kehtib")},
    {ImportField::FirstName, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Eesnimi")},
    {ImportField::LastName, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Perenimi")},
    {ImportField::CardNumber, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Kaardi number")},
    {ImportField::CardCode, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "PIN")},
    {ImportField::AccessMode, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Reziim")},
    {ImportField::DepartmentId, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Osakond")},
    {ImportField::Inception, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Algus")},
    {ImportField::Expiration, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Aegumine")},
    {ImportField::PhoneNumber, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Telefon")},
    {ImportField::Email, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "E-Post")},
    {ImportField::Occupation, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Amet")},
    {ImportField::EmployeeNumber, QT_TRANSLATE_NOOP("TDLGAddCardsWizard", "Töötaja number")},
};

// The dates of a file in the interface language's short form, the year always with four digits
// so that the text reads back as the same day in any century.
QString LocalDateFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The test comes first because replacing inside "yyyy" would double it. "dd.MM.yy" becomes
    // "dd.MM.yyyy", and "dd.MM.yyyy" stays as it is.
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// Text is quoted just when it holds the delimiter, a quote or a line break, and quotes inside are
// doubled. With a semicolon as delimiter, a;b becomes "a;b" in quotes, while a,b is left alone.
QString CsvCell(const QString& text, QChar delimiter) {
    if (!text.contains(delimiter) && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
}

// A column of -1 means the table has no such flag, as with the service's table. An empty flag is
// no rejection either; it takes an explicit false.
bool RowRejected(const QModelIndex& index, int importOkColumn) {
    if (importOkColumn < 0) return false;
    const QVariant ok = index.sibling(index.row(), importOkColumn).data(Qt::EditRole);
    return ok.isValid() && !ok.isNull() && !ok.toBool();
}

// A selected rejected row keeps its mark: a red background instead of the selection's.
void MarkSelected(QStyleOptionViewItem& option, const QModelIndex& index, int importOkColumn) {
    if ((option.state & QStyle::State_Selected) && RowRejected(index, importOkColumn)) {
        option.palette.setColor(QPalette::Highlight, RejectedColour);
        option.palette.setColor(QPalette::HighlightedText, Qt::white);
    }
}

// The card number column needs its own editor as well as the mark, so it combines both here, while
// the other columns get a TRestyledDelegate around the grid's delegate.
class TRejectedNumberDelegate : public TCardNumberDelegate {
public:
    TRejectedNumberDelegate(TCardNumberEdit::TCheck check, std::function<void(const QString&)> refused,
                            const int* importOkColumn, QObject* parent)
        : TCardNumberDelegate(std::move(check), std::move(refused), parent), m_importOk(importOkColumn) {}
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base fills the option first; the mark then changes the palette it has set.
        TCardNumberDelegate::initStyleOption(option, index);
        MarkSelected(*option, index, *m_importOk);
    }

private:
    // Points at the wizard's m_importOkColumn and is read at each painting, so it follows the grid
    // to another table. The pointed-to field must outlive the delegate.
    const int* m_importOk;
};

// Returns the number in the form used from then on. An unfit one raises EDisplayError, which
// CheckImportRows relies on. Without the plug-in, format 0 applies.
QString CheckNumber(const QString& text) {
    TSoyalAccess* plugin = SoyalAccess();
    return plugin ? plugin->CheckCardNumber(text) : CheckCardNumber(text, 0);
}

int DefaultCode() {
    const TSoyalAccess* plugin = SoyalAccess();
    return plugin ? plugin->DefaultCardCode() : TSoyalAccess::FactoryCardCode;
}

TImageComboItems PluginDepartments() {
    const TSoyalAccess* plugin = SoyalAccess();
    return plugin ? plugin->Departments() : TImageComboItems{};
}

// Runs the constraint's name through the translation also used for the service's answers, so
// CheckImportRows can recognise a reason by comparing texts.
QString RejectedNumberText(const char* constraint) {
    QString text = QString::fromLatin1(constraint);
    TranslateReplyError(text, text);
    return text;
}

} // namespace

// --- the import table ------------------------------------------------------------------------------

TImportCardsTable::TImportCardsTable(int cardCode) {
    for (const TImportFieldDef& f : ImportFields)
        AddField(F(f.Name), f.Type);
    for (const TImportFieldDef& f : ImportFields) {
        TFieldFacts facts;
        facts.Size = f.Size;
        facts.Required = f.Required;
        if (f.Default) facts.Default = Variant(F(f.Default));
        // A largest value brings a smallest one of 0: CARD_CODE runs from 0 to 9999 and
        // ACCESS_MODE from 0 to 4.
        if (f.Maximum >= 0) {
            facts.Minimum = 0;
            facts.Maximum = f.Maximum;
        }
        if (QLatin1String(f.Name) == QLatin1String(ImportField::CardCode))
            facts.Default = Variant(QString::number(cardCode));
        SetFieldFacts(F(f.Name), facts);
    }
    for (const TCaption& c : GridCaptions)
        SetFieldLabel(F(c.Field), QCoreApplication::translate("TDLGAddCardsWizard", c.Text));
    SetFieldLabel(F(ImportField::Department), QCoreApplication::translate("TDLGAddCardsWizard", "Osakond"));
    Open();
    // Two rows of one import cannot carry the same card number.
    SetUniqueIndex({F(ImportField::CardNumber)});
    // A row the operator edits takes the department chosen in its list, or the one its name says.
    BeforePost = [this](TMemTable& t) {
        // A row holds its department twice, as id and as name, and both must agree before it is
        // stored. A changed id wins and rewrites the name; otherwise the name decides the id, and
        // an unknown name raises an error from DepartmentIdOf.
        const int idField = t.FieldIndex(F(ImportField::DepartmentId));
        const int row = CurrentRow();
        const Variant id = t.Value(idField);
        // Compares the value being edited with the one still stored in the row, which makes sense
        // only when a stored row is being edited.
        const bool idChanged = t.State() == TState::Edit && row >= 0 && !(RowValue(row, idField) == id);
        if (idChanged) {
            t.SetValue(F(ImportField::Department),
                       id.IsEmpty() ? Variant::Null() : Variant(m_departments.TextOf(id.ToInt())));
            return;
        }
        const Variant name = t.Value(F(ImportField::Department));
        t.SetValue(idField, DepartmentIdOf(name.IsEmpty() ? QString() : name.ToString()));
    };
}

// The order of the table is the order of the columns in the template and in the rejected rows.
QStringList TImportCardsTable::FileFields() {
    QStringList names;
    for (const TImportFieldDef& f : ImportFields)
        if (f.Visible) names.append(F(f.Name));
    return names;
}

Variant TImportCardsTable::DepartmentIdOf(const QString& name) const {
    // No name means no department, which is allowed; a name that matches no item exactly, letter
    // case included, is an error.
    if (name.isEmpty()) return Variant::Null();
    for (const TImageComboItems::TItem& item : m_departments.Items)
        if (item.Text == name) return Variant(item.Value);
    throw EDisplayError(
        QCoreApplication::translate("TDLGAddCardsWizard", "Osakonda \"%1\" ei ole olemas").arg(name));
}

// As one transaction: a row refused leaves the rows as they were.
template <typename Load> void TImportCardsTable::ReadRowsWith(Load&& load) {
    // Taken before the load, since both the load and the department names can fail after rows have
    // already changed.
    const TRowSet before = SaveRows();
    try {
        load();
        // Inside the try block, so that an unknown department undoes the load as well.
        ResolveDepartments();
    } catch (...) {
        RestoreRows(before);
        throw;
    }
}

QString TImportCardsTable::DecodeFile(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Held as a QString and not as auto: the decoder returns a lazy object, and hasError says
    // nothing about the bytes until the conversion has run.
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        // A byte order mark left in the text would become part of the first column's name.
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    // Not UTF-8: a spreadsheet of an Estonian workstation saves its CSV in the Baltic code page.
    QStringDecoder baltic("windows-1257");
    // Qt may lack this code page, depending on its build. Latin-1 then stands in: it gives õ, ä, ö
    // and ü correctly, but not š and ž.
    return baltic.isValid() ? baltic(bytes) : QString::fromLatin1(bytes);
}

void TImportCardsTable::ReadRows(QIODevice& device, QChar delimiter, bool append) {
    ReadRows(DecodeFile(device.readAll()), delimiter, append);
}

void TImportCardsTable::ReadRows(const QString& text, QChar delimiter, bool append) {
    TCsvOptions options;
    options.Delimiter = delimiter;
    options.Append = append;
    options.LocalForms = true;
    ReadRowsWith([&] { LoadFromCsv(text, options); });
}

// Each loaded row is posted as a typed one is: its department's name gives its id.
void TImportCardsTable::ResolveDepartments() {
    const int nameField = FieldIndex(F(ImportField::Department));
    const int idField = FieldIndex(F(ImportField::DepartmentId));
    // Works on a copy of the rows and puts it back once at the end, and only if an id differed.
    // After an append this goes over the earlier rows too, not just the new ones.
    TRowSet set = SaveRows();
    bool changed = false;
    for (qsizetype r = 0; r < set.Rows.size(); ++r) {
        const Variant& name = set.Rows[r][nameField];
        // DEPARTMENT_ID is not a column of files, so the name is what a loaded row has to go by.
        const Variant id = DepartmentIdOf(name.IsEmpty() ? QString() : name.ToString());
        if (!(set.Rows[r][idField] == id)) {
            set.Rows[r][idField] = id;
            changed = true;
        }
    }
    if (changed) RestoreRows(set);
}

QString TImportCardsTable::Template() const {
    const QString tab(u'\t');
    const QString crlf = QStringLiteral("\r\n");
    QStringList names;
    QString types, required, defaults;
    for (const TImportFieldDef& f : ImportFields) {
        if (!f.Visible) continue;
        const int field = FieldIndex(F(f.Name));
        // Read from the table and not from ImportFields, so that CARD_CODE shows the default code
        // given to the constructor.
        const TFieldFacts& facts = FieldFacts(field);
        names.append(F(f.Name));
        switch (f.Type) {
        case TFieldType::String:
            types += QStringLiteral("Text (%1)").arg(facts.Size);
            break;
        case TFieldType::Boolean:
            types += QStringLiteral("True/False");
            break;
        case TFieldType::DateTime:
            types += QStringLiteral("Date (%1)").arg(LocalDateFormat());
            break;
        default:
            // CARD_CODE, for instance, gives "Number (0-9999)".
            types += QStringLiteral("Number (%1-%2)")
                         .arg(facts.Minimum.value_or(0))
                         .arg(facts.Maximum.value_or(std::numeric_limits<qint32>::max()));
            break;
        }
        // Each cell ends in a tab, even an empty one, so values stay under their field's name and
        // the closing words of the line land in the column after the last field.
        types += tab;
        if (facts.Required) required += QStringLiteral("Required");
        required += tab;
        if (!facts.Default.IsEmpty()) defaults += facts.Default.ToString();
        defaults += tab;
    }
    return names.join(tab) + crlf + types + QStringLiteral("Data types") + crlf + required +
           QStringLiteral("Required fields") + crlf + defaults +
           QStringLiteral("Default values when left empty") + crlf;
}

int TImportCardsTable::RejectedCount() const {
    const int okField = FieldIndex(F(ImportField::ImportOk));
    int count = 0;
    // An empty flag counts as accepted, the same rule as in RejectedText and in the grid's
    // marking.
    for (const TRow& row : SaveRows().Rows)
        if (!row[okField].IsEmpty() && !row[okField].ToBool()) ++count;
    return count;
}

QString TImportCardsTable::RejectedText(QChar delimiter) const {
    QStringList fields = FileFields();
    fields.append(F(ImportField::ErrorMsg));
    QList<int> columns;
    for (const QString& name : fields)
        columns.append(FieldIndex(name));
    const int okField = FieldIndex(F(ImportField::ImportOk));
    const QString dateFormat = LocalDateFormat();
    const QLocale locale;
    QString out;
    for (const TRow& row : SaveRows().Rows) {
        if (row[okField].IsEmpty() || row[okField].ToBool()) continue;
        // The heading is written with the first rejected row, so the result is empty when no row
        // is rejected.
        if (out.isEmpty()) out = fields.join(delimiter) + QStringLiteral("\r\n");
        QStringList cells;
        for (const int field : columns) {
            const Variant& v = row[field];
            // An empty cell keeps the later values under their headings.
            if (v.IsEmpty()) {
                cells.append(QString());
                continue;
            }
            switch (FieldType(field)) {
            case TFieldType::Boolean:
                cells.append(v.ToBool() ? QStringLiteral("True") : QStringLiteral("False"));
                break;
            case TFieldType::DateTime:
                // Writes the day alone, in the same format the template announces; a time of day
                // is dropped.
                cells.append(locale.toString(DateTimeUtil::ToQDateTime(v.ToDateTime()).date(), dateFormat));
                break;
            default:
                cells.append(CsvCell(v.ToString(), delimiter));
                break;
            }
        }
        out += cells.join(delimiter) + QStringLiteral("\r\n");
    }
    return out;
}

int TImportCardsTable::MarkRejected(const QList<TRejection>& rejections) {
    const int okField = FieldIndex(F(ImportField::ImportOk));
    const int msgField = FieldIndex(F(ImportField::ErrorMsg));
    TRowSet set = SaveRows();
    // Marks from an earlier check or sending are cleared first, so the outcome depends on the
    // given list alone. An empty list leaves the rows accepted.
    for (TRow& row : set.Rows) {
        row[okField] = Variant(true);
        row[msgField] = Variant::Null();
    }
    int marked = 0;
    for (const TRejection& r : rejections) {
        // Row is an index from 0 into the saved rows; one outside them is passed over.
        if (r.Row < 0 || r.Row >= set.Rows.size()) continue;
        TRow& row = set.Rows[r.Row];
        // Counts rows, not rejections: with rejections for rows 2, 2 and 5 the result is 2, and
        // row 2 keeps the later message.
        if (row[okField].ToBool()) ++marked;
        row[okField] = Variant(false);
        // Cut to the size that ImportFields gives the message field.
        row[msgField] = r.Text.isEmpty() ? Variant::Null() : Variant(r.Text.left(500));
    }
    // Putting the rows back can lose the current record, so its number, which counts from 1, is
    // set again if it still exists.
    const int recNo = RecNo();
    RestoreRows(set);
    if (recNo > 0 && recNo <= RecordCount()) SetRecNo(recNo);
    return marked;
}

// --- the wizard ------------------------------------------------------------------------------------

TDLGAddCardsWizard::TDLGAddCardsWizard(QWidget* parent)
    : TWizardBase(tr("Läbipääsu kaartide loomise tööriist"), parent), m_import(DefaultCode()),
      m_rbCreate(Named<QRadioButton>(this, "rbCreate", tr("Loo järjestikused kaardid ja kasutajad"))),
      m_edFirstCardNumber(new TCardNumberEdit(&CheckNumber, this)),
      m_sedCardCount(Named<QSpinBox>(this, "sedCardCount")),
      m_icbDepartment(Named<QComboBox>(this, "icbDepartment")),
      m_icbAccessMode(Named<QComboBox>(this, "icbAccessMode")),
      m_cbxNotValid(Named<QCheckBox>(this, "cbxNotValid", tr("Loo kehtetud kasutajad"))),
      m_rbImport(Named<QRadioButton>(this, "rbImport", tr("Impordi kaardid ja kasutajad CSV failist"))),
      m_rbImportClipboard(
          Named<QRadioButton>(this, "rbImportClipboard", tr("Impordi kaardid ja kasutajad lõikepuhvrist"))),
      m_tvUsers(Named<TGridView>(this, "tvUsers")), m_footer(new TGridFooter(m_tvUsers, this)),
      m_lblCheck(Named<QLabel>(this, "lblCheck")), m_rejectedButtons(Named<QWidget>(this, "pnlRejected")) {
    setObjectName(QStringLiteral("DLGAddCardsWizard"));
    m_edFirstCardNumber->setObjectName(QStringLiteral("edFirstCardNumber"));
    m_edFirstCardNumber->SetInputBackground(true);
    // Must come before the department list below is filled, as that list is read from the import
    // table.
    m_import.SetDepartments(PluginDepartments());

    // The options of consecutive cards.
    auto* createPage = Named<QWidget>(this, "tsCreatePage");
    auto* createLayout = new QVBoxLayout(createPage);
    createLayout->addWidget(m_rbCreate);
    auto* form = new QFormLayout();
    form->setContentsMargins(24, 0, 0, 0);
    AddFormRow(form, tr("Esimese kaardi number:"), m_edFirstCardNumber);
    m_sedCardCount->setRange(1, 1000);
    m_sedCardCount->setValue(1);
    AddFormRow(form, tr("Kaartide arv:"), m_sedCardCount);
    // The blank first item carries an invalid value, which LoadConsecutive reads as no department.
    m_icbDepartment->addItem(QString(), QVariant());
    for (const TImageComboItems::TItem& item : m_import.Departments().Items)
        m_icbDepartment->addItem(item.Text, item.Value);
    m_icbDepartment->setCurrentIndex(0);
    AddFormRow(form, tr("Osakond:"), m_icbDepartment);
    for (const TImageComboItems::TItem& item : AccessModeItems().Items)
        m_icbAccessMode->addItem(item.Text, item.Value);
    m_icbAccessMode->setCurrentIndex(m_icbAccessMode->findData(AccessMode::ByDoor));
    AddFormRow(form, tr("Reziim:"), m_icbAccessMode);
    form->addRow(m_cbxNotValid);
    createLayout->addLayout(form);
    createLayout->addWidget(m_rbImport);
    createLayout->addWidget(m_rbImportClipboard);
    createLayout->addStretch();
    auto* note = Named<QLabel>(this, "lblNote",
                               tr("Märkus: Vajuta [CTRL]+[C] et kopeerida mall või [CTRL]+[V] et kleepida "
                                  "kirjed tabelarvutus programmist."));
    note->setWordWrap(true);
    createLayout->addWidget(note);
    m_rbCreate->setChecked(true);
    // Touching an option of the consecutive cards also chooses that way. The connections are made
    // after the starting values are set, so setting those does not trigger it.
    const auto select = [this] { m_rbCreate->setChecked(true); };
    connect(m_edFirstCardNumber, &QLineEdit::textEdited, this, select);
    connect(m_sedCardCount, &QSpinBox::valueChanged, this, select);
    connect(m_icbDepartment, &QComboBox::activated, this, select);
    connect(m_icbAccessMode, &QComboBox::activated, this, select);
    connect(m_cbxNotValid, &QCheckBox::toggled, this, select);
    AddPage(createPage, tr("Määra kaartide loomise valikud"), {.Back = false, .Next = true});

    // The review of the rows.
    auto* reviewPage = Named<QWidget>(this, "tsReviewPage");
    auto* reviewLayout = new QVBoxLayout(reviewPage);
    m_lblCheck->setWordWrap(true);
    reviewLayout->addWidget(m_lblCheck);
    reviewLayout->addWidget(m_tvUsers, 1);
    reviewLayout->addWidget(m_footer);
    auto* rejectedRow = new QHBoxLayout(m_rejectedButtons);
    rejectedRow->setContentsMargins(0, 0, 0, 0);
    auto* btnSaveRejected = Named<QPushButton>(this, "btnSaveRejected", tr("Salvesta sobimatud read..."));
    auto* btnCopyRejected = Named<QPushButton>(this, "btnCopyRejected", tr("Kopeeri sobimatud read"));
    // Otherwise Enter in the dialog could press this button in place of the wizard's own.
    btnSaveRejected->setAutoDefault(false);
    btnCopyRejected->setAutoDefault(false);
    rejectedRow->addWidget(btnSaveRejected);
    rejectedRow->addWidget(btnCopyRejected);
    rejectedRow->addStretch();
    reviewLayout->addWidget(m_rejectedButtons);
    // Stays hidden until CheckImportRows or SendImport finds a rejected row.
    m_rejectedButtons->hide();
    connect(btnSaveRejected, &QPushButton::clicked, this, Reported([this] {
                const QString name = SoyalAccess()->Client()->SaveFileName(
                    tr("Sobimatud read"), tr("Comma separated value (*.csv)"));
                // An empty name means the operator gave up the choice.
                if (!name.isEmpty()) SaveRejectedToFile(name);
            }));
    connect(btnCopyRejected, &QPushButton::clicked, this, Reported([this] { CopyRejectedToClipboard(); }));
    AddPage(reviewPage, tr("Uute kirjete redigeerimine"), {.Back = true, .Next = true, .Finish = true});

    m_footer->SetIndicator(QStringLiteral("!"));
    // Gives the message of the focused row when that row is rejected. The service's table has no
    // such messages, so it yields nothing.
    m_footer->FollowFocusedRecord([this](int row) -> QString {
        TMemTable* table = m_tvUsers->Table();
        if (table != &m_import || row < 0) return {};
        const Variant ok = m_import.RowValue(row, m_import.FieldIndex(F(ImportField::ImportOk)));
        if (ok.IsEmpty() || ok.ToBool()) return {};
        const Variant msg = m_import.RowValue(row, m_import.FieldIndex(F(ImportField::ErrorMsg)));
        // A rejected row without a message still gives a text that is not empty, which sets it
        // apart from an accepted one.
        return msg.IsEmpty() ? QStringLiteral(" ") : msg.ToString();
    });

    // The consecutive cards as the service makes them.
    struct TServerField {
        const char* Name;
        TFieldType Type;
        int Size;
        bool Required;
    };
    // No defaults or largest values here, since these rows arrive filled by the service. The two
    // ids have no caption, which keeps them out of the grid.
    static constexpr TServerField serverFields[] = {
        {ImportField::Valid, TFieldType::Boolean, 0, false},
        {ImportField::FirstName, TFieldType::String, 30, true},
        {ImportField::LastName, TFieldType::String, 30, true},
        {ImportField::DepartmentId, TFieldType::Integer, 0, false},
        {ImportField::Occupation, TFieldType::String, 100, false},
        {ImportField::EmployeeNumber, TFieldType::String, 100, false},
        {ImportField::Email, TFieldType::String, 60, false},
        {ImportField::PhoneNumber, TFieldType::String, 25, false},
        {ImportField::CardNumber, TFieldType::String, 13, true},
        {ImportField::CardCode, TFieldType::Integer, 0, false},
        {ImportField::AccessMode, TFieldType::Integer, 0, false},
        {ImportField::Inception, TFieldType::DateTime, 0, false},
        {ImportField::Expiration, TFieldType::DateTime, 0, false},
        {"CARD_ID", TFieldType::Integer, 0, false},
        {"USER_ID", TFieldType::Int64, 0, false},
    };
    for (const TServerField& f : serverFields)
        m_server.AddField(F(f.Name), f.Type);
    for (const TServerField& f : serverFields) {
        TFieldFacts facts;
        facts.Size = f.Size;
        facts.Required = f.Required;
        m_server.SetFieldFacts(F(f.Name), facts);
    }
    for (const TCaption& c : GridCaptions)
        m_server.SetFieldLabel(F(c.Field), QCoreApplication::translate("TDLGAddCardsWizard", c.Text));
    // A row is a card together with its user, so its key needs both ids.
    m_server.SetKeyFields({QStringLiteral("CARD_ID"), QStringLiteral("USER_ID")});
    if (TSoyalAccess* plugin = SoyalAccess()) m_server.SetProtocolLink(&plugin->ProtocolLink());

    resize(940, 520);
    SetFirstField(m_edFirstCardNumber);
    // Installed on the application so that the wizard sees a key before the focused field does; a
    // line edit would otherwise take Ctrl+V for itself. The destructor removes it.
    qApp->installEventFilter(this);
}

TDLGAddCardsWizard::~TDLGAddCardsWizard() {
    qApp->removeEventFilter(this);
}

TDLGAddCardsWizard::TWay TDLGAddCardsWizard::Way() const {
    if (m_rbImport->isChecked()) return TWay::File;
    if (m_rbImportClipboard->isChecked()) return TWay::Clipboard;
    return TWay::Consecutive;
}

// The grid on the rows of the way chosen, each column as that way's rows need it.
void TDLGAddCardsWizard::ShowGridOn(TMemTable* table) {
    // The layout is stored while the grid still has its old table, because StoreLayout does
    // nothing without one.
    if (m_tvUsers->Table() != table || !table) {
        if (m_tvUsers->Table()) StoreLayout();
        m_tvUsers->SetTable(table);
    }
    if (!table) return;
    m_tvUsers->Refresh();
    // A field without a caption is not meant for the operator and stays hidden.
    for (int c = 0; c < table->FieldCount(); ++c)
        m_tvUsers->SetColumnVisible(table->FieldName(c), table->FieldLabel(c).size() > 0);
    // These are hidden although they have captions. The index is tested because the service's
    // table has no DEPARTMENT field.
    for (const char* hidden : {ImportField::CardCode, ImportField::AccessMode, ImportField::Department})
        if (table->FieldIndex(F(hidden)) >= 0) m_tvUsers->SetColumnVisible(F(hidden), false);
    m_tvUsers->Column(F(ImportField::Valid)).Editor = TGridEditor::CheckBox;
    m_tvUsers->Column(F(ImportField::Inception)).Editor = TGridEditor::Date;
    m_tvUsers->Column(F(ImportField::Expiration)).Editor = TGridEditor::Date;
    TGridColumn& mode = m_tvUsers->Column(F(ImportField::AccessMode));
    mode.Editor = TGridEditor::Combo;
    mode.Combo = AccessModeItems();
    TGridColumn& department = m_tvUsers->Column(F(ImportField::DepartmentId));
    department.Editor = TGridEditor::Combo;
    department.ClearOnDelete = true;
    // Both tables take the list from m_import, so the choice of departments is the same either
    // way.
    department.Combo = m_import.Departments();
    department.Combo.Name = QStringLiteral("icDepartment");

    // The service's table has no such field; the index is then -1, which turns off the marking in
    // the row style and the delegates.
    m_importOkColumn = table->FieldIndex(F(ImportField::ImportOk));
    TMemTableModel* model = m_tvUsers->Model();
    // Colours the text of rejected rows that are not selected; a selected row is drawn with the
    // palette's highlight, which MarkSelected changes.
    model->OnRowStyle = [this, table](int row, int role) -> QVariant {
        if (m_importOkColumn < 0) return {};
        const Variant ok = table->RowValue(row, m_importOkColumn);
        if (ok.IsEmpty() || ok.ToBool()) return {};
        if (role == Qt::ForegroundRole) return QColor(RejectedColour);
        if (role == Qt::FontRole) {
            QFont bold = m_tvUsers->font();
            bold.setBold(true);
            return bold;
        }
        return {};
    };
    // Each column's delegate wraps the grid's own, so the editors set above keep working. A view
    // does not own its column delegates, so the grid is made their parent.
    QAbstractItemDelegate* inner = m_tvUsers->itemDelegate();
    for (int c = 0; c < table->FieldCount(); ++c)
        m_tvUsers->setItemDelegateForColumn(
            c, new TRestyledDelegate(
                   inner,
                   [this](QStyleOptionViewItem& option, const QModelIndex& index) {
                       MarkSelected(option, index, m_importOkColumn);
                   },
                   m_tvUsers));
    // Comes after the loop, because it replaces the delegate the loop has just given this column.
    m_tvUsers->setItemDelegateForColumn(table->FieldIndex(F(ImportField::CardNumber)),
                                        new TRejectedNumberDelegate(
                                            &CheckNumber,
                                            [](const QString& text) { ReportFailure(EDisplayError(text)); },
                                            &m_importOkColumn, m_tvUsers));
    m_tvUsers->verticalHeader()->setDefaultSectionSize(20);
    // The columns in the review's order until the operator makes a layout of their own.
    m_tvUsers->ApplyLayoutText(QStringLiteral(
        "VALID,50,1;FIRST_NAME,100,1;LAST_NAME,110,1;CARD_NUMBER,95,1;CARD_CODE,50,0;ACCESS_MODE,90,0;"
        "DEPARTMENT_ID,100,1;INCEPTION,85,1;EXPIRATION,85,1;PHONE_NUMBER,110,1;EMAIL,160,1;OCCUPATION,100,1;"
        "EMPLOYEE_NUMBER,100,1"));
    // Follows the built-in layout so that a stored one overrides it; with nothing stored the
    // built-in one stays.
    RestoreLayout();
    m_tvUsers->Refresh();
    m_footer->Update();
}

void TDLGAddCardsWizard::ShowImportError(const QString& message) {
    TTaskDialogParams params;
    params.Type = TTaskDialogType::Error;
    params.Title = tr("Andmed impordiks sobimatud");
    params.Text = message;
    params.Buttons = TaskButton::Ok;
    SoyalAccess()->Client()->TaskDialog(params);
}

// Returns the page to show; returning the given page keeps the wizard where it is, as when the
// file choice is given up or the rows cannot be read.
int TDLGAddCardsWizard::NextPage(int page) {
    if (page != 0) return page;
    const TWay way = Way();
    if (way == TWay::Consecutive) {
        // Raises an error if the cards cannot be made, so the review is reached only with rows in
        // the table.
        LoadConsecutive();
        return 1;
    }
    if (way == TWay::File) {
        m_fileName = SoyalAccess()->Client()->OpenFileName(tr("Impordi kaardid ja kasutajad"),
                                                           tr("Comma separated value (*.csv)"));
        if (m_fileName.isEmpty()) return page;
    }
    // The grid lets go of the table before it is closed. Closing and opening again empties it, so
    // a second try does not add to the rows of the first.
    m_tvUsers->SetTable(nullptr);
    m_import.Close();
    m_import.Open();
    try {
        ReadImport(way, false);
    } catch (const Exception& e) {
        ShowImportError(e.Message());
        return page;
    }
    ShowGridOn(&m_import);
    // After the grid has its table, since the check moves the grid to the first rejected row.
    CheckImportRows();
    return 1;
}

// A file is split at semicolons, the clipboard at tabs, which is how a spreadsheet copies its
// cells. Errors go to the caller, which shows them.
void TDLGAddCardsWizard::ReadImport(TWay way, bool append) {
    if (way == TWay::File) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EDisplayError(tr("Faili \"%1\" ei saa avada: %2").arg(m_fileName, file.errorString()));
        m_import.ReadRows(file, u';', append);
    } else {
        m_import.ReadRows(QGuiApplication::clipboard()->text(), u'\t', append);
    }
}

int TDLGAddCardsWizard::BackPage(int page) {
    // Going back from the consecutive cards deletes them on the service; otherwise the next try
    // would find its own numbers taken. Imported rows were not sent yet, so they need no such
    // step.
    if (page == 1 && m_tvUsers->Table() == &m_server) {
        RollBackServer();
        ShowGridOn(nullptr);
    }
    return page - 1;
}

void TDLGAddCardsWizard::PageShown(int page) {
    if (page == 0) {
        m_lblCheck->clear();
        m_rejectedButtons->hide();
    }
}

void TDLGAddCardsWizard::Finish() {
    if (m_tvUsers->Table() == &m_server) {
        // Moves a value still being typed into the table; without it the last edit would be left
        // out of the updates.
        m_tvUsers->PostEditor();
        CommitServer();
        StoreLayout();
        return;
    }
    // Ends in Abort when rows are refused, so the layout below is stored only after an import
    // without rejections.
    SendImport();
    StoreLayout();
}

void TDLGAddCardsWizard::Cancelled() {
    // Comes first because the roll-back may take the grid off its table, and without a table no
    // layout is stored.
    StoreLayout();
    // A failure here reaches the host's error display, and the wizard closes all the same.
    RollBackServer();
}

void TDLGAddCardsWizard::StoreLayout() const {
    TSoyalAccess* plugin = SoyalAccess();
    if (plugin && m_tvUsers->Table()) plugin->SetGridLayout(LayoutName(), m_tvUsers->LayoutText());
}

void TDLGAddCardsWizard::RestoreLayout() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    const QString text = plugin->GridLayout(LayoutName());
    if (!text.isEmpty()) m_tvUsers->ApplyLayoutText(text);
}

void TDLGAddCardsWizard::SaveRejectedToFile(const QString& fileName) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDisplayError(tr("Faili \"%1\" ei saa kirjutada: %2").arg(fileName, file.errorString()));
    // Semicolons and UTF-8 are what ReadImport and DecodeFile expect of a file.
    file.write(m_import.RejectedText(u';').toUtf8());
}

void TDLGAddCardsWizard::CopyRejectedToClipboard() const {
    // Tabs let the rows fall into separate cells when pasted into a spreadsheet.
    QGuiApplication::clipboard()->setText(m_import.RejectedText(u'\t'));
}

// --- keys ------------------------------------------------------------------------------------------

bool TDLGAddCardsWizard::eventFilter(QObject* watched, QEvent* event) {
    // The filter receives the events of the whole application, so whatever is not a key press
    // while the wizard is visible goes straight on.
    if (event->type() != QEvent::KeyPress || !isVisible()) return TWizardBase::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys for another window, such as a message box over the wizard, are not the wizard's to
    // take.
    if (!widget || widget->window() != this) return TWizardBase::eventFilter(watched, event);
    return FormKey(static_cast<QKeyEvent*>(event)) || TWizardBase::eventFilter(watched, event);
}

void TDLGAddCardsWizard::keyPressEvent(QKeyEvent* event) {
    if (!FormKey(event)) TWizardBase::keyPressEvent(event);
}

bool TDLGAddCardsWizard::FormKey(QKeyEvent* event) {
    // Keys of the number pad carry a modifier of their own, which must not make them differ from
    // the same keys elsewhere.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // On the first page, pasting chooses the clipboard way and moves on; in the review of an
    // import it adds the pasted rows to those already there.
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_V) {
        ReportFailures([this] {
            if (CurrentPage() == 0) {
                m_rbImportClipboard->setChecked(true);
                GoNext();
            } else if (m_tvUsers->Table() == &m_import) {
                // The open cell is stored before the rows are reloaded around it.
                m_tvUsers->PostEditor();
                try {
                    ReadImport(TWay::Clipboard, true);
                } catch (const Exception& e) {
                    // A failed load has already put the rows back as they were, so there is
                    // nothing to check again.
                    ShowImportError(e.Message());
                    return;
                }
                m_tvUsers->Refresh();
                CheckImportRows();
            }
        });
        // Also taken when the review shows the consecutive cards, where pasting has no effect.
        return true;
    }
    // Limited to the first page, so in the review the grid keeps Ctrl+C for itself.
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_C && CurrentPage() == 0) {
        QGuiApplication::clipboard()->setText(m_import.Template());
        return true;
    }
    if (mods == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        // A cell being edited takes its Escape back.
        if (m_tvUsers->indexWidget(m_tvUsers->currentIndex())) return false;
        CancelButton()->click();
        return true;
    }
    return false;
}

// --- consecutive cards ----------------------------------------------------------------------------

void TDLGAddCardsWizard::LoadConsecutive() {
    TSoyalAccess* plugin = SoyalAccess();
    // Raises an error on an unfit number, before anything is made on the service.
    const QString first = plugin->CheckCardNumber(m_edFirstCardNumber->text());
    TMultiCreateCardsLoad load;
    load.FirstCard = CardTextToValue(first).toLongLong();
    load.NamePrefix = tr("Kaart:");
    load.CardCount = m_sedCardCount->value();
    load.AccessMode = m_icbAccessMode->currentData().toInt();
    const QVariant department = m_icbDepartment->currentData();
    // With the blank item chosen, the load keeps its own initial value for the department.
    if (department.isValid()) load.DepartmentId = department.toInt();
    load.Valid = !m_cbxNotValid->isChecked();
    // Asked before the load, so a taken number is reported by name while no card has been made
    // yet.
    CheckRangeFree(load.FirstCard, load.CardCount);

    // A table's parameters go in the order their names are first set, each of its own type.
    static constexpr TFieldType types[] = {TFieldType::Int64,   TFieldType::String,  TFieldType::Integer,
                                           TFieldType::Integer, TFieldType::Integer, TFieldType::Boolean};
    // Ties the two lists by length: a parameter added to the load does not compile until it has a
    // type here.
    static_assert(std::size(types) == std::size(TMultiCreateCardsLoad::ParamNames));
    m_server.Close();
    const QList<Variant> params = load.Params();
    for (qsizetype i = 0; i < params.size(); ++i)
        m_server.SetParam(F(TMultiCreateCardsLoad::ParamNames[i]), params[i], types[i]);
    m_server.SetTableName(F(CreateTable));
    // The load makes the users and cards as the session's run, which ends kept or deleted.
    m_serverOpen = true;
    try {
        m_server.Load();
    } catch (...) {
        // A second failure while undoing is dropped, so that the operator sees the error that
        // stopped the load.
        try {
            RollBackServer();
        } catch (const Exception&) {
        }
        throw;
    }
    // The rows were made under CreateTable; from here on the table goes by UpdateTable, with these
    // parameters added, and ApplyUpdates sends the operator's edits under that name.
    m_server.SetParam(QStringLiteral("CARD_ID"), Variant::Null(), TFieldType::Integer);
    m_server.SetParam(QStringLiteral("USER_ID"), Variant::Null(), TFieldType::Int64);
    m_server.SetParam(QStringLiteral("FILTER"), Variant::Null(), TFieldType::Integer);
    m_server.SetTableName(F(UpdateTable));
    ShowGridOn(&m_server);
    m_lblCheck->setText(tr("Loodud kaarte: %1").arg(m_server.RecordCount()));
}

// The roll-back of both names: the run the load made is deleted, with the edits made to it.
void TDLGAddCardsWizard::RollBackServer() {
    if (!m_serverOpen) return;
    // Cleared before the service is called, so if the call fails a later Cancel does not send it
    // again.
    m_serverOpen = false;
    // The grid must not show the table while it is being closed.
    if (m_tvUsers->Table() == &m_server) ShowGridOn(nullptr);
    m_server.Close();
    EndServerRun(false);
}

// The edits go in under the second name, then the run is kept: the commit of both names.
void TDLGAddCardsWizard::CommitServer() {
    // If this or the next call fails, m_serverOpen is still true, so going back or cancelling can
    // delete the run.
    m_server.ApplyUpdates();
    EndServerRun(true);
    m_serverOpen = false;
    m_server.Close();
}

// --- the import ------------------------------------------------------------------------------------

void TDLGAddCardsWizard::CheckImportRows() {
    // Checks in two steps: first the form of each number on the workstation, then one inquiry to
    // the service about those that passed.
    const int numberField = m_import.FieldIndex(F(ImportField::CardNumber));
    QStringList numbers;
    numbers.reserve(m_import.StoredCount());
    for (int row = 0; row < m_import.StoredCount(); ++row) {
        const Variant n = m_import.RowValue(row, numberField);
        numbers.append(n.IsEmpty() ? QString() : n.ToString());
    }
    QList<TImportCardsTable::TRejection> marks;
    int invalid = 0;
    const QString invalidText = RejectedNumberText("CHK_ACCESS_CARDS_NUMBER");
    QStringList checked;
    // Holds the row each checked number came from. If row 1 of rows 0 to 2 is unfit, checkedRows
    // is 0 and 2, so a refusal of checked[1] marks row 2.
    QList<int> checkedRows;
    for (int row = 0; row < numbers.size(); ++row) {
        try {
            // Keeps the form that CheckNumber returns, since the service's answers are looked up
            // by that text below.
            checked.append(CheckNumber(numbers[row]));
            checkedRows.append(row);
        } catch (const EDisplayError&) {
            marks.append({row, invalidText});
            ++invalid;
        }
    }
    const QHash<QString, QString> refused = RefusedCardNumbers(checked);
    const QString takenText = RejectedNumberText("UNQ_ACCESS_CARDS_NUMBER");
    int taken = 0;
    for (int i = 0; i < checked.size(); ++i) {
        const auto it = refused.constFind(checked[i]);
        if (it == refused.cend()) continue;
        marks.append({checkedRows[i], it.value()});
        // The reason is told apart by its translated text; whatever is not the taken message is
        // counted as an invalid number.
        ++(it.value() == takenText ? taken : invalid);
    }
    // Called even without marks, as it also clears those of an earlier check.
    m_import.MarkRejected(marks);
    m_tvUsers->Refresh();
    // The first row to mend is where the review starts, with its message under the grid.
    int first = -1;
    // The marks are not in row order, because badly formed numbers were added before refused ones,
    // so the smallest row has to be searched for.
    for (const TImportCardsTable::TRejection& mark : marks)
        if (first < 0 || mark.Row < first) first = mark.Row;
    if (first >= 0) {
        m_tvUsers->setCurrentIndex(
            m_tvUsers->Model()->index(first, m_import.FieldIndex(F(ImportField::FirstName))));
        // The grid counts rows from 0, record numbers from 1.
        m_import.SetRecNo(first + 1);
    }
    m_footer->Update();
    QString text = tr("Kirjeid: %1").arg(m_import.RecordCount());
    if (taken > 0) text += tr("; kaardi number on juba määratud: %1").arg(taken);
    if (invalid > 0) text += tr("; vigane kaardi number: %1").arg(invalid);
    m_lblCheck->setText(text);
    m_rejectedButtons->setVisible(!marks.isEmpty());
}

void TDLGAddCardsWizard::SendImport() {
    TSoyalAccess* plugin = SoyalAccess();
    // A cell still being edited goes into its row before the rows are collected.
    m_tvUsers->PostEditor();
    const int recNo = m_import.RecNo();
    QList<TImportCardsTable::TRejection> rejections;
    int count = 0;
    // Written, sent and marked in stages; a long import shows them, and may be stopped before it
    // is sent.
    const auto send = [&](TProgress* progress) {
        const TImportCardsCommand command = m_import.Command();
        if (progress) {
            // The last point where the operator can stop; once the command is sent, the answer is
            // awaited and marked.
            if (!progress->SetPosition(1)) Abort();
            progress->SetText(tr("Kirjete saatmine"));
        }
        plugin->SendCommand(
            WireNames::Command::ImportCards, [&](TBufferProtocol& out) { command.Write(out); },
            [&](TBufferProtocol& reply) {
                // The row in an answer is the index of that row in the command, which is also the
                // order MarkRejected works by.
                for (const TImportCardRejection& r : TImportCardsReply::Read(reply).Rejected) {
                    QString text = r.Text;
                    TranslateReplyError(r.Text, text);
                    rejections.append({r.Row, text});
                }
            });
        if (progress) {
            progress->SetPosition(2);
            progress->SetText(tr("Sobimatute kirjete märkimine"));
        }
        // With no rejections this clears the old marks and gives 0.
        count = m_import.MarkRejected(rejections);
    };
    // Painting is off while rows are rewritten. Whichever way the sending ends, it must be turned
    // on again, hence the handler that catches everything and throws it on.
    m_tvUsers->setUpdatesEnabled(false);
    try {
        // 2000 rows show their progress, 1999 do not.
        if (m_import.RecordCount() >= ProgressRows) {
            TProgressDialog::Run(tr("Kirjete importimine"), 3, [&](TProgress& progress) {
                progress.SetText(tr("Kirjete ettevalmistamine"));
                send(&progress);
                progress.SetPosition(3);
            });
        } else {
            send(nullptr);
        }
    } catch (...) {
        m_tvUsers->setUpdatesEnabled(true);
        throw;
    }
    if (recNo > 0 && recNo <= m_import.RecordCount()) m_import.SetRecNo(recNo);
    m_tvUsers->setUpdatesEnabled(true);
    m_tvUsers->Refresh();
    m_footer->Update();
    m_rejectedButtons->setVisible(count > 0);
    // Nothing refused: the method returns normally and Finish completes.
    if (count == 0) return;
    m_lblCheck->setText(tr("Kirjeid: %1; sobimatuid: %2").arg(m_import.RecordCount()).arg(count));
    ShowImportError(tr("Üks või enam kirjet ei sobinud (näidatud punast värvi). Muuda või eemalda tähistatud "
                       "read ja proovi uuesti."));
    // Leaves Finish without completing it, so the operator can mend the marked rows and send
    // again.
    Abort();
}

TImportCardsCommand TImportCardsTable::Command() const {
    // The field positions are looked up once here instead of by name for each row.
    const auto field = [this](const char* name) { return FieldIndex(F(name)); };
    const int valid = field(ImportField::Valid), first = field(ImportField::FirstName),
              last = field(ImportField::LastName), email = field(ImportField::Email),
              department = field(ImportField::DepartmentId), phone = field(ImportField::PhoneNumber),
              occupation = field(ImportField::Occupation), employee = field(ImportField::EmployeeNumber),
              number = field(ImportField::CardNumber), code = field(ImportField::CardCode),
              inception = field(ImportField::Inception), expiration = field(ImportField::Expiration),
              mode = field(ImportField::AccessMode);
    TImportCardsCommand command;
    const TRowSet set = SaveRows();
    command.Rows.reserve(set.Rows.size());
    // Rows go out in table order, without gaps, because the service names a refused row by its
    // index.
    for (const TRow& row : set.Rows) {
        TImportCardRow r;
        // An empty flag counts as valid, in line with the field's default of True.
        r.Valid = row[valid].IsEmpty() || row[valid].ToBool();
        r.FirstName = row[first].ToString();
        r.LastName = row[last].ToString();
        // Optional values are passed on as Variant, so an empty one does not have to become a text
        // or a number; names and the card number go as text.
        r.Email = row[email];
        r.DepartmentId = row[department];
        r.PhoneNumber = row[phone];
        r.Occupation = row[occupation];
        r.EmployeeNumber = row[employee];
        r.CardNumber = row[number].ToString();
        r.CardCode = row[code];
        r.Inception = row[inception];
        r.Expiration = row[expiration];
        r.AccessMode = row[mode];
        command.Rows.append(std::move(r));
    }
    return command;
}

// --- what the service is asked besides -------------------------------------------------------------

QHash<QString, QString> TDLGAddCardsWizard::RefusedCardNumbers(const QStringList& numbers) const {
    QHash<QString, QString> refused;
    TSoyalAccess* plugin = SoyalAccess();
    const QString query(WireNames::Query::CardsOnSite);
    // An empty answer here means that the service could not be asked, not that the numbers are
    // free. The callers go on, and refusals can still come with the command itself.
    if (!plugin || !plugin->Online() || !plugin->QueryAvailable(query)) return refused;
    // The query takes a limited number of cards, so longer lists are asked in parts. Were MaxCards
    // 100, 250 numbers would go as 100, 100 and 50.
    for (qsizetype from = 0; from < numbers.size(); from += TCardsOnSiteQuery::MaxCards) {
        const TCardsOnSiteQuery ask{numbers.mid(from, TCardsOnSiteQuery::MaxCards)};
        TBufferProtocol reply = plugin->Commander().Query(query, ask.Params());
        const TQueryResult rows = TQueryResult::Read(reply);
        // An answer without rows may have any shape; one with rows must have both the number and
        // the reason.
        if (rows.Rows > 0 && rows.Columns < TCardsOnSiteQuery::ResultColumns)
            throw EReadError(QStringLiteral("\"%1\" answered %2 columns").arg(query).arg(rows.Columns));
        for (int r = 0; r < rows.Rows; ++r) {
            QString text = rows.Value(r, 1).ToString();
            TranslateReplyError(text, text);
            // The key is the number as the service writes it, and callers look it up by the text
            // they asked with.
            refused.insert(rows.Value(r, 0).ToString(), text);
        }
    }
    return refused;
}

// The numbers of a range are those the service gives the cards, one after the other by value
// within the first card's site (its upper 16 bits), as the cards of one box are numbered.
void TDLGAddCardsWizard::CheckRangeFree(qint64 firstCard, int count) {
    // The first card counts too: 6 cards from 65530 end at 65535.
    const qint64 last = firstCard + count - 1;
    // From 65530, 6 cards end at 65535 and stay in site 0, but 7 would end at 65536, in site 1,
    // and are refused. Setting the lower 16 bits of the first card gives the site's last one, here
    // 65535.
    if ((firstCard >> 16) != (last >> 16))
        throw EDisplayError(tr("Kaardid %1 kuni %2 ei mahu ühe koha numbritesse: koha viimane kaart on %3")
                                .arg(CardValueToText(QString::number(firstCard)),
                                     CardValueToText(QString::number(last)),
                                     CardValueToText(QString::number(firstCard | 0xFFFF))));
    QStringList numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i)
        numbers.append(CardValueToText(QString::number(firstCard + i)));
    const QHash<QString, QString> refused = RefusedCardNumbers(numbers);
    if (refused.isEmpty()) return;
    QStringList taken;
    // Goes through the numbers and not through the hash, which has no order, so the taken ones are
    // listed ascending.
    for (const QString& number : numbers)
        if (refused.contains(number)) taken.append(number);
    constexpr int Shown = 20;
    QString list = QStringList(taken.mid(0, Shown)).join(QStringLiteral(", "));
    // With 25 numbers taken, 20 are listed and the text adds that there are 5 more.
    if (taken.size() > Shown) list += tr(" ja veel %1").arg(taken.size() - Shown);
    throw EDisplayError(tr("Vahemiku %1 kaardi numbrit on juba määratud: %2.\r\nMuuda esimese kaardi numbrit "
                           "või kaartide arvu.")
                            .arg(taken.size())
                            .arg(list));
}

// True keeps the cards and users of the run, false deletes them. The command carries this flag
// alone, without naming a run.
void TDLGAddCardsWizard::EndServerRun(bool keep) {
    TSoyalAccess* plugin = SoyalAccess();
    const TEndCardBatchCommand command{keep};
    plugin->SendCommand(QString(WireNames::Command::EndCardBatch),
                        [&](TBufferProtocol& out) { command.Write(out); });
}
