#pragma once

#include "core/ClientMemTable.h"
#include "core/MemTable.h"
#include "model/AccessCommands.h"
#include "ui/TreeList.h"
#include "ui/Wizard.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QIODevice;
class QLabel;
class QRadioButton;
class QSpinBox;
class TBufferProtocol;
class TCardNumberEdit;
class TGridFooter;
class TGridView;

// The fields of the import table, in its order.
namespace ImportField {
constexpr const char* Valid = "VALID";
constexpr const char* FirstName = "FIRST_NAME";
constexpr const char* LastName = "LAST_NAME";
constexpr const char* DepartmentId = "DEPARTMENT_ID";
constexpr const char* Occupation = "OCCUPATION";
constexpr const char* EmployeeNumber = "EMPLOYEE_NUMBER";
constexpr const char* Email = "EMAIL";
constexpr const char* PhoneNumber = "PHONE_NUMBER";
constexpr const char* CardNumber = "CARD_NUMBER";
constexpr const char* CardCode = "CARD_CODE";
constexpr const char* AccessMode = "ACCESS_MODE";
constexpr const char* Inception = "INCEPTION";
constexpr const char* Expiration = "EXPIRATION";
constexpr const char* Department = "DEPARTMENT";
constexpr const char* ImportOk = "ImportOk";
constexpr const char* ErrorMsg = "ErrorMsg";
} // namespace ImportField

// The rows a CSV file or the clipboard brings, before they go to the service: what each field
// must hold, and what an empty cell takes.
class TImportCardsTable : public TMemTable {
public:
    // cardCode: the PIN code an empty CARD_CODE takes (the workstation's default card code).
    explicit TImportCardsTable(int cardCode);

    // Fields a file carries and a grid shows, in table order (DEPARTMENT_ID, ImportOk and ErrorMsg
    // are the wizard's own).
    static QStringList FileFields();
    // The department list a DEPARTMENT text is looked up in; each name's id is its value.
    void SetDepartments(const TImageComboItems& departments) { m_departments = departments; }
    const TImageComboItems& Departments() const { return m_departments; }
    // The id of a department by its exact name: Null for an empty name, EDisplayError for a name
    // that the list lacks.
    Variant DepartmentIdOf(const QString& name) const;

    // Loads the rows of a CSV text (a file: ";", the clipboard: a tab), replacing those present or
    // added after them, and looks up each row's department. Every row is loaded or none; a failure
    // raises EDisplayError or EConvertError and leaves the rows as they were.
    // A file's bytes are UTF-8, with or without a byte-order mark; bytes that are not UTF-8 are
    // read as Windows-1257 (DecodeFile).
    void ReadRows(QIODevice& device, QChar delimiter, bool append);
    void ReadRows(const QString& text, QChar delimiter, bool append);

    static QString DecodeFile(const QByteArray& bytes);

    // The four lines of the template a spreadsheet starts from: names, types, required, defaults.
    QString Template() const;
    // The rows the service rejected in the import's own form, with their ErrorMsg: a file of them
    // fixed imports again unchanged. Empty when no row is rejected.
    QString RejectedText(QChar delimiter) const;
    int RejectedCount() const;

    // Marks every row as accepted, then each named row (0 = the first) rejected with its text.
    // Gives how many were marked; an index outside the rows is ignored.
    struct TRejection {
        int Row = 0;
        QString Text;
    };
    int MarkRejected(const QList<TRejection>& rejections);

    // Every row, in table order, as "ImportCards" sends it.
    TImportCardsCommand Command() const;

private:
    template <typename Load> void ReadRowsWith(Load&& load);
    void ResolveDepartments();
    TImageComboItems m_departments;
};

// The add-cards wizard: consecutive cards that the service creates, or users with cards from a
// CSV file or the clipboard, reviewed in a grid and sent with "Valmis".
class TDLGAddCardsWizard : public TWizardBase {
    Q_OBJECT
public:
    enum class TWay { Consecutive, File, Clipboard };
    // The service table of consecutive cards: loaded under the first name, edited under the second.
    static constexpr const char* CreateTable = "MultiCreateCards";
    static constexpr const char* UpdateTable = "MultiCreateCardsUpd";

    explicit TDLGAddCardsWizard(QWidget* parent = nullptr);
    ~TDLGAddCardsWizard() override;

    TWay Way() const;
    TImportCardsTable& ImportTable() { return m_import; }
    TClientMemTable& ServerTable() { return m_server; }
    TGridView* tvUsers() const { return m_tvUsers; }
    TGridFooter* Footer() const { return m_footer; }
    QLabel* lblCheck() const { return m_lblCheck; }
    TCardNumberEdit* edFirstCardNumber() const { return m_edFirstCardNumber; }
    QSpinBox* sedCardCount() const { return m_sedCardCount; }
    QComboBox* icbDepartment() const { return m_icbDepartment; }
    QComboBox* icbAccessMode() const { return m_icbAccessMode; }
    QCheckBox* cbxNotValid() const { return m_cbxNotValid; }
    QRadioButton* rbCreate() const { return m_rbCreate; }
    QRadioButton* rbImport() const { return m_rbImport; }
    QRadioButton* rbImportClipboard() const { return m_rbImportClipboard; }

    // The grid layout under the settings' "Grids" key.
    static QString LayoutName() { return QStringLiteral("CardsWizard"); }

    // The rejected rows out, as the import reads them: to a file (";") or the clipboard (a tab).
    void SaveRejectedToFile(const QString& fileName) const;
    void CopyRejectedToClipboard() const;

protected:
    int NextPage(int page) override;
    int BackPage(int page) override;
    void Finish() override;
    void Cancelled() override;
    void PageShown(int page) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The keys the form sees first; true when the key was the form's.
    bool FormKey(QKeyEvent* event);
    void LoadConsecutive();
    // Refuses a range of which some numbers are on the site already, naming them.
    void CheckRangeFree(qint64 firstCard, int count);
    // Of the card numbers given, those the service would refuse to add, each with why.
    QHash<QString, QString> RefusedCardNumbers(const QStringList& numbers) const;
    // Keeps or deletes the users and cards the load of consecutive cards made.
    void EndServerRun(bool keep);
    void CommitServer();
    void ReadImport(TWay way, bool append);
    // Marks the rows whose numbers the site holds or the service would refuse, before sending.
    void CheckImportRows();
    void SendImport();
    void RollBackServer();
    void ShowGridOn(TMemTable* table);
    void ShowImportError(const QString& message);
    void StoreLayout() const;
    void RestoreLayout();

    TImportCardsTable m_import;
    TClientMemTable m_server;
    QRadioButton* m_rbCreate;
    TCardNumberEdit* m_edFirstCardNumber;
    QSpinBox* m_sedCardCount;
    QComboBox* m_icbDepartment;
    QComboBox* m_icbAccessMode;
    QCheckBox* m_cbxNotValid;
    QRadioButton* m_rbImport;
    QRadioButton* m_rbImportClipboard;
    TGridView* m_tvUsers;
    TGridFooter* m_footer;
    QLabel* m_lblCheck;
    QWidget* m_rejectedButtons;
    QString m_fileName;
    int m_importOkColumn = -1;
    bool m_serverOpen = false;
};
