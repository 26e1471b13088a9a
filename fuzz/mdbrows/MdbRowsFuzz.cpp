// libFuzzer target: any bytes as the .mdb reader's output. Rows come only from a stream that is
// exactly what the reader writes (encoding them again gives the same bytes), and each row's base
// folder maps as --case-root says, with mappings made of the rows' own names.
#include "users/CasePathMapping.h"
#include "users/MdbRowFrames.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {
void Check(bool ok) {
    if (!ok)
        std::abort();
}

std::string WithoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DecodedMdbFrames d = DecodeMdbFrames(bytes);
    using Kind = DecodedMdbFrames::Kind;
    if (d.kind != Kind::Rows) {
        Check(d.rows.empty());
        return 0;
    }
    std::string again;
    for (const MdbUserRow& r : d.rows)
        again += EncodeMdbRowFrame(r);
    Check(again + EncodeMdbEndFrame(d.rows.size()) == bytes);

    std::vector<CaseRoot> roots = {{"C:\\KX30\\Case", "/srv/kx30/Case"}, {"\\\\nas\\s", "/mnt/"}};
    for (const MdbUserRow& r : d.rows)
        if (const auto root = ParseCaseRoot(r.userName)) {
            Check(!root->windowsFolder.empty() && !root->folder.empty());
            roots.push_back(*root);
        }
    for (const MdbUserRow& r : d.rows) {
        const MappedCasePath m = MapCasePath(r.casePath, roots, "/prog/Case/");
        using How = MappedCasePath::How;
        if (m.how == How::Kept)
            Check(m.casePath == r.casePath && !IsWindowsPath(r.casePath));
        else if (m.how == How::Defaulted)
            Check(m.casePath == "/prog/Case");
        else {
            bool underARoot = false;
            for (const CaseRoot& root : roots)
                underARoot =
                    underARoot || m.casePath.starts_with(WithoutTrailingSlash(root.folder));
            Check(underARoot && IsWindowsPath(r.casePath));
        }
    }
    return 0;
}
