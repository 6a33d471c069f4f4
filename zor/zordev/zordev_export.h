// Export macro of the zor_dev library: everything else stays hidden.
#pragma once

#if defined(_WIN32)
#  if defined(ZORDEV_BUILDING)
#    define ZORDEV_API __declspec(dllexport)
#  else
#    define ZORDEV_API __declspec(dllimport)
#  endif
#else
#  define ZORDEV_API __attribute__((visibility("default")))
#endif
