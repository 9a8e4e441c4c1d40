/*
 * Defines the logging categories under the names that filter rules match.
 */
#include "ServiceLog.h"

Q_LOGGING_CATEGORY(lcService, "access.service")
Q_LOGGING_CATEGORY(lcLink, "access.link")
Q_LOGGING_CATEGORY(lcSite, "access.site")
