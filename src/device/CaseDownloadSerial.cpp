/*
 * Prepares a serial port and the callbacks that find, name and explain it, without opening
 * anything.
 */
#include "device/CaseDownloadSerial.h"

#include "device/LinkTrace.h"
#include "device/PortDiscovery.h"
#include "device/SerialPort.h"

BridgeLink MakeBridgeLink(std::optional<std::string> device) {
    BridgeLink link;
    link.port = WithLinkTrace(std::make_unique<SerialPort>());
    // The callbacks keep this plain pointer; moving the returned link leaves it valid, since the
    // port itself stays where it is.
    ByteStream* port = link.port.get();
    link.access.port = port;
    link.access.findBridgePort = [] { return FindBridgePort(); };
    if (device)
        link.access.devicePath = [path = *device](int) { return path; };
    else
        link.access.devicePath = [](int number) { return SerialDevicePath(number); };
    link.access.openFailureCause = [port](const std::string& path) {
        return OpenFailureRemedy(port->LastOpenError(), path);
    };
    return link;
}
