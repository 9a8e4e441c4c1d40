#pragma once

// Provisional until the shared payload lands in model/AccessCommands.h.
#include "core/BufferProtocol.h"
#include "core/Variant.h"

#include <QList>
#include <QString>

struct TImportCardsRow {
    bool Valid = true;
    QString FirstName;
    QString LastName;
    Variant Email;
    Variant DepartmentId;
    Variant PhoneNumber;
    Variant Occupation;
    Variant EmployeeNumber;
    QString CardNumber;
    Variant CardCode;
    Variant Inception;
    Variant Expiration;
    Variant AccessMode;
};

struct TImportCardsCommand {
    QList<TImportCardsRow> Rows;
    void Write(TBufferProtocol& out) const {
        out.WriteInt(qint32(Rows.size()));
        for (const TImportCardsRow& r : Rows) {
            out.WriteBoolean(r.Valid);
            out.WriteString(r.FirstName);
            out.WriteString(r.LastName);
            out.WriteVariant(r.Email);
            out.WriteVariant(r.DepartmentId);
            out.WriteVariant(r.PhoneNumber);
            out.WriteVariant(r.Occupation);
            out.WriteVariant(r.EmployeeNumber);
            out.WriteString(r.CardNumber);
            out.WriteVariant(r.CardCode);
            out.WriteVariant(r.Inception);
            out.WriteVariant(r.Expiration);
            out.WriteVariant(r.AccessMode);
        }
    }
};

struct TImportCardsRejection {
    qint32 Row = 0;
    QString Text;
};

struct TImportCardsReply {
    QList<TImportCardsRejection> Rejected;
    static TImportCardsReply Read(TBufferProtocol& in) {
        TImportCardsReply reply;
        while (in.Position() < in.Size()) {
            TImportCardsRejection r;
            r.Row = in.ReadInt();
            r.Text = in.ReadString();
            reply.Rejected.append(r);
        }
        return reply;
    }
};
