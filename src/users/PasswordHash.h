// User passwords are kept only as Argon2id hash strings (libsodium's crypto_pwhash_str format,
// which carries its own salt and parameters). Nothing here keeps or prints a password.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The parameters of new hashes: at least 2 passes and 19 MiB, or libsodium's interactive
// limits when those are higher.
unsigned long long PasswordHashOpsLimit();
std::size_t PasswordHashMemLimit();

// A new hash of the password; none when the library cannot start or memory runs out.
std::optional<std::string> HashPassword(std::string_view password);
// True when the password matches the hash exactly (letter case counts). A value that is not a
// hash matches nothing.
bool VerifyPassword(std::string_view hash, std::string_view password);
// True when `stored` is a hash string of the library (Argon2id or Argon2i); anything else in the
// password column is a password as typed, from a table of an older program.
bool IsPasswordHash(std::string_view stored);
// True when the hash was made with other parameters than today's (or is not a hash): the caller
// renews it after a correct login, while it still has the typed password.
bool PasswordNeedsRehash(std::string_view hash);
