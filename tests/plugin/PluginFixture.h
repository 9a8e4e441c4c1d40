/*
 * Starts a plug-in test from a host that has the plug-in loaded, and makes the input the service
 * would send it. The record helpers fill a model object through its setters and serialize it with
 * that object's own writer, so a test needs no hand-made bytes. A test passes such records to the
 * host, calls GoOnline to set the user, the rights and the service state together, and then looks
 * up the client objects by id.
 */
#pragma once

#include "composition/SoyalAccessPlugin.h"
#include "model/AccessCommon.h"
#include "plugin/ClientObjects.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

// A test host with the plug-in loaded, and helpers to give it objects as the service would.
class TPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // plug-in without checking for null.
        ASSERT_NE(host.LoadPlugin(&GetPluginInfo), nullptr);
        plugin = static_cast<TSoyalAccessPlugin*>(host.Plugin());
    }

    static QByteArray Params(const TCustomSysObject& o) {
        TBufferProtocol b;
        o.WriteParams(b);
        return b.Data();
    }
    static TObjectRecord Channel(int id, const QString& name, quint8 type = 0,
                                 const QString& address = QStringLiteral("1/9600-8-N-1")) {
        TCustomChannel c;
        c.SetChannelType(type);
        c.SetAddress(address);
        return {QStringLiteral("Channel"), QStringLiteral("Kanal"), 1, id, name, true, Params(c)};
    }
    static TObjectRecord Group(int id, const QString& name, int channelId, quint8 index = 1) {
        TCustomGroup g;
        g.SetChannelId(channelId);
        g.SetIndex(index);
        return {QStringLiteral("Group"), QStringLiteral("Grupp"), 1, id, name, true, Params(g)};
    }
    static TObjectRecord Node(int id, const QString& name, int channelId, const QString& type, quint8 index,
                              const Variant& masterId = Variant::Null()) {
        TTypedNode n;
        n.SetChannelId(channelId);
        n.SetNodeType(type);
        n.SetIndex(index);
        n.SetMasterId(masterId);
        return {QStringLiteral("Node"), QStringLiteral("Sõlm"), 1, id, name, true, Params(n)};
    }
    static QByteArray NodeStatus(quint16 flags) {
        TCustomNode n;
        n.SetFlags(flags);
        TBufferProtocol b;
        n.WriteStatus(b);
        return b.Data();
    }
    static QByteArray ChannelStatus(quint8 status, qint32 progress = 0, qint32 progressMax = 0) {
        TCustomChannel c;
        c.SetStatus(status);
        c.SetProgress(progress);
        c.SetProgressMax(progressMax);
        TBufferProtocol b;
        c.WriteStatus(b);
        return b.Data();
    }
    // Every command and table allowed to the account, and the system objects writable by it.
    void GoOnline(const QStringList& commands, const QStringList& tables = {}) {
        TAccessInfo access;
        for (const QString& c : commands)
            access.SetClass(TAccessInfo::Kind::Command, 1, c, 1);
        for (const QString& t : tables)
            access.SetClass(TAccessInfo::Kind::TableWrite, 1, t, 1);
        access.SetClass(TAccessInfo::Kind::TableWrite, 0, QStringLiteral("SysObjects"), 1);
        host.SetCurrentUser({1, QStringLiteral("insener"), 1});
        // The lists go in beside the rights made from them above, so a command or table left out
        // of the call is missing from both.
        host.SetServiceStatus(true, commands, tables, 1, access);
    }
    TClientNode* NodeById(int id) { return FindNode(id); }
    TClientChannel* ChannelById(int id) { return FindChannel(id); }

    TTestHost host;
    TSoyalAccessPlugin* plugin = nullptr;
};
