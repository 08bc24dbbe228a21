#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

namespace tovalit::testing {

// An IRC server on a loopback port, for a chat program under test: it
// welcomes any nick, lets it join any channel, and keeps every message sent
// to a channel. Lives on the calling thread's event loop, which must run
// while the program talks to it.
class IrcStandIn {
public:
    IrcStandIn();
    ~IrcStandIn();
    IrcStandIn(const IrcStandIn &) = delete;
    IrcStandIn &operator=(const IrcStandIn &) = delete;

    // 0 when it could not listen.
    quint16 port() const;
    // The channels joined so far.
    QStringList joined() const { return m_joined; }
    // The text of each message sent to a channel, in order.
    QStringList messages() const { return m_messages; }

private:
    void accept();
    void read(QTcpSocket *client);
    void answer(QTcpSocket *client, const QByteArray &line);

    QTcpServer m_server;
    QList<QTcpSocket *> m_clients;
    QStringList m_joined;
    QStringList m_messages;
};

} // namespace tovalit::testing
