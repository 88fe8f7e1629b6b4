// What a contract suite needs from a backend: the platform bundle and a scratch folder. One implementation
// per backend (backend_sim.cpp natively, backend_win32.cpp in the Windows build); the suites are the same.
#pragma once

#include "platform/platform.h"

#include <memory>
#include <string>

namespace contract {

class Backend {
public:
    virtual ~Backend() = default;

    virtual platform::Platform& Platform() = 0;
    // An empty, existing folder (absolute Windows path on C:) that belongs to this test alone; removed with
    // everything in it when the backend is destroyed.
    virtual std::string Scratch() = 0;
    // Creates a folder link at `link` (which must not exist) pointing to the folder `target`, made from
    // outside the program the way a user or installer would. Returns false when this backend cannot make
    // links; suites then skip with the reason.
    virtual bool MakeFolderLink(std::string const& link, std::string const& target) = 0;
    // Absolute path of one of the contract tests' helper tools: "kelmira-echo-args" (prints each argument
    // on its own line as [arg]) and "kelmira-sleep" (starts a child copy of itself, then both wait until
    // killed). The sim answers them with emulators; the Windows build ships them beside the test binary.
    virtual std::string TestTool(std::string const& name) = 0;
    // "sim" or "win32".
    virtual std::string Name() const = 0;
    // True under Wine, whose deviations from Windows are skipped by name, never asserted away.
    virtual bool IsWine() const = 0;
};

using BackendFactory = std::unique_ptr<Backend> (*)();

} // namespace contract
