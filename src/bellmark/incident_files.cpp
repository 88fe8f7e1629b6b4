#include "bellmark/incident_files.h"

#include "core/winpath.h"
#include "localstore/atomic.h"
#include "localstore/data_folder.h"

namespace bellmark {

IncidentFiles::IncidentFiles(platform::IFileSystem& files, platform::ICrypto& crypto,
                             platform::IEnvironment& environment)
    : m_files(files)
    , m_crypto(crypto)
    , m_folder(localstore::DataPath(environment, "Incidents")) {}

core::Result<void> IncidentFiles::Save(models::BellmarkIncident const& incident) const {
    if (!m_folder)
        return m_folder.error();
    std::string const path = core::winpath::Join(*m_folder, incident.id + ".json");
    return localstore::WriteJSON(m_files, m_crypto, path,
                                 core::JsonCodec<models::BellmarkIncident>::Encode(incident));
}

} // namespace bellmark
