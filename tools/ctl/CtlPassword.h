// Reading a password for kx30ctl: typed twice on the terminal without echo (echo comes back even
// on Ctrl-C), or one line of standard input; held in a string that is wiped when it goes away.
#pragma once

#include <functional>
#include <string>

struct Secret {
    std::string text;
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();
};

// `prompt` is shown before the first entry ("New password for Ann: "). False after `error` was
// told why (no terminal, no input, the two entries differ).
bool ReadPasswordTwice(const std::string& prompt, bool fromStdin, Secret& password,
                       const std::function<void(const std::string&)>& error);
