/*
 * Wraps Qt's clock, network reachability and global random generator behind the platform service
 * interfaces; only the online check keeps state, set once by its constructor.
 */
#include "platform/systemservices.h"

#include "platform/logging.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QRandomGenerator>

namespace postern {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

NetworkOnlineCheck::NetworkOnlineCheck() {
    // With no application object m_backend stays false, so isOnline() always answers online.
    if (!QCoreApplication::instance())
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    // An already loaded instance is reused; the default backend is loaded only when none exists.
    if (!info && QNetworkInformation::loadDefaultBackend())
        info = QNetworkInformation::instance();
    m_backend = info && info->supports(QNetworkInformation::Feature::Reachability);
    qCDebug(lcPlatform) << "online check backend:" << (m_backend ? info->backendName() : QStringLiteral("none"));
}

bool NetworkOnlineCheck::isOnline() const {
    if (!m_backend)
        return true;
    const QNetworkInformation* info = QNetworkInformation::instance();
    // Every reachability other than Disconnected, and a vanished instance, counts as online.
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

double SystemRandomSource::next() {
    // generateDouble() gives a value in [0, 1).
    return QRandomGenerator::global()->generateDouble();
}

} // namespace postern
