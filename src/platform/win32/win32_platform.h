// The real Windows backend: one instance of each Win32 implementation, handed out as the platform bundle.
// Built by main (and the win32 contract tests) once, before any manager; lives as long as they do.
#pragma once

#include "platform/platform.h"
#include "platform/win32/clock.h"
#include "platform/win32/crypto.h"
#include "platform/win32/environment.h"
#include "platform/win32/files.h"
#include "platform/win32/processes.h"
#include "platform/win32/recycle_bin.h"
#include "platform/win32/registry.h"
#include "platform/win32/runner.h"
#include "platform/win32/shell.h"

namespace platform::win32 {

class Win32Platform {
public:
    Win32Platform() = default;
    // The bundle refers to the members; moving would leave it pointing at the old object.
    Win32Platform(Win32Platform const&) = delete;
    Win32Platform& operator=(Win32Platform const&) = delete;

    platform::Platform& Platform() { return m_platform; }

private:
    Win32Clock m_clock;
    Win32Environment m_environment;
    Win32FileSystem m_files;
    Win32Registry m_registry;
    Win32ProcessApi m_processes;
    Win32ProcessRunner m_runner;
    Win32Crypto m_crypto;
    Win32Shell m_shell;
    Win32RecycleBin m_recycleBin;
    platform::Platform m_platform{m_clock,  m_environment, m_files, m_registry,  m_processes,
                                  m_runner, m_crypto,      m_shell, m_recycleBin};
};

} // namespace platform::win32
