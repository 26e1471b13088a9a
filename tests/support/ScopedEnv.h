// Sets (or, with nullptr, removes) an environment variable for one scope and restores it after.
// Through Qt's own calls, which hold the lock Qt's readers take: Qt Test's watchdog thread reads
// the environment at every test function, and a plain setenv beside it can crash that read.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            qputenv(name, QByteArray(value));
        else
            qunsetenv(name);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv() {
        if (old_)
            qputenv(name_, QByteArray(old_->c_str()));
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};
