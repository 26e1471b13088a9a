// The USB bridge link of a real download: the serial port (hex-traced when KX30_LINK_TRACE asks
// for it), the bridge search, port numbers to device paths and the permission line.
#pragma once

#include "device/CaseDownload.h"

#include <memory>
#include <optional>
#include <string>

struct BridgeLink {
    std::unique_ptr<ByteStream> port;
    SerialAccess access; // refers to *port
};

// With `device`, that path is opened whatever the port number; otherwise the port number (or
// the bridge found in sysfs) picks the device, and KX30_SERIAL_DEVICE overrides it.
BridgeLink MakeBridgeLink(std::optional<std::string> device = std::nullopt);
