// Export macro of the zor_host library (our stand-in for the suite's runtime
// services and device catalogue).
//
// On Windows only the library's own build marks its interface (dllexport);
// a caller declares it plainly, as for zor_dev (zordev_export.h says why).
#pragma once

#if defined(_WIN32)
#  if defined(ZOR_HOST_BUILDING)
#    define ZOR_HOST_API __declspec(dllexport)
#  else
#    define ZOR_HOST_API
#  endif
#else
#  define ZOR_HOST_API __attribute__((visibility("default")))
#endif
