#pragma once

#include "CoreExport.h"

#include <QByteArray>
#include <QString>
#include <exception>

// The host catches failures by these types, whatever library raised them, so they live here and
// are exported: a plug-in never lets an exception type of its own cross into the host.
class VESKORA_CORE_EXPORT Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // The class name as the host reports it, so reply errors can be matched by name.
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define VESKORA_EXCEPTION(Name, Base)                                                                        \
    class VESKORA_CORE_EXPORT Name : public Base {                                                           \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        ~Name() override;                                                                                    \
        const char* ClassName() const noexcept override { return #Name; }                                    \
    };

// Shown to the user with its text unchanged.
VESKORA_EXCEPTION(EDisplayError, Exception)
// An internal inconsistency; its text is English.
VESKORA_EXCEPTION(EBugCheckError, Exception)
// A refusal of the service, carrying its message (database constraint names included).
VESKORA_EXCEPTION(EVeskoraReplyError, Exception)
// Ends an operation silently: the caller sees it refused and nothing is shown.
VESKORA_EXCEPTION(EAbort, Exception)
VESKORA_EXCEPTION(EConvertError, Exception)
// A read past the end of a buffer or stream, or a malformed buffer.
VESKORA_EXCEPTION(EReadError, Exception)

#undef VESKORA_EXCEPTION

[[noreturn]] VESKORA_CORE_EXPORT void Abort();
