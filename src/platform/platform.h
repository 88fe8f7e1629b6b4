// The bundle of platform interfaces handed to App and the managers; each manager takes only what it needs.
#pragma once

#include "platform/clock.h"
#include "platform/commands.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/recycle_bin.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace platform {

struct Platform {
    IClock& clock;
    IEnvironment& environment;
    IFileSystem& files;
    IRegistry& registry;
    IProcessApi& processes;
    IProcessRunner& runner;
    ICrypto& crypto;
    IShell& shell;
    IRecycleBin& recycleBin;
};

} // namespace platform
