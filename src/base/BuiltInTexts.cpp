// The built-in English texts by id: the fallback for every text a language file lacks.
// The spellings and blanks are the texts the program has always shown; keep them as they are.
#include "base/BuiltInTexts.h"

#include <algorithm>
#include <array>

namespace {

// One row of the table. The text is a view of a string literal, which exists for the whole run, so
// BuiltInTextOf can hand it out without a copy and callers may keep it.
struct BuiltIn {
    // The search key. Ids have gaps (208 is followed by 1134), so an id cannot serve as an index
    // into the array.
    int id;
    std::string_view text;
};

// Sorted by id, so that a lookup is a binary search.
constexpr std::array<BuiltIn, 146> kBuiltInTexts{{
    {101, "About ORB_KX30(&A)..."},
    {102, "vital capacity report"},
    {103, "Patient information"},
    {104, "ID:"},
    {105, "User Name:"},
    {106, "Gender:"},
    {107, "Age:"},
    {108, "Height:"},
    {109, "Weight:"},
    {110, "Standard:"},
    {111, "Time:"},
    {112, "NO.:"},
    {113, "cm"},
    {114, "kg"},
    {115, "Data"},
    {116, "Quit"},
    {117, "Print"},
    {118, "Transfer"},
    {119, "Delete"},
    {120, "Save"},
    {121, "Setting"},
    {122, "male"},
    {123, "female"},
    {124, "l"},
    {125, "l/s"},
    {126, "System Setting"},
    {127, "Language Setting"},
    {128, "Language"},
    {129, "Wave"},
    {130, "BK Color"},
    {131, "Wave Color"},
    {132, "OK"},
    {133, "Cancel"},
    {134, "Others..."},
    {135, "Select"},
    {136, "Time"},
    {137, "Name"},
    {138, "Please check the connection!"},
    {139, "Error"},
    {140, "Are you sure to delete the \nselection  patient information?"},
    {141, "Prompt"},
    {142, "Delete success!"},
    {143, "There is no patient!"},
    {144, "You haven't saved new informations in the current \npatient!Do you want to save the "
          "changes?"},
    {145, "Translate case"},
    {146, "Please Wait"},
    {147, "Translate"},
    {148, "Default"},
    {149, "This case is error!"},
    {150, "COM"},
    {151, "ID"},
    {152, "Name"},
    {153, "The case is not exist!"},
    {154, "Export pdf"},
    {155, "First Name:"},
    {156, "Last Name:"},
    {157, "PID:"},
    {158, "First Name:"},
    {159, "LastName:"},
    {160, "Select COM:"},
    {161, "Can not find the COM  or it is in use!"},
    {162, "Search"},
    {163, "The name must be not null!"},
    {164, "The password must be not null!"},
    {165, "The name is exist, please input again!"},
    {166, "The case path can not be reworked!"},
    {167, "The user information have been reworked, do you want to save or not?"},
    {168, "Are you sure to delete the all information of this user?"},
    {169, "The Password is error,please inupt again!"},
    {170, "Predicted Setting"},
    {171, "Area"},
    {172, "Point"},
    {173, "Input PassWord"},
    {174, "From Date:"},
    {175, "End  Date:"},
    {176, "Trend Curve"},
    {177, "New User"},
    {178, "DeleteUser"},
    {179, "Remember PassWord"},
    {180, "User Manage"},
    {181, "Case Path:"},
    {182, "Pass Word"},
    {183, "Begin Time:"},
    {184, "Diagnose Result"},
    {185, "Date:"},
    {186, "Physician:"},
    {187, "Hospital"},
    {188, "Hospital:"},
    {189, "Language"},
    {190, "Curve"},
    {191, "Com"},
    {192, "Predicted"},
    {193, "Hospital"},
    {194, "User"},
    {195, "Trend Curve"},
    {196, "BK Color"},
    {197, "Personal best Value:"},
    {198, "Trend Curve"},
    {199, "BlueTooth"},
    {200, "Connect"},
    {201, "Device"},
    {202, "ID"},
    {203, "Scan......"},
    {204, "No device!"},
    {205, "Success!"},
    {206, "No device selected!"},
    {207, "No alailabe device(s) found!"},
    {208, "Stop"},
    {1134, "From Date:"},
    {1144, "To Date:"},
    {1145, "The case path is not exist, do you want to save the case to the current  path?"},
    {1146, "There is no User!"},
    {1147, "There is no case!"},
    {1148, "Could not open"},
    {1149, "There is no selection to print!"},
    {1150, "Please select a case!"},
    {1151, "Smoke:"},
    {1152, "No"},
    {1153, "Yes"},
    {1154, "Drug:"},
    {1155, "Standard:"},
    {1156, "Serial:"},
    {1157, "Other >>"},
    {1158, "序列号为空，若要获得序列号请与管理员联系！"},
    {1159, "There is no case to delete!"},
    {1160, "Nation:"},
    {1163, "Caucasian"},
    {1164, "Oriental"},
    {1165, "Chinese"},
    {1166, "Japanese"},
    {1167, "Polynesian"},
    {1168, "North Indian"},
    {1169, "South Indian"},
    {1170, "Pakistan"},
    {1171, "African descent"},
    {1172, "Not defined"},
    {1173, "Diagnose"},
    {1174, "KX30 肺活量计"},
    {1175, "Other Info"},
    // Texts of our own, for what the program says beyond the original table.
    {1176, "Leave empty to keep the password"},
    {1177, "The password could not be stored."},
    {1178, "Please enter an integer between %d and %d."},
    {1179, "Please enter an integer."},
    {1191, "The settings file was not read; the built-in settings are used."},
    {1192, "The user database holds users of the same name. Rename or delete all but one of "
           "each of them:"},
    {1202, "The setting could not be stored in System.ini."},
}};

// Stops the build when a row is out of order, which would make the binary search miss ids that are
// in the table. It also catches an array size left too large: the unfilled rows at the end have id
// 0, which is below the id before them. A size that is too small does not compile at all. Equal
// neighbours still count as sorted, so a duplicate id passes, and the lookup then finds the first
// of the two.
static_assert(std::ranges::is_sorted(kBuiltInTexts, {}, &BuiltIn::id));

} // namespace

// Finds the first row whose id is not below the one asked for, then checks that it is the same id.
// With 146 rows this takes about eight comparisons.
std::string_view BuiltInTextOf(int id) {
    auto it = std::ranges::lower_bound(kBuiltInTexts, id, {}, &BuiltIn::id);
    // The end test must come before it->id is read, since an id above the last row, such as 1300,
    // gives end(). An id in a gap stops at the next row: 1161 lands on 1163, the ids differ, and
    // the result is empty.
    return it != kBuiltInTexts.end() && it->id == id ? it->text : std::string_view{};
}

// Copies the ids in table order, which the assertion above keeps ascending. Each call builds a new
// vector, so the caller may change it freely.
std::vector<int> BuiltInTextIds() {
    std::vector<int> ids;
    for (const BuiltIn& b : kBuiltInTexts)
        ids.push_back(b.id);
    return ids;
}
