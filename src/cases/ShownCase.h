// The case the main window shows, as the dialogs below the run state reach it: they read it and
// write its header back, and the run's Session implements it.
#pragma once

#include "cases/CaseStore.h"
#include "cases/FileFailure.h"

#include <cstddef>
#include <filesystem>
#include <optional>

class ShownCase {
public:
    virtual ~ShownCase() = default;
    // The case shown, or null; its index in the case list (-1 when none).
    virtual const CaseEntry* shownCase() const = 0;
    virtual int shownIndex() const = 0;
    // The folder the listed cases are in.
    virtual const std::filesystem::path& caseFolder() const = 0;
    // Writes `header` as the header of listed case `index`'s file; `listForm`, when given, is
    // what the list keeps instead. On failure the list is unchanged.
    virtual std::optional<FileFailure> SaveHeader(std::size_t index, const CaseHeader& header,
                                                  const std::optional<CaseHeader>& listForm) = 0;
};
