/*
 * Pins how a device path becomes an id with no dots, so that it can stand as one part of a dotted
 * widget key, and how paths that look alike still get different ids.
 */
#include <gtest/gtest.h>

#include "panes/bluetooth/bluetooth_backend.hpp"

namespace {

using settings::panes::bluetooth_device_id;
using settings::panes::bluetooth_device_key;

TEST(BluetoothDeviceId, IsMadeFromTheWholePath)
{
    struct Case {
        std::string_view path;
        std::string_view id;
    };
    // The first slash is dropped and later ones become '-', so a literal '-' has to be written ~2d
    // and a '.' ~2e. A path with no leading slash is marked "~~" in front, which leaves "~~" alone
    // for the empty path.
    constexpr Case cases[] = {
        {"/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF", "org-bluez-hci0-dev_AA_BB_CC_DD_EE_FF"},
        {"/org/bluez/hci0/dev_1.2", "org-bluez-hci0-dev_1~2e2"},
        {"dev_1.2", "~~dev_1~2e2"},
        {"/a-b", "a~2db"},
        {"", "~~"},
    };
    for (auto [path, id] : cases)
        EXPECT_EQ(bluetooth_device_id(path), id) << path;
}

TEST(BluetoothDeviceId, OneDeviceOnTwoAdaptersGetsTwoKeys)
{
    EXPECT_NE(bluetooth_device_key("/org/bluez/hci0/dev_AA", "connect"),
              bluetooth_device_key("/org/bluez/hci1/dev_AA", "connect"));
    EXPECT_EQ(bluetooth_device_key("/org/bluez/hci0/dev_AA", "connect"), "bluetooth.device.org-bluez-hci0-dev_AA.connect");
    // Paths that differ only where the id would otherwise blur them.
    EXPECT_NE(bluetooth_device_id("/a/b"), bluetooth_device_id("/a-b"));
    EXPECT_NE(bluetooth_device_id("/a"), bluetooth_device_id("a"));
    EXPECT_NE(bluetooth_device_id("/a.b"), bluetooth_device_id("/a_b"));
    EXPECT_EQ(bluetooth_device_id("/x.y.z").find('.'), std::string::npos);
}

} // namespace
