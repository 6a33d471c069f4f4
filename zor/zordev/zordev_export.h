// Export macro of the zor_dev library: everything else stays hidden.
//
// On Windows only the library's own build marks its interface (dllexport).
// A caller declares it plainly: MinGW's linker resolves the references
// through the DLL's import library (auto-import), and the same objects of a
// caller also link with the library's objects, which the tests do.
#pragma once

#if defined(_WIN32)
#  if defined(ZORDEV_BUILDING)
#    define ZORDEV_API __declspec(dllexport)
#  else
#    define ZORDEV_API
#  endif
#else
#  define ZORDEV_API __attribute__((visibility("default")))
#endif
