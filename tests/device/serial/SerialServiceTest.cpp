// The serial number's checks and the administrator login on System.ini settings.
#include "TempFolder.h"
#include "base/IniFile.h"
#include "device/AdministratorLogin.h"
#include "device/SerialNumberService.h"

#include <gtest/gtest.h>

namespace {

struct SerialCase {
    const char* name;
    std::string serial;
    SerialCheck expected;
};

void PrintTo(const SerialCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialChecks : public testing::TestWithParam<SerialCase> {};

TEST_P(SerialChecks, Classify) {
    EXPECT_EQ(CheckSerialNumber(GetParam().serial), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Serial, SerialChecks,
    testing::Values(SerialCase{"Empty", "", SerialCheck::Empty},
                    SerialCase{"NineCharacters", "ABCDEFGH9", SerialCheck::TooShort},
                    SerialCase{"TenCharacters", "ABCDEFGH90", SerialCheck::Fits},
                    SerialCase{"EighteenMixedCase", "aZ09bY18cX27dW36eV", SerialCheck::Fits},
                    SerialCase{"NineteenCharacters", "aZ09bY18cX27dW36eV4", SerialCheck::TooLong},
                    SerialCase{"Blank", "ABCDE FGHIJ", SerialCheck::BadCharacter},
                    SerialCase{"Hyphen", "ABCDE-FGHIJ", SerialCheck::BadCharacter},
                    SerialCase{"NonAscii", "ABCDEFGHIJ\xc3\xa9", SerialCheck::BadCharacter},
                    SerialCase{"ShortWithBadCharacter", "AB-", SerialCheck::BadCharacter}),
    [](const testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.name); });

struct AdminLogin : testing::Test {
    TempFolder folder;
    std::filesystem::path ini = folder / "System.ini";
};

TEST_F(AdminLogin, WithoutProvisioningEveryLoginFails) {
    EXPECT_FALSE(CheckAdministratorLogin(ini, "", "")); // no file
    folder.write("System.ini", "[SYSTEM]\nLANGUAGE=English\n");
    EXPECT_FALSE(CheckAdministratorLogin(ini, "", ""));
    EXPECT_FALSE(CheckAdministratorLogin(ini, "admin", "admin"));
    // A name without a password hash, or a hash without a name, lets nobody in.
    ASSERT_EQ(StoreAdministrator(ini, "servic", "k3y4s3rv1ce000"), AdminStoreResult::Stored);
    ASSERT_TRUE(RemoveIniKey(ini, "SYSTEM", kAdminPasswordKey));
    EXPECT_FALSE(CheckAdministratorLogin(ini, "servic", "k3y4s3rv1ce000"));
    EXPECT_FALSE(CheckAdministratorLogin(ini, "servic", ""));
    ASSERT_EQ(StoreAdministrator(ini, "servic", "k3y4s3rv1ce000"), AdminStoreResult::Stored);
    ASSERT_TRUE(RemoveIniKey(ini, "SYSTEM", kAdminNameKey));
    EXPECT_FALSE(CheckAdministratorLogin(ini, "", "k3y4s3rv1ce000"));
}

TEST_F(AdminLogin, NameExactlyAndPasswordThroughTheHash) {
    folder.write("System.ini", "[SYSTEM]\nLANGUAGE=Chinese\nHOSPITAL=North\n");
    ASSERT_EQ(StoreAdministrator(ini, "servic", "k3y4s3rv1ce000"), AdminStoreResult::Stored);
    EXPECT_TRUE(CheckAdministratorLogin(ini, "servic", "k3y4s3rv1ce000"));
    const struct {
        const char* name;
        const char* password;
    } wrong[] = {{"Servic", "k3y4s3rv1ce000"}, {"servic ", "k3y4s3rv1ce000"},
                 {"servi", "k3y4s3rv1ce000"},  {"servic", "K3Y4S3RV1CE000"},
                 {"servic", "k3y4s3rv1ce00"},  {"servic", ""}};
    for (const auto& w : wrong)
        EXPECT_FALSE(CheckAdministratorLogin(ini, w.name, w.password))
            << w.name << " / " << w.password;

    // The file holds the name and a hash, never the password; the other settings stay.
    const std::string text = ReadWholeFile(ini).value_or("");
    EXPECT_EQ(text.find("k3y4s3rv1ce000"), std::string::npos);
    EXPECT_NE(text.find("ADMINNAME=servic\n"), std::string::npos);
    EXPECT_NE(text.find("ADMINPASSWORD=$argon2id$"), std::string::npos);
    EXPECT_NE(text.find("LANGUAGE=Chinese\nHOSPITAL=North\n"), std::string::npos);

    // A new password replaces the old one.
    ASSERT_EQ(StoreAdministrator(ini, "servic", "an0ther"), AdminStoreResult::Stored);
    EXPECT_FALSE(CheckAdministratorLogin(ini, "servic", "k3y4s3rv1ce000"));
    EXPECT_TRUE(CheckAdministratorLogin(ini, "servic", "an0ther"));
}

TEST_F(AdminLogin, ClearRemovesBothKeysAndKeepsTheRest) {
    folder.write("System.ini", "[SYSTEM]\nLANGUAGE=English\n\n[OTHER]\nADMINNAME=kept\n");
    ASSERT_EQ(StoreAdministrator(ini, "servic", "k3y4s3rv1ce000"), AdminStoreResult::Stored);
    ASSERT_TRUE(ClearAdministrator(ini));
    EXPECT_FALSE(CheckAdministratorLogin(ini, "servic", "k3y4s3rv1ce000"));
    EXPECT_EQ(ReadWholeFile(ini), std::optional<std::string>(
                                      "[SYSTEM]\nLANGUAGE=English\n\n[OTHER]\nADMINNAME=kept\n"));
    EXPECT_TRUE(ClearAdministrator(ini)); // nothing left to remove
    EXPECT_TRUE(ClearAdministrator(folder / "missing.ini"));
}

TEST_F(AdminLogin, UnfitNamesAndPasswordsAreNotStored) {
    EXPECT_EQ(StoreAdministrator(ini, "", "pw"), AdminStoreResult::BadName);
    EXPECT_EQ(StoreAdministrator(ini, " admin", "pw"), AdminStoreResult::BadName);
    EXPECT_EQ(StoreAdministrator(ini, "ad\nmin", "pw"), AdminStoreResult::BadName);
    EXPECT_EQ(StoreAdministrator(ini, std::string(65, 'a'), "pw"), AdminStoreResult::BadName);
    EXPECT_EQ(StoreAdministrator(ini, "admin", ""), AdminStoreResult::BadPassword);
    EXPECT_EQ(StoreAdministrator(ini, "admin", "p\nw"), AdminStoreResult::BadPassword);
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_EQ(StoreAdministrator(folder / "no" / "System.ini", "admin", "pw"),
              AdminStoreResult::WriteFailed);
}

} // namespace
