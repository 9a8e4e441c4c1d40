#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TClientHost;
class TClientMemTable;

// The host's settings window: a tree of page paths ("Soyal", "Soyal/Võrk") beside the page shown.
// Pages come from the plug-ins; saving applies the datasets that came with them.
class TSettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit TSettingsWindow(TClientHost& host, QWidget* parent = nullptr);
    ~TSettingsWindow() override;

    void AddPage(const QString& group, const QString& caption, QWidget* page, TClientMemTable* dataset);
    // Shows the window on the page of that path; false when there is none.
    bool ShowPage(const QString& path);
    QStringList PagePaths() const;
    QString CurrentPath() const;
    QWidget* Page(const QString& path) const;
    QTreeWidget* Navigation() const { return m_navigation; }
    // Applies every page dataset with changes; false (the error shown) when one was refused.
    bool Save();

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TPage {
        QString Path;
        QPointer<QWidget> Widget;
        TClientMemTable* Dataset = nullptr;
        QTreeWidgetItem* Item = nullptr;
    };
    QTreeWidgetItem* GroupItem(const QString& group);
    void ItemSelected(QTreeWidgetItem* item);

    TClientHost& m_host;
    QTreeWidget* m_navigation;
    QStackedWidget* m_stack;
    QWidget* m_empty;
    QPushButton* m_save;
    QList<TPage> m_pages;
    QHash<QString, QTreeWidgetItem*> m_groups;
};
