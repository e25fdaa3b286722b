// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Byte counts for the test jobs. As qsizetype, so that `8 * MiB` is worked out in the width it ends up in.
inline constexpr qsizetype KiB = 1024;
inline constexpr qsizetype MiB = 1024 * KiB;
