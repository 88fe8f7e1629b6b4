#include "shell/loopback/socket_options.h"

#include <httplib.h>

namespace shell::loopback {

void ConfigureListeningSocket(httplib::Server& server) {
    // SO_EXCLUSIVEADDRUSE: no other socket may bind the port, even one that sets SO_REUSEADDR. cpp-httplib
    // sets SO_REUSEADDR first, which makes Windows refuse SO_EXCLUSIVEADDRUSE, so this replaces both.
    // See https://learn.microsoft.com/windows/win32/winsock/using-so-reuseaddr-and-so-exclusiveaddruse
    server.set_socket_options([](auto socket) {
        BOOL const yes = TRUE;
        setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char const*>(&yes), sizeof(yes));
    });
}

} // namespace shell::loopback
