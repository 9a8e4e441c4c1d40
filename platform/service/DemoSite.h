#pragma once

#include "SiteStore.h"

#include <QList>
#include <QString>
#include <utility>

// Fills a new site with a small network of every kind of controller, door groups, holidays, users
// with cards, I/O links and one account per account class. Returns the accounts' names with their
// new passwords, which exist nowhere else.
QList<std::pair<QString, QString>> FillDemoSite(TSiteStore& store);
