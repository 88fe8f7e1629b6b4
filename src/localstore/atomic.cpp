#include "localstore/atomic.h"

#include "core/winpath.h"

#include <array>
#include <cstring>
#include <string>

namespace localstore {
namespace {

// A random decimal number for the temporary name, so two writers never pick the same file.
core::Result<std::string> RandomDecimal(platform::ICrypto& crypto) {
    std::array<std::uint8_t, 8> bytes{};
    if (auto random = crypto.RandomBytes(bytes); !random)
        return platform::ToError("make a temporary file name", random.error());
    std::uint64_t number = 0;
    std::memcpy(&number, bytes.data(), sizeof number);
    return std::to_string(number);
}

} // namespace

core::Result<void> WriteFileAtomic(platform::IFileSystem& files, platform::ICrypto& crypto,
                                   std::string_view path, std::string_view bytes) {
    std::string const folder = core::winpath::Parent(path);
    if (auto made = files.CreateDirectories(folder); !made)
        return platform::ToError("create folder " + folder, made.error());

    // CreateMode::New never reuses a file; a clash with another writer's name is retried.
    std::string tempPath;
    std::unique_ptr<platform::IFileWriter> writer;
    for (int attempt = 0; attempt < 8 && !writer; ++attempt) {
        auto number = RandomDecimal(crypto);
        if (!number)
            return std::move(number).error();
        tempPath = core::winpath::Join(folder, std::string(kTempPrefix) + *number + std::string(kTempSuffix));
        auto created = files.Create(tempPath, platform::CreateMode::New);
        if (created) {
            writer = std::move(*created);
        } else if (created.error().code != platform::kErrorFileExists &&
                   created.error().code != platform::kErrorAlreadyExists) {
            return platform::ToError("create temporary file in " + folder, created.error());
        }
    }
    if (!writer)
        return core::Error("create temporary file in " + folder + ": every name tried was taken");

    // Every failure below removes the temporary file before returning; after a successful rename the
    // delete finds nothing, and that is ignored.
    auto fail = [&](std::string_view step, platform::SysError const& error) -> core::Result<void> {
        writer.reset();
        (void)files.DeleteFile(tempPath);
        return platform::ToError(std::string(step) + " " + tempPath, error);
    };
    if (auto written = writer->Write(bytes); !written)
        return fail("write", written.error());
    if (auto flushed = writer->Flush(); !flushed)
        return fail("flush", flushed.error());
    if (auto closed = writer->Close(); !closed)
        return fail("close", closed.error());
    writer.reset();
    auto renamed = files.Rename(tempPath, path, platform::RenameMode::Replace);
    (void)files.DeleteFile(tempPath);
    if (!renamed)
        return platform::ToError("replace " + std::string(path), renamed.error());
    return core::Ok();
}

core::Result<void> WriteJSON(platform::IFileSystem& files, platform::ICrypto& crypto, std::string_view path,
                             core::Json const& value) {
    return WriteFileAtomic(files, crypto, path, core::DumpJson(value, 2));
}

} // namespace localstore
