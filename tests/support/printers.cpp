#include "support/printers.h"

namespace platform {

void PrintTo(SysError const& error, std::ostream* out) {
    *out << error.code << " (" << error.text << ")";
}

} // namespace platform

namespace core {

void PrintTo(Error const& error, std::ostream* out) {
    *out << '"' << error.Message() << '"';
}

} // namespace core
