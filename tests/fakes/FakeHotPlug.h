// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HotPlug.h"

// USB events the test sends when it likes.
class FakeHotPlug : public platform::HotPlug
{
public:
    using HotPlug::HotPlug;

    void plug() { emit usbChanged(); }
};
