#include "UserEditor.h"

#include "ClientHost.h"
#include "HostTexts.h"
#include "core/BufferProtocol.h"
#include "core/ClientMemTable.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/UserFields.h"
#include "core/WireNames.h"
#include "ui/FormKit.h"
#include "ui/HostObjects.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString IdColumn = QStringLiteral("ID");
const QString GroupColumn = QStringLiteral("USER_GROUP_ID");
// The revision the row was read at, which the service checks at its store; no one edits it.
const QString RevisionColumn = QStringLiteral("REVISION");
// Made by the service from the first and the last name; no one edits it either.
const QString FullNameColumn = QStringLiteral("FULLNAME");
const QString DepartmentColumn = QStringLiteral("DEPARTMENT_ID");

// What the service takes of a user's texts.
struct TTextLength {
    const char* Column;
    int Length;
};
constexpr TTextLength TextLengths[] = {{"FIRST_NAME", 30},   {"LAST_NAME", 30},   {"EMAIL", 60},
                                       {"PHONE_NUMBER", 25}, {"OCCUPATION", 100}, {"EMPLOYEE_NUMBER", 100}};

// Values as the operator sees them: a number loaded as Int and entered as Int64 is no change.
bool Same(const Variant& a, const Variant& b) {
    // Two empty values are equal, and an empty one differs from one that has a value. Otherwise
    // the texts decide, so Int 5 equals Int64 5.
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty();
    return a.ToString() == b.ToString();
}

bool IsNumber(TFieldType type) {
    return type == TFieldType::Integer || type == TFieldType::Int64 || type == TFieldType::Float;
}

// Dates as the operator types them: day.month.year, with the time of day when it has one.
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

// A time of exactly midnight is taken as no time of day, so such a value shows as "05.03.2024" and
// 14:30 on that day as "05.03.2024 14:30".
QString DateText(const Variant& value) {
    if (value.IsEmpty()) return QString();
    const QDateTime at = DateTimeUtil::ToQDateTime(value.ToDateTime());
    return at.toString(at.time() == QTime(0, 0) ? DateFormat : DateTimeFormat);
}

// Null for an empty text; ok false when the text is no date.
Variant ParseDate(const QString& entered, bool& ok) {
    // Surrounding and repeated spaces are removed first, so two spaces between date and time do no
    // harm.
    const QString text = entered.simplified();
    ok = true;
    if (text.isEmpty()) return Variant::Null();
    // The formats with a time are tried before the plain dates. "5.3.2024" fails both of these,
    // then fails the two-digit date format, and matches "d.M.yyyy" at the end.
    for (const QString& format : {DateTimeFormat, QStringLiteral("d.M.yyyy H:mm")})
        if (const QDateTime at = QDateTime::fromString(text, format); at.isValid())
            return Variant::FromDateTime(DateTimeUtil::FromQDateTime(at));
    for (const QString& format : {DateFormat, QStringLiteral("d.M.yyyy")})
        if (const QDate day = QDate::fromString(text, format); day.isValid())
            return Variant::FromDateTime(DateTimeUtil::EncodeDate(day.year(), day.month(), day.day()));
    // The text itself is returned on failure. A caller that ignores ok, as EnteredValues does,
    // still gets a value that differs from the stored date, so "31.02.2024" counts as a change.
    ok = false;
    return Variant(entered);
}

// The record as the operator knows it: by its name, by its id while it has none.
QString RecordTitle(bool userGroup, const QStringList& columns, const QList<Variant>& values, qint64 id) {
    QStringList parts;
    for (const char* column : {"NAME", "FIRST_NAME", "LAST_NAME"})
        if (const qsizetype at = columns.indexOf(QLatin1String(column)); at >= 0)
            parts.append(values.at(at).ToString().trimmed());
    parts.removeAll(QString());
    QString shown = parts.join(u' ');
    if (shown.isEmpty() && id != 0) shown = QString::number(id);
    if (shown.isEmpty())
        return userGroup ? TUserEditor::tr("Kasutajagrupp: uus") : TUserEditor::tr("Kasutaja: uus");
    return userGroup ? TUserEditor::tr("Kasutajagrupp: %1").arg(shown)
                     : TUserEditor::tr("Kasutaja: %1").arg(shown);
}

} // namespace

TUserEditor::TUserEditor(TClientHost& host, QWidget* parent)
    : QDialog(parent), m_host(host), m_pages(new QTabWidget(this)), m_general(new QWidget(m_pages)),
      m_fields(new QFormLayout(m_general)), m_groups(new QListWidget(m_general)) {
    setObjectName(QStringLiteral("UserEditor"));
    resize(760, 560);
    m_pages->setObjectName(QStringLiteral("User.Pages"));
    m_general->setObjectName(QStringLiteral("tsGeneral"));
    m_groups->setObjectName(QStringLiteral("lbUserGroups"));
    m_pages->addTab(m_general, tr("Üldine"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Katkesta"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_groups, &QListWidget::itemChanged, this, &TUserEditor::GroupsChosen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    // Registers the page control under its object name, so the name has to be set before this
    // line.
    host.RegisterObject(m_pages->objectName(), m_pages);
}

TUserEditor::~TUserEditor() = default;

bool TUserEditor::Load(bool userGroup, int recNo) {
    THostDataset& dataset = userGroup ? m_host.UserGroups() : m_host.Users();
    TMemTable& table = dataset.Table;
    m_userGroup = userGroup;
    m_host.EditingUserGroup().SetValue(userGroup);
    // The groups list is a row of the form too; it is taken out before the rows go.
    if (m_fields->indexOf(m_groups) >= 0) {
        // The list stays; its caption and the layout's two items for the row are ours to free.
        const QFormLayout::TakeRowResult row = m_fields->takeRow(m_groups);
        if (row.labelItem) delete row.labelItem->widget();
        delete row.labelItem;
        delete row.fieldItem;
    }
    while (m_fields->rowCount() > 0)
        m_fields->removeRow(0);
    m_editors.clear();
    m_columns.clear();
    m_stored.clear();
    m_storedGroups.clear();
    const bool existing = table.Active() && recNo >= 1 && recNo <= table.RecordCount();
    if (existing) table.SetRecNo(recNo);
    for (int f = 0; table.Active() && f < table.FieldCount(); ++f) {
        const QString column = table.FieldName(f);
        const Variant value = existing ? table.Value(f) : Variant::Null();
        m_columns.append(column);
        m_stored.append(value);
        if (column == IdColumn || column == RevisionColumn || column == FullNameColumn) continue;
        if (column == GroupColumn && !userGroup) {
            if (!value.IsEmpty()) m_storedGroups.append(qint32(value.ToInt64()));
            continue;
        }
        const QString caption = HostTexts::UserFieldCaption(column) + QLatin1Char(':');
        QWidget* editor = nullptr;
        if (column == DepartmentColumn && !userGroup) {
            // One of the department list, or none; a department the list lacks (another
            // workstation's new one) stays as it is by its id.
            auto* combo = new QComboBox(m_general);
            combo->addItem(tr("(puudub)"), QVariant());
            for (const TImageComboItems::TItem& item : m_host.DepartmentList().Items.Items)
                combo->addItem(item.Text, item.Value);
            if (!value.IsEmpty() && combo->findData(value.ToInt()) < 0)
                combo->addItem(QString::number(value.ToInt()), value.ToInt());
            combo->setCurrentIndex(value.IsEmpty() ? 0 : combo->findData(value.ToInt()));
            editor = combo;
            editor->setObjectName(QStringLiteral("ed") + column);
            AddFormRow(m_fields, caption, editor);
            m_editors.append({column, editor});
            continue;
        }
        switch (table.FieldType(f)) {
        case TFieldType::Boolean: {
            auto* box = new QCheckBox(m_general);
            // A new record starts valid, as the service's default has it.
            box->setChecked(existing ? value.ToBool() : true);
            editor = box;
            break;
        }
        case TFieldType::DateTime: {
            auto* edit = new QLineEdit(DateText(value), m_general);
            edit->setPlaceholderText(tr("pp.kk.aaaa"));
            editor = edit;
            break;
        }
        default: {
            auto* edit = new QLineEdit(HostTexts::CellText(value), m_general);
            if (IsNumber(table.FieldType(f))) edit->setText(value.IsEmpty() ? QString() : value.ToString());
            if (!userGroup)
                for (const UserFields::TTextField& limit : UserFields::TextFields)
                    if (column == limit.Column) edit->setMaxLength(limit.Length);
            editor = edit;
            break;
        }
        }
        editor->setObjectName(QStringLiteral("ed") + column);
        AddFormRow(m_fields, caption, editor);
        m_editors.append({column, editor});
    }
    if (!existing && !m_stored.isEmpty()) {
        // A new record's switches are stored as the editor starts them.
        for (const TField& field : m_editors)
            if (auto* box = qobject_cast<QCheckBox*>(field.Editor))
                m_stored[m_columns.indexOf(field.Column)] = Variant(box->isChecked());
    }
    m_storedId = existing ? table.Value(IdColumn).ToInt64() : 0;
    // A user may be in several user groups; the row's own column names only the first of them.
    if (existing && !userGroup)
        if (const auto members = StoredMemberships(m_host)) m_storedGroups = members->value(m_storedId);

    {
        const QSignalBlocker quiet(m_groups);
        m_groups->clear();
        TMemTable& groups = m_host.UserGroups().Table;
        const int id = groups.Active() ? groups.FieldIndex(IdColumn) : -1;
        const int name = groups.Active() ? groups.FieldIndex(QStringLiteral("NAME")) : -1;
        for (int r = 1; !userGroup && id >= 0 && r <= groups.RecordCount(); ++r) {
            const int row = groups.StorageRow(r);
            const qint32 groupId = qint32(groups.RowValue(row, id).ToInt64());
            auto* item = new QListWidgetItem(
                name >= 0 ? groups.RowValue(row, name).ToString() : QString::number(groupId), m_groups);
            item->setData(Qt::UserRole, groupId);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(m_storedGroups.contains(groupId) ? Qt::Checked : Qt::Unchecked);
        }
    }
    if (!userGroup) AddFormRow(m_fields, tr("Kasutajagrupid:"), m_groups);
    m_groups->setVisible(!userGroup);
    m_host.SelectionList().Ids = m_storedGroups;
    m_host.SelectionChanged().SetValue(false);

    setWindowTitle(RecordTitle(userGroup, m_columns, m_stored, m_storedId));
    m_pages->setCurrentWidget(m_general);
    // The plug-ins tell a new record by the dataset inserting one while they hear of it; the row
    // itself is added only when the record is stored.
    if (!existing && table.Active()) table.Insert();
    const bool taken =
        m_host.NotifyPlugins(QStringLiteral("EditUserRecord"), nullptr, TClientHost::THookFailure::Show);
    if (table.Active() && table.State() == TMemTable::TState::Insert) table.Cancel();
    return taken;
}

// False covers a failed load, a plug-in that did not take the record and a cancelled dialog alike;
// the dialog is not run in the first two cases.
bool TUserEditor::Edit(bool userGroup, int recNo) {
    try {
        if (!Load(userGroup, recNo)) return false;
    } catch (const Exception& e) {
        m_host.ShowException(e);
        return false;
    }
    return m_host.ExecuteModal(this) == QDialog::Accepted;
}

QWidget* TUserEditor::FieldEditor(const QString& column) const {
    for (const TField& field : m_editors)
        if (field.Column == column) return field.Editor;
    return nullptr;
}

QList<Variant> TUserEditor::EnteredValues() const {
    QList<Variant> values = m_stored;
    const TMemTable& table = (m_userGroup ? m_host.UserGroups() : m_host.Users()).Table;
    for (const TField& field : m_editors) {
        const int c = int(m_columns.indexOf(field.Column));
        if (auto* box = qobject_cast<QCheckBox*>(field.Editor)) {
            values[c] = Variant(box->isChecked());
        } else if (auto* combo = qobject_cast<QComboBox*>(field.Editor)) {
            const QVariant chosen = combo->currentData();
            values[c] = chosen.isValid() ? Variant(chosen.toInt()) : Variant::Null();
        } else if (auto* edit = qobject_cast<QLineEdit*>(field.Editor)) {
            const QString text = edit->text().trimmed();
            const TFieldType type = table.FieldIndex(field.Column) >= 0
                                        ? table.FieldType(table.FieldIndex(field.Column))
                                        : TFieldType::String;
            bool ok = true;
            if (type == TFieldType::DateTime)
                values[c] = ParseDate(text, ok);
            else if (text.isEmpty() && (IsNumber(type) || m_stored.at(c).IsEmpty()))
                values[c] = Variant::Null();
            else if (IsNumber(type))
                values[c] = Variant(text); // the service converts it, or names what is wrong
            else
                values[c] = Variant(edit->text());
        }
    }
    const int group = int(m_columns.indexOf(GroupColumn));
    if (group >= 0 && !m_userGroup) {
        // The user's row names the first chosen; the memberships hold them all.
        const QList<qint32> chosen = ChosenGroups();
        values[group] = chosen.isEmpty() ? Variant::Null() : Variant(chosen.first());
    }
    return values;
}

// Ids come in the order of the list, so the same ticks give equal lists, which the comparisons
// with m_storedGroups rely on.
QList<qint32> TUserEditor::ChosenGroups() const {
    QList<qint32> chosen;
    for (int i = 0; i < m_groups->count(); ++i)
        if (m_groups->item(i)->checkState() == Qt::Checked)
            chosen.append(m_groups->item(i)->data(Qt::UserRole).toInt());
    return chosen;
}

// Runs on each tick, so the host's SelectionList follows the check marks before anything is saved.
// Ticking a group and unticking it again sets SelectionChanged back to false.
void TUserEditor::GroupsChosen() {
    const QList<qint32> chosen = ChosenGroups();
    m_host.SelectionList().Ids = chosen;
    m_host.SelectionChanged().SetValue(chosen != m_storedGroups);
}

bool TUserEditor::Modified() const {
    if (m_storedId == 0 && !m_columns.isEmpty()) {
        // A new record counts as changed once anything is entered.
        for (const TField& field : m_editors)
            if (auto* edit = qobject_cast<QLineEdit*>(field.Editor);
                edit && !edit->text().trimmed().isEmpty())
                return true;
            else if (auto* combo = qobject_cast<QComboBox*>(field.Editor); combo && combo->currentIndex() > 0)
                return true;
        return !ChosenGroups().isEmpty();
    }
    const QList<Variant> entered = EnteredValues();
    for (qsizetype c = 0; c < entered.size(); ++c)
        if (!Same(entered.at(c), m_stored.at(c))) return true;
    return !m_userGroup && ChosenGroups() != m_storedGroups;
}

void TUserEditor::StoreRecord() {
    if (m_columns.isEmpty())
        throw EDisplayError(tr("Kasutajate tabel pole laaditud, kirjet ei saa salvestada."));
    const bool adding = m_storedId == 0;
    // A user's row is stored at every save, changed or not: its revision covers the cards the
    // plug-ins store after it, so an editor opened before another's save is refused here, before
    // its cards could undo the other's.
    const int revision = int(m_columns.indexOf(RevisionColumn));
    if (!adding && !Modified() && revision < 0) return;
    const TMemTable& own = (m_userGroup ? m_host.UserGroups() : m_host.Users()).Table;
    for (const TField& field : m_editors) {
        const int f = own.FieldIndex(field.Column);
        auto* edit = qobject_cast<QLineEdit*>(field.Editor);
        bool ok = true;
        if (edit && f >= 0 && own.FieldType(f) == TFieldType::DateTime) ParseDate(edit->text(), ok);
        if (!ok) {
            edit->setFocus();
            throw EDisplayError(tr("%1: \"%2\" ei ole kuupäev (pp.kk.aaaa).")
                                    .arg(HostTexts::UserFieldCaption(field.Column), edit->text()));
        }
    }
    QList<Variant> values = EnteredValues();
    const int id = int(m_columns.indexOf(IdColumn));
    if (id >= 0) values[id] = adding ? Variant::Null() : Variant(m_storedId);
    TBufferProtocol batch;
    batch.WriteInt(1);
    batch.WriteByte(adding ? TClientMemTable::Added : TClientMemTable::Changed);
    for (const Variant& value : values)
        batch.WriteVariant(value);
    const QString table =
        m_userGroup ? QString(WireNames::Table::UserGroups) : QString(WireNames::Table::Users);
    const QList<qint64> ids = m_host.Link().ApplyTableIds(table, batch.Data());
    if (adding) {
        if (ids.isEmpty())
            throw EVeskoraReplyError(HostTexts::MalformedData(QStringLiteral("no id for the new row")));
        m_storedId = ids.first();
    }
    if (revision >= 0) values[revision] = Variant(adding ? 1 : values.at(revision).ToInt() + 1);
    if (!m_userGroup) StoreMemberships();
    if (id >= 0) values[id] = Variant(m_storedId);
    m_stored = values;
    m_storedGroups = ChosenGroups();
    m_host.SelectionList().Ids = m_storedGroups;

    // The plug-ins find the record being saved on the dataset's current row.
    TMemTable& rows = (m_userGroup ? m_host.UserGroups() : m_host.Users()).Table;
    if (!rows.Active()) return;
    int recNo = 0;
    const int idField = rows.FieldIndex(IdColumn);
    for (int r = 1; idField >= 0 && r <= rows.RecordCount() && recNo == 0; ++r)
        if (rows.RowValue(rows.StorageRow(r), idField).ToInt64() == m_storedId) recNo = r;
    if (recNo > 0) {
        rows.SetRecNo(recNo);
        rows.Edit();
    } else {
        rows.Append();
    }
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        if (rows.FieldIndex(m_columns.at(c)) >= 0) rows.SetValue(m_columns.at(c), values.at(c));
    rows.Post();
}

std::optional<QHash<qint64, QList<qint32>>> TUserEditor::StoredMemberships(TClientHost& host) {
    if (host.State() != TClientHost::TState::Connected) return std::nullopt;
    QStringList columns;
    TQueryResult rows;
    try {
        rows = host.Link().LoadTable(WireNames::Table::UserGroupMembers, {}, columns);
    } catch (const EVeskoraReplyError&) {
        if (!host.Link().Connected()) throw;
        return std::nullopt; // no right to read them
    }
    const int user = int(columns.indexOf(QStringLiteral("USER_ID")));
    const int group = int(columns.indexOf(GroupColumn));
    if (user < 0 || group < 0)
        throw EVeskoraReplyError(HostTexts::MalformedData(QStringLiteral("memberships without their ids")));
    QHash<qint64, QList<qint32>> members;
    for (int r = 0; r < rows.Rows; ++r)
        members[rows.Value(r, user).ToInt64()].append(qint32(rows.Value(r, group).ToInt64()));
    for (QList<qint32>& groups : members)
        std::sort(groups.begin(), groups.end());
    return members;
}

void TUserEditor::StoreMemberships() {
    const QList<qint32> chosen = ChosenGroups();
    QList<std::pair<quint8, qint32>> changes;
    for (qint32 group : m_storedGroups)
        if (!chosen.contains(group)) changes.append({TClientMemTable::Removed, group});
    for (qint32 group : chosen)
        if (!m_storedGroups.contains(group)) changes.append({TClientMemTable::Added, group});
    if (changes.isEmpty()) return;
    TBufferProtocol batch;
    batch.WriteInt(qint32(changes.size()));
    for (const auto& [code, group] : changes) {
        batch.WriteByte(code);
        batch.WriteVariant(Variant(m_storedId));
        batch.WriteVariant(Variant(group));
    }
    m_host.Link().ApplyTable(WireNames::Table::UserGroupMembers, batch.Data());
    m_storedGroups = chosen;
}

bool TUserEditor::Save() {
    try {
        StoreRecord();
    } catch (const Exception& e) {
        m_host.ShowException(e);
        // The host's rows are read again, so that the record opened anew is the one stored now:
        // a row refused as stale stays so in this editor, which keeps what was entered.
        if (m_storedId != 0 && dynamic_cast<const EVeskoraReplyError*>(&e)) m_host.FetchUsers();
        return false;
    }
    setWindowTitle(RecordTitle(m_userGroup, m_columns, m_stored, m_storedId));
    // A plug-in refusing to save keeps the editor open with what was entered.
    return m_host.NotifyPlugins(QStringLiteral("PostUserRecord"), nullptr, TClientHost::THookFailure::Show);
}

// True tells done to go on with cancelling. Yes returns false even after a successful save,
// because the dialog has then closed as accepted and must not be cancelled as well.
bool TUserEditor::MayClose() {
    if (!Modified()) return true;
    TTaskDialogParams question;
    question.Type = TTaskDialogType::Confirmation;
    question.Text = tr("Kas salvestada muudatused?");
    question.Buttons = TaskButton::Yes | TaskButton::No | TaskButton::Cancel;
    switch (m_host.TaskDialog(question)) {
    case TaskResult::Yes:
        // The base class is called directly, since this class's done would save a second time.
        if (Save()) QDialog::done(QDialog::Accepted);
        return false;
    case TaskResult::No:
        return true;
    default:
        return false;
    }
}

// Both buttons, Escape and the window's close button arrive here, as QDialog turns them into
// accept or reject. Returning without calling the base leaves the dialog open.
void TUserEditor::done(int result) {
    if (result == QDialog::Accepted) {
        if (Save()) QDialog::done(result);
        return;
    }
    if (!MayClose()) return;
    // Cancelling closes whatever a plug-in says.
    m_host.NotifyPlugins(QStringLiteral("CancelUserRecord"), nullptr, TClientHost::THookFailure::Show);
    QDialog::done(result);
}
