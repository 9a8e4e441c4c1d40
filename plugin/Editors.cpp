/*
 * Holds the one shared editor registry, created on the first call.
 */
#include "plugin/Editors.h"

TSoyalEditors& SoyalEditors() {
    static TSoyalEditors editors;
    return editors;
}
