#include "support/LocalHttpServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QSslConfiguration LoopbackTlsConfiguration()
{
    QFile certFile(QStringLiteral(SONDERA_SUPPORT_DIR "/loopback-tls.crt"));
    QFile keyFile(QStringLiteral(SONDERA_SUPPORT_DIR "/loopback-tls.key"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) qFatal("loopback test certificate missing");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    return tls;
}

TTrustLoopbackCertificate::TTrustLoopbackCertificate() : m_old(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_old;
    trusting.addCaCertificate(LoopbackTlsConfiguration().localCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TTrustLoopbackCertificate::~TTrustLoopbackCertificate()
{
    QSslConfiguration::setDefaultConfiguration(m_old);
}

TClosedLoopbackPort::TClosedLoopbackPort()
{
    // A TCP socket that is bound and not listening answers every connection
    // attempt with a reset, which clients report as "connection refused".
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) qFatal("cannot make a socket for a closed port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("cannot bind a closed port");
    m_port = ntohs(address.sin_port);
}

TClosedLoopbackPort::~TClosedLoopbackPort()
{
    if (m_fd >= 0) ::close(m_fd);
}
