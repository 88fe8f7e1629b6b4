#include "shell/loopback/socket_options.h"

#include <httplib.h>

namespace shell::loopback {

void ConfigureListeningSocket(httplib::Server& server) {
    // Binding port 0 needs neither SO_REUSEADDR nor SO_REUSEPORT, and without SO_REUSEPORT no other
    // socket can take a share of the connections to our port.
    server.set_socket_options([](auto /*socket*/) {});
}

} // namespace shell::loopback
