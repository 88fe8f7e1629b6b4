// The listening socket's options, one file per OS (socket_options_posix.cpp, socket_options_win32.cpp).
#pragma once

namespace httplib {
class Server;
} // namespace httplib

namespace shell::loopback {

// Replaces cpp-httplib's default options, which let another socket share the port (SO_REUSEPORT on
// Linux, SO_REUSEADDR on Windows): no other program may bind the port the page talks to.
void ConfigureListeningSocket(httplib::Server& server);

} // namespace shell::loopback
