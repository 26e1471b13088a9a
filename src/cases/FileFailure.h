// What a failed file operation on a stored case names: the file and the system's reason.
#pragma once

#include <string>

struct FileFailure {
    std::string fileName;
    std::string reason;
    int reasonText = 0; // MESSAGE text of a reason the program gives itself (FileRefusalText)
};
