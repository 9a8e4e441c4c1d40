#pragma once

#include "CoreExport.h"
#include "MemoryStream.h"
#include "Variant.h"

#include <QChar>
#include <QString>

// Empty text is no value: it becomes Null, which the service stores as no value; other text is
// kept as it is.
VESKORA_CORE_EXPORT Variant StrToVar(const QString& text);

// Whether a channel address fits its channel type:
// - type 0 (serial port): a port number 1..255, optionally followed by
//   "/baud-bits-parity-stop", as in "1/9600-8-N-1" (baud a positive number, bits 5..8, parity
//   one of N, E, O, M, S, stop bits 1, 1.5 or 2);
// - type 1 (network): an IPv4 address or a host name, then ":port" with port 1..65535, as in
//   "192.0.2.10:1621" or "door-gw.example:1621".
// Blanks around the address are not accepted; any other type is refused.
VESKORA_CORE_EXPORT bool CheckComAddress(int channelType, const QString& address);

// Whether a key typed into a numeric field is let through: digits and control keys (backspace).
VESKORA_CORE_EXPORT bool AcceptNumber(QChar key);

// True when both hold the same bytes; positions do not matter.
VESKORA_CORE_EXPORT bool CompareBuffers(const TMemoryStream& a, const TMemoryStream& b);
