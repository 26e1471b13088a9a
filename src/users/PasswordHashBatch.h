// Hashing the passwords of many users at once (the user import), several hashes side by side
// within a memory bound, each result in its password's place.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Argon2id is memory-hard: each hash holds PasswordHashMemLimit() (64 MiB with today's libsodium)
// for its whole run, on one lane. Hashes of a batch run side by side up to this much memory
// together (8 at 64 MiB), and never more at once than the cores.
inline constexpr std::size_t kPasswordHashMemoryBudget = std::size_t{512} * 1024 * 1024;
// How many hashes of a batch run at once on `cores` cores: at least 1.
unsigned PasswordHashesInFlight(unsigned cores);

struct PasswordHashes {
    enum class Outcome { Hashed, Stopped, Failed };
    Outcome outcome = Outcome::Hashed;
    std::vector<std::string> hashes; // Hashed: one per password, in their order
};

// Hashes every password with HashPassword, PasswordHashesInFlight(this machine's cores) at a
// time in worker processes (one at a time on this thread where those cannot be started, and on
// systems without them). `progress`, when given, is called on this thread only: with 0 before the
// first hash, then with 1, 2, … n as hashes finish; false stops the batch (nothing more is hashed,
// nothing is returned: Stopped). Failed when any hash could not be made (the library cannot start,
// memory ran out).
PasswordHashes HashPasswords(const std::vector<std::string_view>& passwords,
                             const std::function<bool(std::size_t done)>& progress = {});
