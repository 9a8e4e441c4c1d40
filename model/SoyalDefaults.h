#pragma once

#include <QtGlobal>

// Codes that new property blocks and parameter records start with. The master code is the one
// the access service reports; until it has, and for the other two always, the values come from the
// application's settings, so a site can replace the factory codes without a new build.

quint32 DefaultMasterCode();
void SetDefaultMasterCode(quint32 code);
// After a disconnection: another service may report another code, the settings decide until then.
void ClearDefaultMasterCode();
quint16 DefaultArmingPassword();
quint16 DefaultDuressCode();

// Reads the settings again; a master code reported by the service stays.
void ReloadSoyalDefaults();
