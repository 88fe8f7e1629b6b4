#include "shell/resources.h"

namespace shell {
namespace {

Resource const* FindExact(std::string_view path) {
    // A few dozen files: a scan costs less than keeping a generated table sorted the same way here.
    for (Resource const& resource : Resources()) {
        if (resource.path == path)
            return &resource;
    }
    return nullptr;
}

} // namespace

Resource const* LookupResource(std::string_view requestPath) {
    std::string_view path = requestPath.substr(0, requestPath.find_first_of("?#"));
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    if (path.empty())
        return FindExact("index.html");
    if (Resource const* found = FindExact(path))
        return found;
    // npos + 1 wraps to 0, so a path without '/' is its own last element.
    std::string_view const lastElement = path.substr(path.rfind('/') + 1);
    if (lastElement.find('.') == std::string_view::npos)
        return FindExact("index.html");
    return nullptr;
}

} // namespace shell
