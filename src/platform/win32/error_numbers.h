// error_numbers.h: Windows error codes as the DOS error numbers that the
// programs report.
#ifndef PLATFORM_WIN32_ERROR_NUMBERS_H_
#define PLATFORM_WIN32_ERROR_NUMBERS_H_

// The DOS error number for `error` (a GetLastError value). The codes below
// 100 are DOS's own and stay as they are, except the device failures 19 to
// 31, which become 150 to 162 as a DOS critical error reports them.
int DosErrorNumber(unsigned long error);

#endif  // PLATFORM_WIN32_ERROR_NUMBERS_H_
