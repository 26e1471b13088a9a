// Name-based UUIDs (RFC 4122 version 5: SHA-1 of a namespace and a name), so that the same name
// always gives the same identifier, on any machine and in any run. SHA-1 is what the version
// prescribes; it serves here as a fingerprint, never as a protection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using Sha1Digest = std::array<std::uint8_t, 20>;
Sha1Digest Sha1(std::span<const std::uint8_t> bytes);
Sha1Digest Sha1(std::string_view bytes);

using Uuid = std::array<std::uint8_t, 16>;

// The version-5 UUID of `name` in `space`.
Uuid NameUuid(const Uuid& space, std::string_view name);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, and back (nullopt for any other text).
std::string UuidText(const Uuid& uuid);
std::optional<Uuid> ParseUuid(std::string_view text);

// Lower-case hexadecimal digits of bytes.
std::string HexText(std::span<const std::uint8_t> bytes);
