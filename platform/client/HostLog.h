#pragma once

#include <QLoggingCategory>

// The host's own reports ("veskora.client") and those of failing plug-in hooks
// ("veskora.client.plugins"), each switched on or off with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcHost)
Q_DECLARE_LOGGING_CATEGORY(lcPlugins)
