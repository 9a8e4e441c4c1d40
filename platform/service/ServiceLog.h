#pragma once

#include <QLoggingCategory>

// The service's log, by what it concerns; QT_LOGGING_RULES chooses what is shown.
Q_DECLARE_LOGGING_CATEGORY(lcService) // start-up, the site file and the command line
Q_DECLARE_LOGGING_CATEGORY(lcLink)    // host connections: logins, refusals, dropped links
Q_DECLARE_LOGGING_CATEGORY(lcSite)    // the site's objects as they are loaded and stored
