// error_numbers.cc: system error codes as DOS error numbers.
#include "platform/posix/error_numbers.h"

#include <cerrno>

// Several errno values share one number, so a caller that must tell them apart tests errno first,
// as RenameNoReplaceAt does with EEXIST, which becomes 5 here just like EACCES.
int DosErrorNumber(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case ENOSPC:
    case EDQUOT:
      return 101;
    case EROFS:
      return 150;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return 152;
    default:
      return 162;
  }
}
