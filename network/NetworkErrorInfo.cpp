/*
 * Turns a logged network error into words and shows its details in a read-only dialog.
 * TErrorInfoDialog fetches the record from the service in its constructor, before laying anything
 * out, so a failed lookup throws and no window appears. NetworkErrorText translates the code for
 * its label, and DetailsText then reads the labels back, so the copied text matches what is on
 * screen.
 */
#include "network/NetworkErrorInfo.h"

#include "core/Exceptions.h"
#include "core/ServiceCommander.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "plugin/SoyalAccess.h"
#include "ui/FormKit.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct TErrorCodeText {
    int Code;
    const char* Text;
};

// Codes 4 and 9 have no entry and end in the unknown-code text. The context name must equal the
// one given to translate in NetworkErrorText, or the translations are not found.
constexpr TErrorCodeText ErrorCodeTexts[] = {
    {0, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Üldine viga")},
    {1, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Aegumine")},
    {2, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Alamsõlm on kontrolleris välja lülitatud")},
    {3, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Tundmatu pea sõlm")},
    {5, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Vigane sündmuse pakett")},
    {6, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Tundmatu sündmuse kood")},
    {7, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Ootamatu vastus")},
    {8, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Vigane pakett")},
    {10, QT_TRANSLATE_NOOP("NetworkErrorInfo", "Tundmatu alamsõlm")},
};

const QString LineBreak = QStringLiteral("\r\n");

} // namespace

QString NetworkErrorText(const Variant& code) {
    // A record without a code shows a blank label, not the text of code 0, which is a real entry.
    if (code.IsEmpty()) return {};
    const int whole = code.ToInt();
    // The low bits choose the entry: 129 gives 1 and "Aegumine", while 132 gives 4, finds nothing
    // and reads "Tundmatu veakood - 132".
    const int low = whole & 0x7F;
    for (const TErrorCodeText& entry : ErrorCodeTexts)
        if (entry.Code == low) return QCoreApplication::translate("NetworkErrorInfo", entry.Text);
    return QCoreApplication::translate("NetworkErrorInfo", "Tundmatu veakood - %1").arg(whole);
}

TErrorInfoDialog::TErrorInfoDialog(qint64 recordId, QWidget* parent)
    : TDialogBase(parent), lblTime(Named<QLabel>(this, "lblTime")), lblCode(Named<QLabel>(this, "lblCode")),
      lblErroMessage(Named<QLabel>(this, "lblErroMessage")),
      mmoExtraData(Named<QPlainTextEdit>(this, "mmoExtraData")) {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) throw EBugCheckError(QStringLiteral("TErrorInfoDialog.Create: no plug-in"));
    TBufferProtocol reply = plugin->Commander().Query(QString(WireNames::Query::GetNetworkError),
                                                      TLogRecordQuery{recordId}.Params());
    const TQueryResult result = TQueryResult::Read(reply);
    // Tested before the columns, so a record that is gone gets the operator's message whatever
    // shape the empty reply has.
    if (result.Rows == 0) throw EDisplayError(tr("Logi kirje ei eksisteeri enam!"));
    if (result.Columns != 4)
        throw EBugCheckError(QStringLiteral("TErrorInfoDialog.Create: Query results invalid!"));

    setObjectName(QStringLiteral("ErrorInfoDialog"));
    setWindowTitle(tr("Vea detailid"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    for (QLabel* label : {lblTime, lblCode, lblErroMessage})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblErroMessage->setWordWrap(true);
    AddFormRow(form, tr("Reg. aeg:"), lblTime);
    AddFormRow(form, tr("Kood:"), lblCode);
    AddFormRow(form, tr("Kirjeldus:"), lblErroMessage);
    mmoExtraData->setReadOnly(true);
    mmoExtraData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AddFormRow(form, tr("Lisainfo:"), mmoExtraData);

    // The reply's order is time, description, code, extra data, which differs from the form, where
    // the code stands second. The check above for exactly four columns covers these fixed
    // positions.
    lblTime->setText(result.Value(0, 0).ToString());
    lblErroMessage->setText(result.Value(0, 1).ToString());
    lblCode->setText(NetworkErrorText(result.Value(0, 2)));
    mmoExtraData->setPlainText(result.Value(0, 3).ToString());

    auto* row = new QHBoxLayout();
    layout->addLayout(row);
    QPushButton* btnCopy = Named<QPushButton>(this, "btnCopy", tr("Kopeeri"));
    connect(btnCopy, &QPushButton::clicked, this, Reported([this] { CopyDetails(); }));
    row->addWidget(btnCopy);
    row->addStretch();
    const TOkCancel buttons = AddOkCancel(this, row, "btOk");
    SetFirstField(buttons.Ok);
}

TErrorInfoDialog::~TErrorInfoDialog() = default;

QString TErrorInfoDialog::DetailsText() const {
    return tr("Aeg: ") + lblTime->text() + LineBreak + tr("Kood: ") + lblCode->text() + LineBreak +
           tr("Kirjeldus: ") + lblErroMessage->text() + LineBreak + tr("Lisainfo: ") + LineBreak +
           mmoExtraData->toPlainText();
}

void TErrorInfoDialog::CopyDetails() const {
    QGuiApplication::clipboard()->setText(DetailsText());
}

// An exception from the constructor passes on to the caller before Execute is reached.
void ShowNetworkErrorInfo(qint64 recordId) {
    TErrorInfoDialog dialog(recordId);
    dialog.Execute();
}
