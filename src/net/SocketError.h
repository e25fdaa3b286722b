// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace net {

// Why a socket could not be bound or listen, in the words users and scripts already know ("The bound address is
// already in use").
QString bindErrorText(int error);

} // namespace net
