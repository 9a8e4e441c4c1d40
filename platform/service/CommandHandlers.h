#pragma once

#include "CardImports.h"
#include "SimulatedControllers.h"
#include "SiteObjects.h"
#include "SiteStore.h"
#include "UserInfoService.h"
#include "model/AccessCommands.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>
#include <utility>

// The service commands: their payloads read, their effects handed to the simulated controllers,
// their replies written. A refusal raises EVeskoraReplyError.
class TCommandHandlers {
public:
    // What a command tells the activity log: the object it concerns and a text.
    using TLog = std::function<void(qint32 objectId, const QString& text)>;

    TCommandHandlers(TSiteStore& store, TSiteObjects& objects, TSimulatedControllers& controllers)
        : m_store(store), m_objects(objects), m_controllers(controllers), m_userInfo(store, objects),
          m_cards(store, objects) {}

    // Every command the service carries out, all of the access component.
    static QStringList Names();

    // seesPins: the account may read the PINs of cards; others get them hidden. sessionBatch: the
    // batch of the session's consecutive cards (TCardImports).
    QByteArray Execute(const QString& name, const QByteArray& payload, const TLog& log, bool seesPins = false,
                       qint64 sessionBatch = 0);
    // The card format card numbers are checked against.
    void SetCardFormat(quint8 format) { m_cardFormat = format; }
    quint8 CardFormat() const { return m_cardFormat; }
    TCardImports& Cards() { return m_cards; }

    // How a command that changes a stored object hands it on: stored, checked and told to every
    // host as the object store does it.
    using TStoreChanged = std::function<void(const Link::TObjectRecord& record)>;
    void SetStoreChanged(TStoreChanged store) { m_storeChanged = std::move(store); }
    // How a command whose changes come in parts sends the status of each part as it is done,
    // before the one EventsDone that closes them all.
    void SetStatusStream(std::function<void()> stream) { m_streamStatus = std::move(stream); }
    // How a new master password sent to all channels becomes the site's default master code.
    void SetMasterCodeChanged(std::function<void(quint32 code)> changed) {
        m_masterCodeChanged = std::move(changed);
    }
    // How a card presented at a door is judged and logged: the event's record id and code.
    using TCardPresented =
        std::function<TPresentCardReply(TTypedNode& door, const QString& card, quint8 direction)>;
    void SetCardPresented(TCardPresented presented) { m_cardPresented = std::move(presented); }

    // What the last command leaves to be done once its reply is out (none for most), taken by
    // the caller that sends the reply. A command to every door is logged and answered first:
    // its doors change after, while the hosts already apply the first ones' status.
    std::function<void()> TakeAfterReply() { return std::exchange(m_afterReply, {}); }

private:
    // One row per command: its name and its handler.
    struct TRow {
        QLatin1StringView Name;
        QByteArray (TCommandHandlers::*Handler)(TBufferProtocol& in, const TLog& log);
    };
    static std::span<const TRow> Rows();

    QByteArray UploadSettings(TBufferProtocol& in, const TLog& log);
    QByteArray UploadGroups(TBufferProtocol& in, const TLog& log);
    QByteArray UploadHolidays(TBufferProtocol& in, const TLog& log);
    QByteArray UploadUser(TBufferProtocol& in, const TLog& log);
    QByteArray UploadUsers(TBufferProtocol& in, const TLog& log);
    QByteArray UploadCancel(TBufferProtocol& in, const TLog& log);
    QByteArray SearchNet(TBufferProtocol& in, const TLog& log);
    QByteArray SetDoorState(TBufferProtocol& in, const TLog& log);
    QByteArray SetAllDoorsState(TBufferProtocol& in, const TLog& log);
    void SetEveryDoorState(quint8 code, int period, bool exteriorOnly);
    QByteArray GeneratePin(TBufferProtocol& in, const TLog& log);
    QByteArray NodeUtilities(TBufferProtocol& in, const TLog& log);
    QByteArray DesfireSetup(qint32 channelId, const TDesfireSetupFields& fields, const TLog& log);
    QByteArray ChangePasswords(qint32 channelId, const TChangePasswordsFields& fields, const TLog& log);
    // Why the controllers of the channel cannot be written to now, empty when they can.
    QString ChannelFault(const TCustomChannel& channel) const;
    QByteArray SetDoorTimezone(TBufferProtocol& in, const TLog& log);
    QByteArray GetUserInfo(TBufferProtocol& in, const TLog& log);
    QByteArray SetUserInfo(TBufferProtocol& in, const TLog& log);
    QByteArray PresentCard(TBufferProtocol& in, const TLog& log);
    QByteArray ImportCards(TBufferProtocol& in, const TLog& log);
    QByteArray EndCardBatch(TBufferProtocol& in, const TLog& log);

    // The working channels that a channel id or -1 (all) names; an id that names no channel, or a
    // disabled one, is refused.
    QList<TCustomChannel*> ChannelsOf(qint32 channelId) const;
    TTypedNode* RequireNode(qint32 nodeId) const;
    qint64 Count(const QString& sql) const;
    // What keeps the cards from their doors: a text per door that does not answer, on the channels
    // given (every channel when empty); the channels the cards reach that answer go to reachable.
    QStringList UnreachableDoors(const QList<TUserInfoService::TCardDoors>& cards,
                                 const QSet<qint32>& channels, QSet<qint32>* reachable = nullptr) const;

    TSiteStore& m_store;
    TSiteObjects& m_objects;
    TSimulatedControllers& m_controllers;
    TStoreChanged m_storeChanged;
    std::function<void()> m_streamStatus;
    TCardPresented m_cardPresented;
    std::function<void(quint32)> m_masterCodeChanged;
    std::function<void()> m_afterReply;
    TUserInfoService m_userInfo;
    TCardImports m_cards;
    quint8 m_cardFormat = 0;
    bool m_seesPins = false;   // of the command being executed
    qint64 m_sessionBatch = 0; // of the command being executed
};
