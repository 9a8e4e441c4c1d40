/*
 * Supplies the default codes from one set of values shared by the whole process. A setting is read
 * on first use and then kept, so a later edit shows only after ReloadSoyalDefaults. The service's
 * master code has a slot of its own that goes before the cached setting, and clearing it brings
 * the setting back.
 */
#include "SoyalDefaults.h"

#include <QSettings>
#include <limits>
#include <optional>

namespace {

struct TSoyalDefaults {
    std::optional<quint32> ServiceMasterCode;
    std::optional<quint32> MasterCode;
    std::optional<quint16> ArmingPassword;
    std::optional<quint16> DuressCode;
};

TSoyalDefaults& Defaults() {
    static TSoyalDefaults defaults;
    return defaults;
}

template <typename T> T SettingOnce(std::optional<T>& cache, const char* key, T fallback) {
    if (!cache) {
        bool ok = false;
        // A missing key yields the fallback, and text that is not a number clears ok.
        const qulonglong value = QSettings().value(QLatin1String(key), qulonglong(fallback)).toULongLong(&ok);
        // A value that does not fit the field would silently become another code.
        cache = ok && value <= qulonglong(std::numeric_limits<T>::max()) ? T(value) : fallback;
    }
    return *cache;
}

} // namespace

quint32 DefaultMasterCode() {
    TSoyalDefaults& d = Defaults();
    if (d.ServiceMasterCode) return *d.ServiceMasterCode;
    return SettingOnce<quint32>(d.MasterCode, "Soyal/DefaultMasterCode", 123456);
}

void SetDefaultMasterCode(quint32 code) {
    Defaults().ServiceMasterCode = code;
}

void ClearDefaultMasterCode() {
    Defaults().ServiceMasterCode.reset();
}

quint16 DefaultArmingPassword() {
    return SettingOnce<quint16>(Defaults().ArmingPassword, "Soyal/DefaultArmingPassword", 4826);
}

quint16 DefaultDuressCode() {
    return SettingOnce<quint16>(Defaults().DuressCode, "Soyal/DefaultDuressCode", 5284);
}

void ReloadSoyalDefaults() {
    TSoyalDefaults& d = Defaults();
    d.MasterCode.reset();
    d.ArmingPassword.reset();
    d.DuressCode.reset();
    // While a service code is set, this returns it without reading the setting, which then waits
    // for the first call after ClearDefaultMasterCode.
    DefaultMasterCode();
    DefaultArmingPassword();
    DefaultDuressCode();
}
