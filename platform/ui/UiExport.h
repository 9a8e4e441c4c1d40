/*
 * Marks classes and functions as exported while the UI library itself is built and as imported for
 * code that uses it.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VESKORA_UI_LIBRARY)
#define VESKORA_UI_EXPORT Q_DECL_EXPORT
#else
#define VESKORA_UI_EXPORT Q_DECL_IMPORT
#endif
