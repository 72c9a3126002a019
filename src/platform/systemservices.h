#pragma once

#include "platform/services.h"

namespace postern {

// The real platform services that the composition root hands down.

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

// Reachability from QNetworkInformation where a backend loads; online otherwise. Only Disconnected counts as
// offline (a local network is a connection, as it was for InternetGetConnectedState). isOnline() never blocks:
// it reads the state the backend keeps. Needs a QCoreApplication; without one it always answers online.
class NetworkOnlineCheck final : public OnlineCheck {
public:
    NetworkOnlineCheck();
    bool isOnline() const override;
    bool hasBackend() const { return m_backend; }

private:
    bool m_backend = false;
};

class SystemRandomSource final : public RandomSource {
public:
    double next() override;
};

} // namespace postern
