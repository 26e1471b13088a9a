/*
 * Hashes passwords and checks that a stored hash accepts its own password and no near miss, keeps
 * to minimum costs, and is marked for renewal when it is weaker or unreadable. Hashes made
 * directly with libsodium stand for those of weaker settings.
 */
#include "users/PasswordHash.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sodium.h>

TEST(PasswordHash, VerifiesOnlyTheExactPassword) {
    const auto hash = HashPassword("Secret-1");
    ASSERT_TRUE(hash);
    EXPECT_TRUE(hash->starts_with("$argon2id$"));
    EXPECT_EQ(hash->find("Secret-1"), std::string::npos);
    EXPECT_TRUE(VerifyPassword(*hash, "Secret-1"));
    for (const char* wrong : {"secret-1", "Secret-", "Secret-12", ""})
        EXPECT_FALSE(VerifyPassword(*hash, wrong)) << wrong;
    // A fresh salt each time.
    EXPECT_NE(*HashPassword("Secret-1"), *hash);
}

TEST(PasswordHash, EmptyPasswordMatchesOnlyItsOwnHash) {
    const auto hash = HashPassword("");
    ASSERT_TRUE(hash);
    EXPECT_TRUE(VerifyPassword(*hash, ""));
    EXPECT_FALSE(VerifyPassword(*hash, " "));
    EXPECT_FALSE(VerifyPassword("", "")); // an empty stored value is not a hash
}

TEST(PasswordHash, ParametersMeetTheMinimum) {
    EXPECT_GE(PasswordHashOpsLimit(), 2u);
    // The limit is in bytes, while the m field of a hash is in KiB: 19 MiB is 19922944 here and
    // 19456 below.
    EXPECT_GE(PasswordHashMemLimit(), 19u * 1024 * 1024);
    const auto hash = HashPassword("pw");
    ASSERT_TRUE(hash);
    unsigned m = 0, t = 0, p = 0;
    ASSERT_EQ(std::sscanf(hash->c_str(), "$argon2id$v=19$m=%u,t=%u,p=%u$", &m, &t, &p), 3);
    EXPECT_GE(m, 19u * 1024); // KiB
    EXPECT_GE(t, 2u);
}

TEST(PasswordHash, WeakerOrForeignHashesNeedRenewal) {
    EXPECT_FALSE(PasswordNeedsRehash(*HashPassword("pw")));

    // Returns 1 if the library was already initialised, so only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    char weak[crypto_pwhash_STRBYTES];
    // The 2 is the length of "pw"; the limits are the lowest libsodium accepts.
    ASSERT_EQ(
        crypto_pwhash_str(weak, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
        0);
    EXPECT_TRUE(VerifyPassword(weak, "pw")); // still logs in, then gets renewed
    EXPECT_TRUE(PasswordNeedsRehash(weak));

    for (const char* foreign : {"", "pw", "$argon2id$garbage"}) {
        EXPECT_TRUE(PasswordNeedsRehash(foreign)) << foreign;
        EXPECT_FALSE(VerifyPassword(foreign, foreign)) << foreign;
    }
}
