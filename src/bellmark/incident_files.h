// The incident files: each finished capture as <data folder>\Incidents\<incident id>.json. Written once,
// never read back by the program; they are the user's saved reports.
#pragma once

#include "core/result.h"
#include "models/bellmark.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <string>

namespace bellmark {

class IncidentFiles {
public:
    // Locates the folder now, with the data folder's USERPROFILE fallback, so an empty LOCALAPPDATA
    // cannot put the files relative to the working folder. A folder that cannot be located makes every
    // Save fail with that reason.
    IncidentFiles(platform::IFileSystem& files, platform::ICrypto& crypto,
                  platform::IEnvironment& environment);

    // Writes the incident atomically, two-space indented, creating the folder on first use. The id is the
    // program's own "incident_<seconds>", so it is a safe file name. Any thread.
    core::Result<void> Save(models::BellmarkIncident const& incident) const;

    // The Incidents folder, or why it could not be located.
    core::Result<std::string> const& Folder() const { return m_folder; }

private:
    platform::IFileSystem& m_files;
    platform::ICrypto& m_crypto;
    core::Result<std::string> m_folder;
};

} // namespace bellmark
