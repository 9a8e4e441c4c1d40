#pragma once

#include "CoreExport.h"
#include "MemoryStream.h"
#include "Variant.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <optional>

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

// A code field of a fixed number of digits into which typed digits shift from the right. Called on
// every text change; the caller writes Text and Caret back to its control when Changed is set.
// lastValue is the text the field was last given; a field that forgets passes an empty one.
struct TDigitFieldResult {
    QString Text;
    int Caret;
    bool Complete;
    bool Changed;
};
VESKORA_CORE_EXPORT TDigitFieldResult NormaliseDigitField(const QString& text, int caret, int length,
                                                          bool emptyAllowed, QString& lastValue);

// A field of hexadecimal bytes as pairs of upper-case digits joined by "-" (0A-1B-2C), complete at
// length characters. Whatever is not a hexadecimal digit goes, a lower-case one is raised, and the
// caret keeps its distance from the end; a text longer than the field keeps its first length
// characters. Called on every change like NormaliseDigitField, with the same result.
VESKORA_CORE_EXPORT TDigitFieldResult NormaliseHexPairs(const QString& text, int caret, int length,
                                                        QString& lastValue);
// The bytes of a complete hex-pair text, none when the text is not one of exactly that many bytes.
VESKORA_CORE_EXPORT std::optional<QByteArray> HexPairBytes(const QString& text, int bytes);
