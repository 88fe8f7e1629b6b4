// The front end, compiled into the program: every file of frontend/dist (or, when the front end was not
// built, a small page saying so) with its MIME type. Read-only data, safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace shell {

struct Resource {
    std::string_view path; // relative to the front end's root, with '/': "assets/index-1a2b.js"
    std::span<std::uint8_t const> bytes;
    std::string_view mimeType; // "text/javascript; charset=utf-8"
};

// Every embedded file, in the order of their paths.
std::span<Resource const> Resources();

// True when the real front end was embedded, false for the stand-in page built without it.
bool HasBuiltFrontEnd();

// The file a request path names: "/" and "" give index.html; a leading '/' and a query or fragment are
// ignored. A path without a file extension that names no file gives index.html as well, so a page
// route reloaded in the browser still opens the page. nullptr when nothing matches.
Resource const* LookupResource(std::string_view requestPath);

} // namespace shell
