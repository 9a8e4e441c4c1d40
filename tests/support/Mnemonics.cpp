/*
 * Collects the mnemonics of a window's child widgets and describes the clashes in text. Each
 * caption found goes through one lambda, which compares it with the holders met so far and then
 * adds it to them. Two holders of one key clash only if no stack keeps them on different pages.
 */
#include "tests/support/Mnemonics.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QList>
#include <QStackedWidget>
#include <QTabBar>

namespace {

struct THolder {
    const QWidget* Widget;
    QKeySequence Key;
    QString Owner;
};

// The page each stack (a tab widget's) shows the widget on: controls on two pages of one stack
// are never in sight together, and a hidden control's key is not heard.
QHash<const QWidget*, const QWidget*> PagesOf(const QWidget* widget) {
    QHash<const QWidget*, const QWidget*> pages;
    // The walk starts at the widget itself and goes on past the first stack, so nested stacks give
    // one entry each.
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget())) pages.insert(stack, w);
    return pages;
}

bool SeenTogether(const QWidget* a, const QWidget* b) {
    const auto pagesA = PagesOf(a), pagesB = PagesOf(b);
    for (auto it = pagesA.cbegin(); it != pagesA.cend(); ++it)
        if (const auto other = pagesB.constFind(it.key());
            other != pagesB.cend() && other.value() != it.value())
            return false;
    return true;
}

} // namespace

QStringList MnemonicFaults(QWidget* window) {
    QStringList faults;
    QList<THolder> holders;
    const auto claim = [&](const QWidget* widget, const QString& text, const QString& what) {
        // "&Save" gives Alt+S; a text without a marked letter gives an empty key and claims
        // nothing.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty()) return false;
        const QString owner = QStringLiteral("%1 \"%2\"").arg(what, text);
        // Only earlier holders are compared, so a pair is reported once; three captions on one key
        // give three lines.
        for (const THolder& h : holders)
            if (h.Key == key && SeenTogether(h.Widget, widget))
                faults << QStringLiteral("%1 and %2 share %3").arg(h.Owner, owner, key.toString());
        holders.append({widget, key, owner});
        return true;
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->buddy()) continue;
            const QString what = QStringLiteral("the caption of %1").arg(label->buddy()->objectName());
            if (!claim(label, label->text(), what))
                faults << QStringLiteral("%1 \"%2\" has no mnemonic").arg(what, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            claim(button, button->text(), QStringLiteral("button %1").arg(button->objectName()));
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            claim(box, box->title(), QStringLiteral("group box %1").arg(box->objectName()));
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // The tabs of one bar share its widget, so they always count as seen together.
            for (int i = 0; i < tabs->count(); ++i)
                claim(tabs, tabs->tabText(i), QStringLiteral("tab %1").arg(i));
        }
    }
    return faults;
}
