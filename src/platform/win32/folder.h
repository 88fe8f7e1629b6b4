// IFolder on Windows: a folder handle opened with FILE_FLAG_OPEN_REPARSE_POINT, and every later call made
// relative to it (NtCreateFile with the handle as root, then delete-on-close, a rename by handle, or a
// listing of the handle), so no name is ever resolved again through a link swapped in meanwhile.
#pragma once

#include "platform/files.h"

#include <memory>
#include <string_view>

namespace platform::win32 {

class UniqueHandle;

// Readers and writers over an open file handle (files.cpp).
std::unique_ptr<IFileReader> MakeHandleReader(UniqueHandle file);
std::unique_ptr<IFileWriter> MakeHandleWriter(UniqueHandle file);

// Opens the folder `path` without following a link at its last element.
Result<std::unique_ptr<IFolder>> OpenFolderAt(std::string_view path);

} // namespace platform::win32
