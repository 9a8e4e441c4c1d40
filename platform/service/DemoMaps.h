#pragma once

#include "SiteStore.h"

#include <QString>
#include <functional>

// The demo site's floor plans, one map per building, with their doors placed where the plan has
// them and linked to the door nodes of that name. idOf gives a node's id by its name (0 for none).
void AddDemoMaps(TSiteStore& store, const std::function<qint32(const QString& name)>& idOf);
