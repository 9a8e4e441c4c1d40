/*
 * Anchors the exported exception types in this library by defining their destructors here.
 */
#include "Exceptions.h"

// m_utf8 converts m_message, not the moved-from parameter, so m_message must stay declared first.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
Exception::~Exception() = default;

EDisplayError::~EDisplayError() = default;
EBugCheckError::~EBugCheckError() = default;
EVeskoraReplyError::~EVeskoraReplyError() = default;
EAbort::~EAbort() = default;
EConvertError::~EConvertError() = default;
EReadError::~EReadError() = default;

void Abort() {
    throw EAbort(QStringLiteral("Operation aborted"));
}
