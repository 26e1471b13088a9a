/*
 * Builds the parts of a Bluetooth connection in the order they depend on each other: the
 * application object, the link with the stored passkey, and the chooser that scans or opens the
 * given address.
 */
#include "CtlBluetooth.h"

#include "base/SystemSettings.h"

CtlBluetooth::CtlBluetooth(std::optional<std::string> address) {
    static int argc = 1;
    static char name[] = "kx30ctl";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    SystemSettings stored;
    ReadSystemSettings(stored, "System.ini");
    link_ = std::make_unique<BluetoothLink>(stored.btPasskey);
    choice_.emplace(*link_, [address](BluetoothLink& link) -> std::optional<int> {
        if (!address)
            return ScanForDevice(link);
        // No scan takes place here; nullopt reports that there is no radio or that opening failed.
        if (link.EnumerateRadios() <= 0 || !link.Open(*address, 0))
            return std::nullopt;
        return 0;
    });
}
