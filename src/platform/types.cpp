#include "platform/types.h"

namespace platform {

std::string SystemText(std::uint32_t code) {
    // English Windows texts as FormatMessageW gives them, without the trailing full stop and line break.
    switch (code) {
    case 0:
        return "The operation completed successfully";
    case 1:
        return "Incorrect function";
    case kErrorFileNotFound:
        return "The system cannot find the file specified";
    case kErrorPathNotFound:
        return "The system cannot find the path specified";
    case kErrorAccessDenied:
        return "Access is denied";
    case 6:
        return "The handle is invalid";
    case 8:
        return "Not enough memory resources are available to process this command";
    case 17:
        return "The system cannot move the file to a different disk drive";
    case kErrorNoMoreFiles:
        return "There are no more files";
    case 21:
        return "The device is not ready";
    case 31:
        return "A device attached to the system is not functioning";
    case kErrorSharingViolation:
        return "The process cannot access the file because it is being used by another process";
    case kErrorNotSupported:
        return "The request is not supported";
    case 53:
        return "The network path was not found";
    case kErrorFileExists:
        return "The file exists";
    case kErrorInvalidParameter:
        return "The parameter is incorrect";
    case kErrorBrokenPipe:
        return "The pipe has been ended";
    case 112:
        return "There is not enough space on the disk";
    case kErrorInvalidName:
        return "The filename, directory name, or volume label syntax is incorrect";
    case kErrorModNotFound:
        return "The specified module could not be found";
    case kErrorDirNotEmpty:
        return "The directory is not empty";
    case 161:
        return "The specified path is invalid";
    case kErrorAlreadyExists:
        return "Cannot create a file when that file already exists";
    case 206:
        return "The filename or extension is too long";
    case 234:
        return "More data is available";
    case 259:
        return "No more data is available";
    case kErrorDirectory:
        return "The directory name is invalid";
    case 740:
        return "The requested operation requires elevation";
    case 1056:
        return "An instance of the service is already running";
    case 1062:
        return "The service has not been started";
    case 1117:
        return "The request could not be performed because of an I/O device error";
    case 1155:
        return "No application is associated with the specified file for this operation";
    case kErrorCancelled:
        return "The operation was canceled by the user";
    case 1314:
        return "A required privilege is not held by the client";
    case kErrorTimeout:
        return "This operation returned because the timeout period expired";
    case 1921:
        return "The name of the file cannot be resolved by the system";
    default:
        return "Unknown error " + std::to_string(code);
    }
}

} // namespace platform
