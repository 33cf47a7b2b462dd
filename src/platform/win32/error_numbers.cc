// error_numbers.cc: Windows error codes as DOS error numbers.
#include "platform/win32/error_numbers.h"

#include <windows.h>

namespace {

// The device failures: ERROR_WRITE_PROTECT (19) to ERROR_GEN_FAILURE (31)
// are DOS's critical error codes 0 to 12 moved up by 19.
constexpr int kFirstDeviceCode = ERROR_WRITE_PROTECT;
constexpr int kLastDeviceCode = ERROR_GEN_FAILURE;
constexpr int kDeviceFailureBase = 150;
// The same number the device range gives ERROR_GEN_FAILURE: 150 + (31 - 19).
constexpr int kGeneralFailure = 162;
constexpr int kDiskFull = 101;
constexpr int kDriveNotReady = 152;
constexpr int kUnknownMedia = 157;
// Codes that not every SDK's headers name.
constexpr unsigned long kErrorElevationRequired = 740;
constexpr unsigned long kErrorDiskQuotaExceeded = 1295;

}  // namespace

int DosErrorNumber(unsigned long error) {
  // Tested first, since the pass-through below would return these codes unchanged. ERROR_NOT_READY
  // (21) becomes 150 + 2 = 152, equal to kDriveNotReady.
  if (error >= kFirstDeviceCode && error <= kLastDeviceCode) {
    return kDeviceFailureBase + static_cast<int>(error - kFirstDeviceCode);
  }
  switch (error) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kErrorDiskQuotaExceeded:
      // Also the number WriteAll throws when a write succeeds but takes no bytes.
      return kDiskFull;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ERROR_PATH_NOT_FOUND;
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_PRIVILEGE_NOT_HELD:
    case kErrorElevationRequired:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_DELETE_PENDING:
      // Gives 5, which OpenWalkRoot reports as it is; most other numbers below 150 become 3 there.
      return ERROR_ACCESS_DENIED;
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_MEDIA_CHANGED:
      return kDriveNotReady;
    case ERROR_UNRECOGNIZED_MEDIA:
      return kUnknownMedia;
    default:
      break;
  }
  // Must follow the switch, which remaps some codes below 100, such as ERROR_HANDLE_DISK_FULL (39)
  // to 101. Zero and unlisted codes from 100 up end as 162.
  if (error != 0 && error < 100) return static_cast<int>(error);
  return kGeneralFailure;
}
