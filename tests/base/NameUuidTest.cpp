// SHA-1 against the FIPS 180 examples and version-5 UUIDs against RFC 4122's namespace example
// (the values Python's hashlib and uuid modules give).
#include "base/NameUuid.h"

#include <gtest/gtest.h>
#include <string>

TEST(Sha1, GivesTheStandardDigests) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // 56 bytes: the length no longer fits the first block's tail.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
        {std::string(64, '\xff'), "ffc6261e487efa8c7442069f71acfc4aa826993d"},
    };
    for (const auto& [input, digest] : cases)
        EXPECT_EQ(digest, HexText(Sha1(input))) << input.size();
}

TEST(NameUuid, IsVersionFiveOfTheNamespaceAndTheName) {
    const Uuid dns = *ParseUuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ("2ed6657d-e927-568b-95e1-2665a8aea6a2", UuidText(NameUuid(dns, "www.example.com")));
    EXPECT_NE(NameUuid(dns, "a"), NameUuid(dns, "b"));
    // Bytes, not text: a zero byte is part of the name.
    EXPECT_NE(NameUuid(dns, std::string("a\0b", 3)), NameUuid(dns, "a"));
}

TEST(NameUuid, ParsesOnlyTheCanonicalForm) {
    EXPECT_EQ("6ba7b810-9dad-11d1-80b4-00c04fd430c8",
              UuidText(*ParseUuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")));
    for (const char* bad :
         {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b8109dad11d180b400c04fd430c8",
          "6ba7b810-9dad-11d1-80b4-00c04fd430cg", "6ba7b810+9dad-11d1-80b4-00c04fd430c8"})
        EXPECT_FALSE(ParseUuid(bad)) << bad;
}
