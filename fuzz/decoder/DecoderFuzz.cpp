// libFuzzer target: any byte stream through the packet decoder, its events stored as a download
// stores them (the case writer, through the download's sink) into a private temporary folder that
// is emptied after every input.
#include "cases/CaseStore.h"
#include "cases/CaseWriter.h"
#include "device/DeviceFacts.h"
#include "device/DownloadSink.h"
#include "device/PacketDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
// The folder of this fuzzing process, removed again when the process ends.
struct PrivateFolder {
    std::filesystem::path path;
    PrivateFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kx30-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path = tmpl;
    }
    ~PrivateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& Folder() {
    static const PrivateFolder folder;
    return folder.path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = Folder();
    CaseWriter writer;
    DeviceFacts facts;
    DownloadSink sink(writer, facts);
    PacketDecoder decoder(sink);
    writer.Open(folder, 0);
    for (std::size_t i = 0; i < size; ++i)
        decoder.DecodeByte(data[i]);
    // Every file the decoder made is a numbered case inside the folder, or the hidden file of the
    // one test left open when the input ended.
    std::error_code ec;
    const auto open = writer.unfinishedCase();
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        const bool pending = (open && IsPendingCaseName(name)) || name == kFolderLockName;
        if (!pending && (name.size() < 4 || name.substr(name.size() - 3) != ".dt"))
            std::abort();
        std::filesystem::remove(e.path(), ec);
    }
    return 0;
}
