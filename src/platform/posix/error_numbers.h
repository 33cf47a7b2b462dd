// error_numbers.h: system error codes as the DOS error numbers that the
// programs report.
#ifndef PLATFORM_POSIX_ERROR_NUMBERS_H_
#define PLATFORM_POSIX_ERROR_NUMBERS_H_

// The DOS error number for `error` (an errno value).
int DosErrorNumber(int error);

#endif  // PLATFORM_POSIX_ERROR_NUMBERS_H_
