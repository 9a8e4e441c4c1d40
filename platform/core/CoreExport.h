/*
 * Exports marked classes while building the core library, imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VESKORA_CORE_LIBRARY)
#define VESKORA_CORE_EXPORT Q_DECL_EXPORT
#else
#define VESKORA_CORE_EXPORT Q_DECL_IMPORT
#endif
