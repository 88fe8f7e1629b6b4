// IFolder on the simulated PC: a host folder opened with O_NOFOLLOW, every later call made relative to
// that descriptor (openat, unlinkat, renameat2), so a name swapped for a link after the open leads
// nowhere. The folder's metadata is found by where the descriptor is now (/proc/self/fd), as Windows finds
// a handle's final path. Not thread-safe, as IFolder.
#pragma once

#include "platform/files.h"
#include "platform/sim/file_store.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::sim {

// Called before anything is deleted or moved away, with the Windows path of what is about to go; a test
// swaps folders for links there, as another program could at that moment.
using BeforeRemoveHook = std::function<void(WinPath const& path)>;

// Readers and writers over an open host file descriptor, which they close (file_system.cpp); a reader
// finds its file's attributes in `store`.
std::unique_ptr<IFileReader> MakeHostReader(int fd, FileStore& store);
std::unique_ptr<IFileWriter> MakeHostWriter(int fd);

// Lists the entries of an open host folder in Windows name order, without the sim's bookkeeping files.
// `hostPath` finds the folder's metadata.
Result<void> ListHostFolder(FileStore& store, int folderFd, std::string const& hostPath,
                            ListCallback const& onEntry);

// Opens the host folder `name` of `parentFd` (AT_FDCWD with an absolute host path for a first folder)
// without following a link. A link gives kErrorReparsePoint, a file 267, a missing name 3.
Result<std::unique_ptr<IFolder>> OpenHostFolder(FileStore& store, BeforeRemoveHook const* hook, int parentFd,
                                                std::string const& name);

} // namespace platform::sim
