/*
 * Defines both categories with info as the lowest level, so debug messages stay silent until a
 * rule enables them.
 */
#include "HostLog.h"

Q_LOGGING_CATEGORY(lcHost, "veskora.client", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlugins, "veskora.client.plugins", QtInfoMsg)
