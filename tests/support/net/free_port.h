#pragma once

#include <QtGlobal>

namespace postern::test {

// A loopback port that nothing listens on (the system picked it a moment ago); 0 when none could be had.
quint16 freePort();

} // namespace postern::test
