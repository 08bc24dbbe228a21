/*
 * Serves a minimal IRC server on a loopback port chosen by the system (listen on port 0), driven
 * by signals on the caller's event loop. Each new connection is taken over from the server and
 * read line by line. Each complete line goes to answer(), which replies to USER, JOIN and PING the
 * way a server would and records joined channels and message texts. Other commands get no reply.
 */
#include "tests/support/irc_stand_in.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace tovalit::testing {

IrcStandIn::IrcStandIn() {
    // The server is the context object, so the handler is disconnected when the server is
    // destroyed.
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    m_server.listen(QHostAddress::LocalHost, 0);
}

IrcStandIn::~IrcStandIn() {
    m_server.close();
    // The clients were taken from the server's ownership in accept(), so they are deleted here.
    qDeleteAll(m_clients);
}

quint16 IrcStandIn::port() const {
    return m_server.isListening() ? m_server.serverPort() : 0;
}

void IrcStandIn::accept() {
    // Drains every pending connection, since one signal can stand for several.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // Ours to delete, not the server's.
        client->setParent(nullptr);
        m_clients.append(client);
        QObject::connect(client, &QTcpSocket::readyRead, &m_server,
                         [this, client] { read(client); });
    }
}

void IrcStandIn::read(QTcpSocket *client) {
    while (client->canReadLine()) {
        QByteArray line = client->readLine();
        // Strips any mix of trailing CR and LF, so lines ending in CRLF and in LF alone are both
        // accepted. A partial line stays buffered until its end arrives.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        answer(client, line);
    }
}

void IrcStandIn::answer(QTcpSocket *client, const QByteArray &line) {
    const QList<QByteArray> words = line.split(' ');
    // Commands match in any case. The nick in replies is always "tester", whatever nick the client
    // sent.
    const QByteArray command = words.value(0).toUpper();
    const QByteArray nick = "tester";
    if (command == "USER") {
        // 001 (welcome) and 376 (end of MOTD) are what a client waits for before it joins.
        client->write(":irc.test 001 " + nick + " :Welcome\r\n:irc.test 376 " + nick +
                      " :End of MOTD\r\n");
    } else if (command == "JOIN") {
        // The second word is recorded as it stands, so "JOIN #a,#b" is recorded as one entry
        // "#a,#b".
        const QByteArray channel = words.value(1);
        m_joined.append(QString::fromUtf8(channel));
        client->write(":" + nick + "!tester@localhost JOIN " + channel + "\r\n:irc.test 353 " +
                      nick + " = " + channel + " :" + nick + "\r\n:irc.test 366 " + nick + " " +
                      channel + " :End of NAMES\r\n");
    } else if (command == "PING") {
        client->write(":irc.test PONG irc.test " + words.value(1) + "\r\n");
    } else if (command == "PRIVMSG") {
        // Takes the text after the first " :", so "PRIVMSG #room :hi there" records "hi there".
        // The target is not checked, and a line without " :" records nothing.
        const qsizetype text = line.indexOf(" :");
        if (text >= 0)
            m_messages.append(QString::fromUtf8(line.mid(text + 2)));
    }
}

} // namespace tovalit::testing
