/*
 * Keeps the command list in a function static, created on first use so that registrations from any
 * file find it ready, and escapes listing fields byte by byte.
 */
#include "CtlCommand.h"

#include <cstdio>

std::vector<CtlCommand>& CtlCommands() {
    static std::vector<CtlCommand> commands;
    return commands;
}

std::string EscapeField(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // Without the cast, UTF-8 bytes could be negative and be escaped as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}
