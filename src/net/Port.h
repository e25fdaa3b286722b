// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace net {

// The port clients print to (TCP) and ask for the shared printer on (UDP); clients are set up with it, so it is fixed.
inline constexpr quint16 servicePort = 6632;

} // namespace net
