/*
 * Makes, checks and classifies password hash strings through libsodium. Each operation on a string
 * first makes sure the library has started. New hashes and the renewal check use the same two
 * limits, so changing a limit makes existing hashes due for renewal.
 */
#include "users/PasswordHash.h"

#include <algorithm>
#include <sodium.h>

namespace {
constexpr std::size_t kMiB = 1024 * 1024;

bool SodiumReady() {
    // sodium_init() returns 1 when already initialised, hence >= 0; a failure is remembered too
    // and not retried.
    static const bool ready = sodium_init() >= 0; // once per process, thread-safe
    return ready;
}
} // namespace

unsigned long long PasswordHashOpsLimit() {
    return std::max<unsigned long long>(2, crypto_pwhash_OPSLIMIT_INTERACTIVE);
}

std::size_t PasswordHashMemLimit() {
    return std::max<std::size_t>(19 * kMiB, crypto_pwhash_MEMLIMIT_INTERACTIVE);
}

std::optional<std::string> HashPassword(std::string_view password) {
    if (!SodiumReady())
        return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), PasswordHashOpsLimit(),
                              PasswordHashMemLimit(), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out);
}

bool VerifyPassword(std::string_view hash, std::string_view password) {
    // STRBYTES counts the terminator, so at 128 the longest accepted hash has 127 characters.
    if (!SodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const std::string str(hash); // the library wants a terminated string
    return crypto_pwhash_str_verify(str.c_str(), password.data(), password.size()) == 0;
}

bool PasswordNeedsRehash(std::string_view hash) {
    if (!SodiumReady() || hash.size() >= crypto_pwhash_STRBYTES)
        return true;
    const std::string str(hash);
    // Both 1 (other parameters) and -1 (not a hash) count as needing renewal.
    return crypto_pwhash_str_needs_rehash(str.c_str(), PasswordHashOpsLimit(),
                                          PasswordHashMemLimit()) != 0;
}

// A hash with outdated parameters gives 1, not -1, and still counts as a hash, so
// HashClearPasswords() does not hash it a second time.
bool IsPasswordHash(std::string_view stored) {
    if (!SodiumReady() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const std::string str(stored);
    // -1: not a hash string of any algorithm the library knows.
    return crypto_pwhash_str_needs_rehash(str.c_str(), PasswordHashOpsLimit(),
                                          PasswordHashMemLimit()) != -1;
}
