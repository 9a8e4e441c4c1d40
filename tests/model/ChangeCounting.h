#pragma once

#include "core/SysObject.h"

// An owner for property blocks, and a listener that counts the owner's change notifications.
class TTestOwner : public TCustomSysObject {
public:
    std::unique_ptr<TCustomSysObject> CreateInstance() const override {
        return std::make_unique<TTestOwner>();
    }
    QString ClassObjectType() const override { return QStringLiteral("Test"); }
};

class TChangeCounter : public ISysObjectListener {
public:
    int Changes = 0;
    void SysObjectNotify(TCustomSysObject*, int action) override {
        if (action == SysObjectAction::Changed) ++Changes;
    }
};
