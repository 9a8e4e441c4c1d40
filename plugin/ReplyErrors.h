#pragma once

#include <QString>

// Puts a service refusal in the operator's words by the database constraint named in its message;
// the text stays as it was when no known name is found. When several names occur, the last
// matching row of the table wins.
void TranslateReplyError(const QString& message, QString& text);
