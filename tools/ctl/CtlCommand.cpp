#include "CtlCommand.h"

std::vector<CtlCommand>& CtlCommands() {
    static std::vector<CtlCommand> commands;
    return commands;
}
