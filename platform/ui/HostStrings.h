#pragma once

#include <QCoreApplication>
#include <QString>

// Texts of the host that plug-ins fill in.
namespace HostStrings {
// Refusal of a second object with the same name; %1 is the kind of object.
inline QString UniqueNameError() {
    return QCoreApplication::translate("HostStrings", "%1 sama nimega on juba olemas!");
}
} // namespace HostStrings
