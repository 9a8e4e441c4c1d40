#pragma once

#include "core/Utils.h"
#include "core/Variant.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Device catalogue: everything that depends on the controller model is decided from the node's type
// name. Names outside the catalogue (the empty one included) behave as a plain, masterless node.

enum class TPropertiesKind { Node, Door, Ar725E };
enum class TPropertyEditorKind { None, E716, H721, E725, E829 };

// A channel's status as the service reports it (TCustomChannel::Status). While uploading or
// searching the channel also carries its progress counters.
enum class TChannelStatus : quint8 {
    Unknown = 0,
    Disabled = 1,
    NotAnswering = 2,
    Working = 3,
    Problem = 4,
    Uploading = 5,
    Searching = 6,
};

// The model that the network search reports for a device type code, or a readable text for codes
// the catalogue does not know.
QString TypeCodeToModel(quint8 code);
// The first device type code that the search reports for the model; 0 for a model it never reports.
quint8 ModelTypeCode(const QString& modelName);

bool IsDoorModel(const QString& nodeType);
bool IsEFamilyModel(const QString& nodeType);
// The master controller: sub-nodes hang under it.
bool IsMasterControllerModel(const QString& nodeType);
// The I/O module, whose inputs the I/O links tie to doors.
bool IsIOModuleModel(const QString& nodeType);
// A node of this model keeps its type once it exists: its settings do not carry over to another.
bool IsFixedTypeModel(const QString& nodeType);
// Nodes that drive no door and are left out of every list of doors.
bool IsNonDoorNodeModel(const QString& nodeType);
// Sub-nodes hang under a master controller; Null and Unassigned mean "no model chosen yet".
bool RequiresMaster(const Variant& modelName);
int MaxNodeIndex(const QString& modelName);

TPropertiesKind PropertiesKindOf(const QString& nodeType);
const char* PropertiesClassName(TPropertiesKind kind);
TPropertyEditorKind PropertyEditorOf(const QString& nodeType);
// The models whose controllers keep a master password and an arming password in their settings:
// those of the AR721H, AR725E and AR829E editors. The AR829E keeps no duress code.
bool KeepsPasswords(const QString& nodeType);
bool KeepsDuressCode(const QString& nodeType);

// The models the node editor offers, in its order.
QStringList EditorModelNames();
// Every model the catalogue knows, including those only the network search can report.
QStringList AllModelNames();

QString FirmwareVersionText(quint8 version);

// The service stores a card as the decimal of site << 16 | number; the operator reads and types
// the site followed by the five-digit number. Both raise EConvertError on a text that is not an
// integer.
QString CardValueToText(const QString& value);
QString CardTextToValue(const QString& text);
QString ConvertCardNumber(const QString& text, bool toValue);

// Cleans up a typed card number and refuses it with EDisplayError when it cannot be a card.
// Wiegand cards (format 0) must also fit a 16-bit site and a 16-bit number.
QString CheckCardNumber(const QString& text, quint8 cardFormat);

quint32 SwapBytes32(quint32 value);
quint16 SwapBytes16(quint16 value);
int GetBit(quint8 value, int bit);
void PutBit(quint8& value, int bit, int bitValue);
