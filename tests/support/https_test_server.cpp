/*
 * Serves the scripted HTTP test server over TLS with a self-signed certificate made on the spot,
 * and offers a TCP listener that never accepts a connection. The openssl command line tool writes
 * the key and certificate, which are loaded and passed through a delegating constructor, so the
 * server's configuration and the certificate kept in the object come from one pair. Request
 * handling stays in the base class, which only receives another QTcpServer and the URL scheme. The
 * listener uses plain POSIX sockets and holds its descriptors until it is destroyed.
 */
#include "support/https_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>

namespace qp::test {

namespace {
// Both files are read into memory before `dir` goes out of scope and removes them. Any failure
// gives a pair of null objects rather than an exception.
std::pair<QSslCertificate, QSslKey> makeCredentials() {
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-days"),
         QStringLiteral("1"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // waitForFinished() also returns false when the tool could not be started, so a machine
    // without openssl ends here too.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        return std::pair<QSslCertificate, QSslKey>();
    }
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        return std::pair<QSslCertificate, QSslKey>();
    }
    return std::make_pair(QSslCertificate(certFile.readAll(), QSsl::Pem),
                          QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
}

std::unique_ptr<QTcpServer> makeServer(const std::pair<QSslCertificate, QSslKey>& out) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(out.first);
    config.setPrivateKey(out.second);
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    return server;
}
}  // namespace

HttpsTestServer::HttpsTestServer(QObject* parent) : HttpsTestServer(makeCredentials(), parent) {}

HttpsTestServer::HttpsTestServer(std::pair<QSslCertificate, QSslKey> credentials, QObject* parent)
    : HttpTestServer(makeServer(credentials), QStringLiteral("https"), parent), m_certificate(credentials.first) {}

// Without `fillQueue` the kernel completes handshakes on its own, so a client connects but never
// gets a byte. With it, the connection attempt itself hangs. `m_port` is set last, so a failed
// socket, bind or listen leaves its initial value.
UnansweredListener::UnansweredListener(bool fillQueue) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listenFd < 0) {
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, fillQueue ? 0 : 16) != 0) {
        return;
    }
    // Port 0 let the kernel choose, so the real port must be read back before the fillers can
    // connect to it.
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    // Fill the accept queue; nothing ever accepts, so later handshakes get no answer.
    for (int i = 0; fillQueue && i < 4; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hold up the
        // constructor.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        m_fillers.push_back(fd);
    }
    // The queue is full once the first of them is connected (the later ones wait for a place).
    if (!m_fillers.empty()) {
        pollfd first{m_fillers.front(), POLLOUT, 0};
        ::poll(&first, 1, 5000);
    }
    m_port = ntohs(addr.sin_port);
}

UnansweredListener::~UnansweredListener() {
    for (int fd : m_fillers) {
        ::close(fd);
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
    }
}

}  // namespace qp::test
